/*
 * Converts between ArchivedObject trees and the keyed-archive property-list layout. That layout is
 * a dictionary with "$archiver", "$version", "$top" and a flat "$objects" table, whose slot 0 is
 * "$null" and whose entries refer to each other by UID. ObjectTableWriter walks a tree depth
 * first, appending each value to the table and sharing equal strings and class entries, and
 * returns the UIDs that parents store. ObjectTableReader goes the other way from the root
 * reference: it decodes entries on demand and keeps each result. It fails on bad references,
 * cycles, too-deep nesting, ill-formed UTF-8, and classes other than arrays, strings and the
 * instance classes the caller allows. Every failure is one NSCocoaErrorDomain error built by
 * readCorruptError.
 */
#include "keyed_archive.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/foundation/text.h"

namespace platform {

// Arrays and instances are held through shared pointers to const, so copying an ArchivedObject
// shares their contents rather than copying them.
ArchivedObject::ArchivedObject(Array value) : value_(std::make_shared<const Array>(std::move(value))) {}
ArchivedObject::ArchivedObject(Instance value) : value_(std::make_shared<const Instance>(std::move(value))) {}

// Each accessor gives a value only when the variant holds exactly that kind; an integer object,
// for example, gives no real.
std::optional<bool> ArchivedObject::boolean() const {
  if (const auto* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> ArchivedObject::integer() const {
  if (const auto* value = std::get_if<std::int64_t>(&value_)) return *value;
  return std::nullopt;
}

std::optional<double> ArchivedObject::real() const {
  if (const auto* value = std::get_if<double>(&value_)) return *value;
  return std::nullopt;
}

// Null when the object is not an array; the pointer stays valid as long as some ArchivedObject
// shares the array.
const ArchivedObject::Array* ArchivedObject::array() const {
  const auto* shared = std::get_if<std::shared_ptr<const Array>>(&value_);
  return shared ? shared->get() : nullptr;
}

const ArchivedObject::Instance* ArchivedObject::instance() const {
  const auto* shared = std::get_if<std::shared_ptr<const Instance>>(&value_);
  return shared ? shared->get() : nullptr;
}

// Arrays and instances are compared by content, because comparing value_ would compare their
// shared pointers. Every other kind is compared through the variant itself.
bool operator==(const ArchivedObject& left, const ArchivedObject& right) {
  if (left.kind() != right.kind()) return false;
  switch (left.kind()) {
    case ArchivedObject::Kind::Array:
      return *left.array() == *right.array();
    case ArchivedObject::Kind::Instance:
      return *left.instance() == *right.instance();
    default:
      return left.value_ == right.value_;
  }
}

// Keys keep the order they were first encoded in; encoding a key again replaces its value in place
// instead of adding a second entry. Lookup is a linear search.
void ArchivedObject::Instance::encode(const std::string& key, ArchivedObject value) {
  auto existing =
      std::find_if(values.begin(), values.end(), [&](const auto& entry) { return entry.first == key; });
  if (existing != values.end()) {
    existing->second = std::move(value);
  } else {
    values.emplace_back(key, std::move(value));
  }
}

// The pointer refers into values, so a later encode that appends a key can invalidate it.
const ArchivedObject* ArchivedObject::Instance::decode(const std::string& key) const {
  auto found =
      std::find_if(values.begin(), values.end(), [&](const auto& entry) { return entry.first == key; });
  return found == values.end() ? nullptr : &found->second;
}

// Key order does not matter: the instances are equal when class name, chain and number of keys
// agree, and each key on the left has an equal value on the right.
bool operator==(const ArchivedObject::Instance& left, const ArchivedObject::Instance& right) {
  if (left.className != right.className || left.classChain != right.classChain) return false;
  if (left.values.size() != right.values.size()) return false;
  return std::all_of(left.values.begin(), left.values.end(), [&](const auto& entry) {
    const auto* other = right.decode(entry.first);
    return other && *other == entry.second;
  });
}

namespace {

// The reader requires this archiver name and version exactly, and requires slot 0 of "$objects" to
// be the null marker. kRootClass ends a class chain that the writer has to make up.
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr std::int64_t kArchiveVersion = 100000;
constexpr const char* kNullMarker = "$null";
constexpr const char* kRootClass = "NSObject";

// A damaged list can carry bytes that are no UTF-8 in a string; such a string could not be written again.
bool isWellFormedText(const std::string& text) {
  // A string counts as well-formed only when converting it to UTF-16 and back gives the same
  // bytes.
  return toUTF8(toUTF16(text)) == text;
}

// Mutable and immutable names decode alike, while the writer always writes "NSArray".
bool isArrayClass(std::string_view name) {
  return name == "NSArray" || name == "NSMutableArray";
}
bool isStringClass(std::string_view name) {
  return name == "NSString" || name == "NSMutableString";
}

// Builds "$objects": each object is appended once and referred to by its position.
class ObjectTableWriter {
 public:
  // Slot 0 holds "$null", so UID 0 stands for a null object and real objects start at 1.
  ObjectTableWriter() { objects_.emplace_back(kNullMarker); }

  PropertyList::Uid add(const ArchivedObject& object) {
    using Kind = ArchivedObject::Kind;
    switch (object.kind()) {
      case Kind::Null:
        // Null is never appended; every null refers to slot 0.
        return PropertyList::Uid{0};
      case Kind::Boolean:
        return append(PropertyList(*object.boolean()));
      case Kind::Integer:
        return append(PropertyList(*object.integer()));
      case Kind::Real:
        return append(PropertyList(*object.real()));
      case Kind::String:
        return addString(*object.string());
      case Kind::Data:
        return append(PropertyList(*object.data()));
      case Kind::Array:
        return addArray(*object.array());
      case Kind::Instance:
        return addInstance(*object.instance());
    }
    return PropertyList::Uid{0};
  }

  // Moves the table out, so a writer serves one archive.
  PropertyList::Array take() { return std::move(objects_); }

 private:
  PropertyList::Uid append(PropertyList value) {
    objects_.push_back(std::move(value));
    // The UID is the index just filled: the first append after "$null" gives 1.
    return PropertyList::Uid{objects_.size() - 1};
  }

  // The platform's archiver writes equal strings once; so do we.
  PropertyList::Uid addString(const std::string& text) {
    // Only strings are shared; numbers and data are appended again each time they occur.
    if (auto found = strings_.find(text); found != strings_.end()) return found->second;
    auto uid = append(PropertyList(text));
    strings_.emplace(text, uid);
    return uid;
  }

  PropertyList::Uid addClass(const std::string& name, const std::vector<std::string>& chain) {
    // Class entries are cached by name alone, so a later instance with the same name but another
    // chain reuses the first entry.
    if (auto found = classes_.find(name); found != classes_.end()) return found->second;
    PropertyList::Array classes;
    if (chain.empty()) {
      // Without a chain the list is the class itself followed by "NSObject".
      classes = {PropertyList(name), PropertyList(kRootClass)};
    } else {
      for (const auto& entry : chain) classes.emplace_back(entry);
    }
    auto uid = append(PropertyList::Dictionary{{"$classname", PropertyList(name)},
                                               {"$classes", PropertyList(std::move(classes))}});
    classes_.emplace(name, uid);
    return uid;
  }

  // The object's own entry is reserved first, so a container precedes what it holds, as in the platform's
  // archives.
  PropertyList::Uid addArray(const ArchivedObject::Array& array) {
    // Writing the slot through its index afterwards, not through a reference held now, matters
    // because appending children may reallocate objects_. For a root array of "a" and "b" the
    // table becomes: $null, the array at 1, "a" at 2, "b" at 3, and its class at 4.
    auto uid = append(PropertyList());
    PropertyList::Array references;
    references.reserve(array.size());
    for (const auto& element : array) references.emplace_back(add(element));
    auto classUid = addClass("NSArray", {"NSArray", kRootClass});
    objects_[uid.value] =
        PropertyList::Dictionary{{"NS.objects", PropertyList(std::move(references))}, {"$class", classUid}};
    return uid;
  }

  PropertyList::Uid addInstance(const ArchivedObject::Instance& instance) {
    auto uid = append(PropertyList());
    PropertyList::Dictionary entry;
    // Every keyed value is stored as a UID reference, plain numbers included; the reader accepts
    // that through valueOfKey.
    for (const auto& [key, value] : instance.values) entry.insert_or_assign(key, PropertyList(add(value)));
    // Set last, so "$class" wins over an instance key of the same name.
    entry.insert_or_assign("$class", PropertyList(addClass(instance.className, instance.classChain)));
    objects_[uid.value] = std::move(entry);
    return uid;
  }

  PropertyList::Array objects_;
  std::map<std::string, PropertyList::Uid> strings_;
  std::map<std::string, PropertyList::Uid> classes_;
};

Error readCorrupt(const std::string& reason) {
  return KeyedUnarchiver::readCorruptError(reason);
}

// A reference to an object: a UID, or in XML the dictionary {"CF$UID" = n}.
std::optional<std::uint64_t> referenceOf(const PropertyList& value) {
  // A binary archive holds real UIDs. XML gives a dictionary of exactly one entry whose "CF$UID"
  // is a non-negative integer; anything else gives nothing.
  if (auto uid = value.uid()) return uid->value;
  const auto* dictionary = value.dictionary();
  if (!dictionary || dictionary->size() != 1) return std::nullopt;
  const auto* number = value.find("CF$UID");
  if (!number) return std::nullopt;
  auto integer = number->integer();
  if (!integer || *integer < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*integer);
}

// Decodes objects of "$objects" on demand. Each object is decoded once and shared by every reference to it,
// so shared objects cost nothing extra; an object met again while it is being decoded is a cycle.
class ObjectTableReader {
 public:
  // Keeps references to the table and the class set, which must outlive the reader. states_ is
  // sized once, one slot per table entry.
  ObjectTableReader(const PropertyList::Array& objects, const std::set<std::string>& instanceClasses)
      : objects_(objects), instanceClasses_(instanceClasses), states_(objects.size()) {}

  // The entry point for a raw reference: anything that is not a reference is refused as corrupt.
  Expected<ArchivedObject> objectAt(const PropertyList& reference, int depth) {
    auto index = referenceOf(reference);
    if (!index) return readCorrupt("a reference is not a UID");
    return objectAt(*index, depth);
  }

 private:
  enum class State { NotRead, Reading, Read };
  struct Slot {
    State state = State::NotRead;
    ArchivedObject object;
  };

  Expected<ArchivedObject> objectAt(std::uint64_t index, int depth) {
    if (index >= objects_.size()) {
      return readCorrupt("UID " + std::to_string(index) + " refers past the " +
                         std::to_string(objects_.size()) + " archived objects");
    }
    // UID 0 is null and is returned before the depth check.
    if (index == 0) return ArchivedObject();
    // The depth grows by one for each reference followed, starting from 0 at the root.
    if (depth > KeyedUnarchiver::kMaxNesting) return readCorrupt("objects nest too deeply");
    auto& slot = states_[index];
    // A shared object is decoded once; later references get the cached object, whose array or
    // instance contents are shared.
    if (slot.state == State::Read) return slot.object;
    if (slot.state == State::Reading)
      return readCorrupt("object " + std::to_string(index) + " contains itself");
    slot.state = State::Reading;
    auto decoded = decode(objects_[index], depth);
    // On failure the slot stays Reading, and every caller passes the error straight up.
    if (!decoded) return decoded;
    slot = Slot{State::Read, *decoded};  // states_ never grows, so the reference still holds
    return decoded;
  }

  Expected<ArchivedObject> decode(const PropertyList& value, int depth) {
    using Type = PropertyList::Type;
    // Plain values become objects directly, dictionaries are classed objects, and anything else at
    // the top of an entry, such as an array or a date, is corrupt.
    switch (value.type()) {
      case Type::Boolean:
        return ArchivedObject(*value.boolean());
      case Type::Integer:
        return ArchivedObject(*value.integer());
      case Type::Real:
        return ArchivedObject(*value.real());
      case Type::String:
        if (!isWellFormedText(*value.string())) return readCorrupt("a string is not well-formed UTF-8");
        return ArchivedObject(*value.string());
      case Type::Data:
        return ArchivedObject(*value.data());
      case Type::Dictionary:
        return decodeClassed(*value.dictionary(), depth);
      default:
        return readCorrupt("an archived object is neither a value nor a dictionary");
    }
  }

  struct ClassEntry {
    std::string name;
    std::vector<std::string> chain;
  };

  // The class reference must point inside the table and not to slot 0, and that entry needs a
  // string "$classname".
  Expected<ClassEntry> classOf(const PropertyList::Dictionary& entry) {
    auto found = entry.find("$class");
    if (found == entry.end()) return readCorrupt("an object names no class");
    auto index = referenceOf(found->second);
    if (!index || *index == 0 || *index >= objects_.size())
      return readCorrupt("a class reference is not valid");
    const auto& classEntry = objects_[*index];
    const auto* name = classEntry.find("$classname");
    if (!classEntry.isDictionary() || !name || !name->string()) {
      return readCorrupt("a class entry has no \"$classname\"");
    }
    return ClassEntry{*name->string(), classChainOf(classEntry)};
  }

  // "$classes" is informative only: a missing or odd list gives an empty chain.
  static std::vector<std::string> classChainOf(const PropertyList& classEntry) {
    // Entries that are not strings, or not well-formed ones, are dropped silently.
    std::vector<std::string> chain;
    const auto* classes = classEntry.find("$classes");
    if (!classes || !classes->array()) return chain;
    for (const auto& entry : *classes->array()) {
      if (entry.string() && isWellFormedText(*entry.string())) chain.push_back(*entry.string());
    }
    return chain;
  }

  Expected<ArchivedObject> decodeClassed(const PropertyList::Dictionary& entry, int depth) {
    auto archivedClass = classOf(entry);
    if (!archivedClass) return archivedClass.error();
    const auto& name = archivedClass->name;
    // Array and string classes are built in and take precedence; any other class is decoded only
    // when the caller listed it.
    if (isArrayClass(name)) return decodeArray(entry, depth);
    if (isStringClass(name)) return decodeString(entry, depth);
    if (instanceClasses_.contains(name)) return decodeInstance(*archivedClass, entry, depth);
    return readCorrupt("class \"" + name + "\" is not known");
  }

  Expected<ArchivedObject> decodeArray(const PropertyList::Dictionary& entry, int depth) {
    auto found = entry.find("NS.objects");
    // A missing "NS.objects" gives an empty array.
    if (found == entry.end()) return ArchivedObject(ArchivedObject::Array{});
    const auto* references = found->second.array();
    if (!references) return readCorrupt("\"NS.objects\" is not an array");
    ArchivedObject::Array elements;
    elements.reserve(references->size());
    for (const auto& reference : *references) {
      auto element = objectAt(reference, depth + 1);
      if (!element) return element;
      elements.push_back(std::move(*element));
    }
    return ArchivedObject(std::move(elements));
  }

  Expected<ArchivedObject> decodeString(const PropertyList::Dictionary& entry, int depth) {
    auto found = entry.find("NS.string");
    // A missing "NS.string" gives an empty string. A string held in place is decoded as it is;
    // otherwise the reference is followed and must lead to a string.
    if (found == entry.end()) return ArchivedObject(std::string());
    if (found->second.string()) return decode(found->second, depth);
    auto referenced = objectAt(found->second, depth + 1);
    if (!referenced) return referenced;
    if (!referenced->string()) return readCorrupt("\"NS.string\" holds no string");
    return referenced;
  }

  // Whether a keyed value refers to an object this reader cannot make: one of a class it does not know, or
  // a kind no archive object has (a date). The platform's own reader would make such an object for a
  // class it has, and a record that does not ask for the key never looks at it.
  bool refersToUnknownObject(const PropertyList& value) const {
    const auto index = referenceOf(value);
    // Bad references give false here, so that valueOfKey reports them as corrupt instead of
    // skipping them.
    if (!index || *index == 0 || *index >= objects_.size()) return false;
    const PropertyList& object = objects_[*index];
    // A date entry is always skipped, whatever the caller allows.
    if (object.type() == PropertyList::Type::Date) return true;
    const auto* found = object.find("$class");
    if (!object.isDictionary() || !found) return false;
    const auto classIndex = referenceOf(*found);
    if (!classIndex || *classIndex == 0 || *classIndex >= objects_.size()) return false;
    const auto* name = objects_[*classIndex].find("$classname");
    if (!name || !name->string()) return false;
    return !isArrayClass(*name->string()) && !isStringClass(*name->string()) &&
           !instanceClasses_.contains(*name->string());
  }

  Expected<ArchivedObject> decodeInstance(const ClassEntry& archivedClass,
                                          const PropertyList::Dictionary& entry, int depth) {
    ArchivedObject::Instance instance;
    instance.className = archivedClass.name;
    instance.classChain = archivedClass.chain;
    for (const auto& [key, value] : entry) {
      // "$class" names the instance's own class and is not one of its values.
      if (key == "$class") continue;
      // Left out, so the key reads as missing; what the object holds is not looked at.
      if (refersToUnknownObject(value)) continue;
      // Checked after the unknown-object skip, so a badly encoded key whose value is skipped does
      // not fail the read.
      if (!isWellFormedText(key)) return readCorrupt("a key is not well-formed UTF-8");
      auto decoded = valueOfKey(value, depth);
      if (!decoded) return decoded;
      instance.values.emplace_back(key, std::move(*decoded));
    }
    return ArchivedObject(std::move(instance));
  }

  // encodeObject:forKey: writes a reference; encodeInteger:forKey: and its kin write the value in place.
  Expected<ArchivedObject> valueOfKey(const PropertyList& value, int depth) {
    // Any reference, including the XML dictionary form, is followed one level deeper.
    if (referenceOf(value)) return objectAt(value, depth + 1);
    switch (value.type()) {
      case PropertyList::Type::Boolean:
      case PropertyList::Type::Integer:
      case PropertyList::Type::Real:
      case PropertyList::Type::String:
      case PropertyList::Type::Data:
        return decode(value, depth);
      // Arrays, dictionaries that are not references, and dates held in place are refused.
      default:
        return readCorrupt("a keyed value is neither a reference nor a plain value");
    }
  }

  const PropertyList::Array& objects_;
  const std::set<std::string>& instanceClasses_;
  std::vector<Slot> states_;
};

}  // namespace

Error KeyedUnarchiver::readCorruptError(const std::string& reason) {
  // The fixed message carries the specific reason in parentheses at its end.
  Error error{"NSCocoaErrorDomain", kReadCorruptErrorCode, {}, nullptr};
  error.userInfo[Error::kLocalizedDescriptionKey] =
      "The data couldn\u2019t be read because it isn\u2019t in the correct format. (" + reason + ")";
  return error;
}

PropertyList KeyedArchiver::archivedPropertyList(const ArchivedObject& root) {
  ObjectTableWriter writer;
  // The root is added first, so a non-null root always gets UID 1 and a null root refers to slot
  // 0.
  auto rootUid = writer.add(root);
  return PropertyList(PropertyList::Dictionary{
      {"$archiver", PropertyList(kArchiverName)},
      {"$version", PropertyList(kArchiveVersion)},
      {"$top", PropertyList(PropertyList::Dictionary{{"root", PropertyList(rootUid)}})},
      {"$objects", PropertyList(writer.take())},
  });
}

PropertyList::Data KeyedArchiver::archivedData(const ArchivedObject& root) {
  return archivedPropertyList(root).toBinary();
}

Expected<ArchivedObject> KeyedUnarchiver::unarchiveTopLevelObject(
    std::span<const std::uint8_t> bytes, const std::set<std::string>& instanceClasses) {
  constexpr std::string_view kBinaryMagic = "bplist00";
  // Binary is recognised by the eight-byte "bplist00" prefix; anything else, shorter input
  // included, is parsed as XML.
  const bool binary = bytes.size() >= kBinaryMagic.size() &&
                      std::equal(kBinaryMagic.begin(), kBinaryMagic.end(), bytes.begin());
  // As stored: an archive holding text that is no UTF-8 is damaged, and refused below.
  constexpr auto kAsStored = PropertyList::Texts::asStored;
  std::optional<PropertyList> archive =
      binary ? PropertyList::fromBinary(bytes, kAsStored)
             : PropertyList::fromXML(
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kAsStored);
  if (!archive) return readCorrupt("the data is not a property list");
  return unarchiveTopLevelObjectOfPropertyList(*archive, instanceClasses);
}

Expected<ArchivedObject> KeyedUnarchiver::unarchiveTopLevelObjectOfPropertyList(
    const PropertyList& archive, const std::set<std::string>& instanceClasses) {
  const auto* archiver = archive.find("$archiver");
  // Each header check fails with its own reason, so the error tells which part was wrong.
  if (!archiver || !archiver->string() || *archiver->string() != kArchiverName) {
    return readCorrupt("the property list is not a keyed archive");
  }
  const auto* version = archive.find("$version");
  // A missing or non-integer version compares unequal and is refused.
  if (!version || version->integer() != kArchiveVersion)
    return readCorrupt("the archive's version is not known");
  const auto* objectsEntry = archive.find("$objects");
  const auto* objects = objectsEntry ? objectsEntry->array() : nullptr;
  // A missing or empty table, or one whose slot 0 is not "$null", is refused, so UID 0 as null
  // agrees with the table.
  if (!objects || objects->empty() || !objects->front().string() ||
      *objects->front().string() != kNullMarker) {
    return readCorrupt("the archive's objects do not start with \"$null\"");
  }
  const auto* top = archive.find("$top");
  // Whether root is really a reference is checked by objectAt.
  const auto* root = top ? top->find("root") : nullptr;
  if (!root) return readCorrupt("the archive has no root object");
  ObjectTableReader reader(*objects, instanceClasses);
  return reader.objectAt(*root, 0);
}

}  // namespace platform
