#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/expected.h"
#include "platform/foundation/property_list.h"

namespace platform {

// One object of a keyed archive as a value: null, a Boolean, an integer, a real, a string, data, an array of
// objects, or an instance of an archived class with its keyed values. Copies are cheap: arrays and
// instances are shared, immutable parts.
class ArchivedObject {
 public:
  struct Instance;
  using Array = std::vector<ArchivedObject>;
  using Data = PropertyList::Data;
  enum class Kind { Null, Boolean, Integer, Real, String, Data, Array, Instance };

  ArchivedObject() = default;  // null
  ArchivedObject(bool value) : value_(value) {}
  ArchivedObject(int value) : value_(std::int64_t{value}) {}
  ArchivedObject(std::int64_t value) : value_(value) {}
  ArchivedObject(double value) : value_(value) {}
  ArchivedObject(const char* value) : value_(std::string(value)) {}
  ArchivedObject(std::string value) : value_(std::move(value)) {}
  ArchivedObject(Data value) : value_(std::move(value)) {}
  ArchivedObject(Array value);
  ArchivedObject(Instance value);
  // Null when the value is absent.
  template <class T>
  ArchivedObject(const std::optional<T>& value) {
    if (value) *this = ArchivedObject(*value);
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  // Each accessor answers only for its own kind.
  std::optional<bool> boolean() const;
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const Data* data() const { return std::get_if<Data>(&value_); }
  const Array* array() const;
  const Instance* instance() const;

  friend bool operator==(const ArchivedObject& left, const ArchivedObject& right);

 private:
  // Order follows Kind.
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, std::shared_ptr<const Array>,
               std::shared_ptr<const Instance>>
      value_;
};

// An object of an archived class: what its encode method wrote, under its keys.
struct ArchivedObject::Instance {
  // The name the class is archived under ("Module.Class" for a module's class).
  std::string className;
  // The class and its superclasses, most derived first, ending with the root class. Written into the
  // archive so that a reader that lacks the class can fall back to a superclass; empty: {className,
  // "NSObject"}.
  std::vector<std::string> classChain;
  // Keyed values in the order they were encoded; a key occurs once.
  std::vector<std::pair<std::string, ArchivedObject>> values;

  // Adds the value under `key`, or replaces the value already there.
  void encode(const std::string& key, ArchivedObject value);
  // The value under `key`; nullptr when the archive holds no such key. A key written as null gives a null
  // object, not nullptr.
  const ArchivedObject* decode(const std::string& key) const;

  // Same class, chain and keyed values; the order of the keys does not matter (a read archive gives them in
  // its own order).
  friend bool operator==(const Instance& left, const Instance& right);
};

// Writes an object tree in the platform's keyed-archive layout: a binary property list with "$archiver"
// "NSKeyedArchiver", "$version" 100000, "$top" {"root": UID}, and "$objects" starting with "$null", in which
// every object is referenced by UID. Arrays are written as NSArray ({"NS.objects": [UIDs]}), strings and
// numbers as plain values (equal strings once), instances as a dictionary of their keys with "$class"
// naming a class entry {"$classname", "$classes"}. Null values are the reference UID 0.
class KeyedArchiver {
 public:
  static PropertyList::Data archivedData(const ArchivedObject& root);
  // The same archive as a property list, for callers that store it inside another list.
  static PropertyList archivedPropertyList(const ArchivedObject& root);
};

// Reads the root object of a keyed archive, in the binary or the XML property-list format, as the
// platform's archiver writes it and as KeyedArchiver does: arrays of class NSArray or NSMutableArray,
// strings as plain values or as NSString / NSMutableString objects ({"NS.string"}), shared (uniqued)
// objects, integers of every width, and UIDs in the XML form {"CF$UID" = n}.
//
// Instances are made only of the classes named in `instanceClasses` (by "$classname"); the reader knows
// no class's meaning, so the caller turns each Instance into its own type. A key of an instance whose value
// is an object of another class (a date, a dictionary, a number object) is left out of the Instance
// without a look at that object, as a record that does not decode the key never sees it.
//
// The reader is strict and never trusts the data. It returns an error (domain "NSCocoaErrorDomain", code
// 4864, the reason in the localized description) when the bytes are no property list or no keyed archive,
// when a UID refers past "$objects", when objects refer to each other in a cycle or nest deeper than
// kMaxNesting, when the root or an array element is of a class not known, when an integer is wider than
// 64 bits, and when an object has the wrong kind for its place (a class entry that is no dictionary,
// "NS.objects" that is no array, a Date as an array element, ...).
class KeyedUnarchiver {
 public:
  static constexpr int kMaxNesting = 256;
  static constexpr int kReadCorruptErrorCode = 4864;

  // The error above, for callers that find the decoded objects unfit for their use.
  static Error readCorruptError(const std::string& reason);

  static Expected<ArchivedObject> unarchiveTopLevelObject(std::span<const std::uint8_t> bytes,
                                                          const std::set<std::string>& instanceClasses);
  static Expected<ArchivedObject> unarchiveTopLevelObjectOfPropertyList(
      const PropertyList& archive, const std::set<std::string>& instanceClasses);
};

}  // namespace platform
