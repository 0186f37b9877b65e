#include "property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"

namespace platform {
namespace {

// Owns one libplist node tree.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// Owns a buffer that libplist allocated with malloc.
struct MallocFree {
  void operator()(void* buffer) const { std::free(buffer); }
};
template <class T>
using MallocBuffer = std::unique_ptr<T, MallocFree>;

// libplist splits a date into seconds and microseconds from 2001. It writes sec + usec / 1e6, but reads a
// negative date back as the truncated seconds and the size of the fraction, so both directions are
// spelled out here. Out of the 32-bit range the date is clamped.
struct DateParts {
  std::int32_t seconds;
  std::int32_t microseconds;
};
DateParts dateParts(Date date) {
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  double sinceReference = std::clamp(date.timeIntervalSinceReferenceDate(), lowest, highest);
  double wholeSeconds = std::floor(sinceReference);
  auto microseconds = static_cast<std::int32_t>(std::lround((sinceReference - wholeSeconds) * 1e6));
  if (microseconds == 1'000'000 && wholeSeconds < highest) {
    wholeSeconds += 1;
    microseconds = 0;
  }
  return {static_cast<std::int32_t>(wholeSeconds), std::min(microseconds, 999'999)};
}

plist_t newDateNode(Date date) {
  const DateParts parts = dateParts(date);
  return plist_new_date(parts.seconds, parts.microseconds);
}

// The seconds from 2001 that the binary format holds, as libplist writes them.
double storedDate(Date date) {
  const DateParts parts = dateParts(date);
  return parts.seconds + parts.microseconds / 1e6;
}

Date dateOfNode(plist_t node) {
  std::int32_t seconds = 0;
  std::int32_t microseconds = 0;
  plist_get_date_val(node, &seconds, &microseconds);
  double fraction = std::abs(microseconds) / 1e6;
  return Date::fromReferenceDate(seconds < 0 ? seconds - fraction : seconds + fraction);
}

// The binary format ("bplist00"), written in one pass over the values, without building libplist's tree
// and without sharing equal values between places (the format allows both): a settings file holding the
// layouts of large fields has tens of thousands of entries and is written whole at every change.
//
// Every value is one object, numbered in the order met, a container before its entries (a dictionary's
// keys before its values); a container is written after its entries, once their numbers are known. Texts
// end at a NUL character, as libplist's writer ends them, since a list holding one cannot be read back.
class BinaryWriter {
 public:
  // `count` is the number of objects `root` makes (objectCount()).
  template <class Root>
  static PropertyList::Data write(const Root& root, std::uint64_t count) {
    BinaryWriter writer(count);
    writer.bytes_.insert(writer.bytes_.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    writer.writeObject(root);
    return writer.finish();
  }

  static std::uint64_t objectCount(const PropertyList& value) {
    if (const auto* entries = value.array()) {
      std::uint64_t count = 1;
      for (const auto& entry : *entries) count += objectCount(entry);
      return count;
    }
    if (const auto* entries = value.dictionary()) return objectCount(*entries);
    return 1;
  }
  static std::uint64_t objectCount(const PropertyList::Dictionary& entries) {
    std::uint64_t count = 1 + entries.size();
    for (const auto& [key, entry] : entries) count += objectCount(entry);
    return count;
  }

 private:
  explicit BinaryWriter(std::uint64_t count) : referenceWidth_(widthOf(count - 1)) {
    offsets_.reserve(count);
  }

  // The fewest of 1, 2, 4 or 8 bytes that hold `value`.
  static std::size_t widthOf(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFF'FFFF) return 4;
    return 8;
  }

  void bigEndian(std::uint64_t value, std::size_t width) {
    for (std::size_t shift = width; shift-- > 0;)
      bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * shift)));
  }

  // A new object's number, its bytes starting here.
  std::uint64_t begin() {
    offsets_.push_back(bytes_.size());
    return offsets_.size() - 1;
  }

  // A container's number is taken before its entries', its bytes written after theirs.
  std::uint64_t reserve() {
    offsets_.push_back(0);
    return offsets_.size() - 1;
  }
  void place(std::uint64_t object) { offsets_[object] = bytes_.size(); }

  // The marker of a kind of object with its count: in the marker up to 14, as an integer after it beyond.
  void marker(std::uint8_t kind, std::uint64_t count) {
    if (count < 15) {
      bytes_.push_back(static_cast<std::uint8_t>(kind << 4 | count));
      return;
    }
    bytes_.push_back(static_cast<std::uint8_t>(kind << 4 | 0x0F));
    integer(static_cast<std::int64_t>(count));
  }

  // Negative numbers take 8 bytes, others the fewest that hold them.
  void integer(std::int64_t value) {
    const std::size_t width = value < 0 ? 8 : widthOf(static_cast<std::uint64_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
    bigEndian(static_cast<std::uint64_t>(value), width);
  }

  void real(std::uint8_t marker, double value) {
    bytes_.push_back(marker);
    bigEndian(std::bit_cast<std::uint64_t>(value), 8);
  }

  // ASCII as it is; anything else as UTF-16, a malformed sequence as U+FFFD.
  void text(std::string_view utf8) {
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      marker(0x5, utf8.size());
      bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
      return;
    }
    const std::u16string units = utf16(utf8);
    marker(0x6, units.size());
    for (char16_t unit : units) bigEndian(unit, 2);
  }

  static std::u16string utf16(std::string_view utf8) {
    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
      const auto lead = static_cast<unsigned char>(utf8[at]);
      const std::size_t length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x6  ? 2
                                 : (lead >> 4) == 0xE  ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
      char32_t code = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
      bool wellFormed = length != 0 && at + length <= utf8.size();
      for (std::size_t index = 1; wellFormed && index < length; ++index) {
        const auto next = static_cast<unsigned char>(utf8[at + index]);
        wellFormed = (next >> 6) == 0x2;
        code = code << 6 | (next & 0x3F);
      }
      constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      wellFormed =
          wellFormed && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
      if (!wellFormed) {
        units.push_back(u'\uFFFD');
        at += 1;
        continue;
      }
      if (code >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
      } else {
        units.push_back(static_cast<char16_t>(code));
      }
      at += length;
    }
    return units;
  }

  void references(const std::vector<std::uint64_t>& objects) {
    for (std::uint64_t object : objects) bigEndian(object, referenceWidth_);
  }

  std::uint64_t writeObject(const PropertyList::Dictionary& entries) {
    const std::uint64_t dictionary = reserve();
    std::vector<std::uint64_t> keysAndValues;
    keysAndValues.reserve(2 * entries.size());
    for (const auto& entry : entries) {
      keysAndValues.push_back(begin());
      text(entry.first);
    }
    for (const auto& entry : entries) keysAndValues.push_back(writeObject(entry.second));
    place(dictionary);
    marker(0xD, entries.size());
    references(keysAndValues);
    return dictionary;
  }

  std::uint64_t writeObject(const PropertyList& value) {
    using Type = PropertyList::Type;
    if (const auto* entries = value.array()) {
      const std::uint64_t array = reserve();
      std::vector<std::uint64_t> items;
      items.reserve(entries->size());
      for (const auto& entry : *entries) items.push_back(writeObject(entry));
      place(array);
      marker(0xA, entries->size());
      references(items);
      return array;
    }
    if (const auto* entries = value.dictionary()) return writeObject(*entries);
    const std::uint64_t object = begin();
    switch (value.type()) {
      case Type::Boolean:
        bytes_.push_back(*value.boolean() ? 0x09 : 0x08);
        break;
      case Type::Integer:
        integer(*value.integer());
        break;
      case Type::Real:
        real(0x23, *value.real());
        break;
      case Type::String:
        text(*value.string());
        break;
      case Type::Date:
        real(0x33, storedDate(*value.date()));
        break;
      case Type::Data: {
        const auto& data = *value.data();
        marker(0x4, data.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        break;
      }
      case Type::Uid: {
        // Keyed archives number their objects in 32 bits; libplist reads no wider UID (and wrote the low
        // 32 bits of one).
        const std::uint64_t number = static_cast<std::uint32_t>(value.uid()->value);
        const std::size_t width = widthOf(number);
        bytes_.push_back(static_cast<std::uint8_t>(0x80 | (width - 1)));
        bigEndian(number, width);
        break;
      }
      case Type::Array:
      case Type::Dictionary:
        break;
    }
    return object;
  }

  PropertyList::Data finish() {
    const std::uint64_t table = bytes_.size();
    const std::size_t offsetWidth = widthOf(table);
    for (std::uint64_t offset : offsets_) bigEndian(offset, offsetWidth);
    bytes_.insert(bytes_.end(), 6, 0);
    bytes_.push_back(static_cast<std::uint8_t>(offsetWidth));
    bytes_.push_back(static_cast<std::uint8_t>(referenceWidth_));
    bigEndian(offsets_.size(), 8);
    bigEndian(0, 8);  // the root is the first object
    bigEndian(table, 8);
    return std::move(bytes_);
  }

  const std::size_t referenceWidth_;
  PropertyList::Data bytes_;
  std::vector<std::uint64_t> offsets_;
};

PlistHandle toNode(const PropertyList& value);

plist_t newNode(const PropertyList& value) {
  using Type = PropertyList::Type;
  switch (value.type()) {
    case Type::Boolean:
      return plist_new_bool(*value.boolean() ? 1 : 0);
    case Type::Integer:
      return plist_new_uint(static_cast<std::uint64_t>(*value.integer()));
    case Type::Real:
      return plist_new_real(*value.real());
    case Type::String:
      return plist_new_string(value.string()->c_str());
    case Type::Date:
      return newDateNode(*value.date());
    case Type::Data: {
      const auto& bytes = *value.data();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Type::Array: {
      plist_t array = plist_new_array();
      for (const auto& item : *value.array()) plist_array_append_item(array, toNode(item).release());
      return array;
    }
    case Type::Dictionary: {
      plist_t dictionary = plist_new_dict();
      for (const auto& [key, item] : *value.dictionary()) {
        plist_dict_set_item(dictionary, key.c_str(), toNode(item).release());
      }
      return dictionary;
    }
    case Type::Uid:
      return plist_new_uid(value.uid()->value);
  }
  return nullptr;
}

PlistHandle toNode(const PropertyList& value) {
  return PlistHandle(newNode(value));
}

std::optional<PropertyList> fromNode(plist_t node);

// By libplist's iterator: its lookup by index walks the list from the start, so a list of ten thousand
// entries read by index took a second.
std::optional<PropertyList> arrayFromNode(plist_t node) {
  PropertyList::Array array;
  array.reserve(plist_array_get_size(node));
  plist_array_iter iterator = nullptr;
  plist_array_new_iter(node, &iterator);
  MallocBuffer<void> iteratorOwner(iterator);
  for (;;) {
    plist_t entry = nullptr;
    plist_array_next_item(node, iterator, &entry);
    if (!entry) break;
    auto item = fromNode(entry);
    if (!item) return std::nullopt;
    array.push_back(std::move(*item));
  }
  return PropertyList(std::move(array));
}

std::optional<PropertyList> dictionaryFromNode(plist_t node) {
  PropertyList::Dictionary dictionary;
  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(node, &iterator);
  MallocBuffer<void> iteratorOwner(iterator);
  for (;;) {
    char* rawKey = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(node, iterator, &rawKey, &item);
    MallocBuffer<char> key(rawKey);
    if (!item || !key) break;
    auto value = fromNode(item);
    if (!value) return std::nullopt;
    dictionary.insert_or_assign(key.get(), std::move(*value));
  }
  return PropertyList(std::move(dictionary));
}

std::optional<PropertyList> fromNode(plist_t node) {
  if (!node) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PropertyList(value != 0);
    }
    case PLIST_UINT: {
      std::uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return PropertyList(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return PropertyList(value);
    }
    case PLIST_STRING: {
      char* raw = nullptr;
      plist_get_string_val(node, &raw);
      MallocBuffer<char> text(raw);
      return PropertyList(std::string(text ? text.get() : ""));
    }
    case PLIST_DATE:
      return PropertyList(dateOfNode(node));
    case PLIST_DATA: {
      char* raw = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      MallocBuffer<char> bytes(raw);
      const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
      return PropertyList(PropertyList::Data(begin, begin + (bytes ? length : 0)));
    }
    case PLIST_ARRAY:
      return arrayFromNode(node);
    case PLIST_DICT:
      return dictionaryFromNode(node);
    case PLIST_UID: {
      std::uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return PropertyList(PropertyList::Uid{value});
    }
    default:
      return std::nullopt;
  }
}

// libplist stops the process (an assertion) when it hands out a string or a dictionary key holding a NUL
// character, which a damaged list can contain, and it wraps an integer wider than 64 bits into another
// number. Such lists are refused before libplist builds them. Only what can be checked is checked here;
// every other fault is libplist's to find.
std::uint64_t bigEndian(const std::uint8_t* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t index = 0; index < width; ++index) value = (value << 8) | bytes[index];
  return value;
}

constexpr std::size_t kBinaryHeader = 8;

bool isBinary(const std::uint8_t* bytes, std::size_t size) {
  return size >= kBinaryHeader && std::memcmp(bytes, "bplist00", kBinaryHeader) == 0;
}

// A binary list's integer of 16 bytes holds a 64-bit number only when its upper half merely extends the
// sign of its lower half.
bool fitsIn64Bits(const std::uint8_t* integer) {
  const std::uint8_t extension = (integer[8] & 0x80) ? 0xFF : 0x00;
  return std::all_of(integer, integer + 8, [extension](std::uint8_t byte) { return byte == extension; });
}

bool binaryHoldsWhatCannotBeRead(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kTrailer = 32;
  if (size < kBinaryHeader + kTrailer) return false;
  const std::uint8_t* trailer = bytes + size - kTrailer;
  const std::size_t offsetWidth = trailer[6];
  const std::uint64_t objectCount = bigEndian(trailer + 8, 8);
  const std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
  const std::size_t end = size - kTrailer;
  if (offsetWidth < 1 || offsetWidth > 8 || tableOffset > end ||
      objectCount > (end - tableOffset) / offsetWidth) {
    return false;
  }
  for (std::uint64_t object = 0; object < objectCount; ++object) {
    const std::uint64_t offset = bigEndian(bytes + tableOffset + object * offsetWidth, offsetWidth);
    if (offset >= end) continue;
    const std::uint8_t marker = bytes[offset];
    const unsigned kind = marker >> 4;
    if (marker == 0x14) {  // a 16-byte integer
      if (offset + 1 + 16 <= end && !fitsIn64Bits(bytes + offset + 1)) return true;
      continue;
    }
    if (kind != 0x5 && kind != 0x6) continue;  // ASCII and UTF-16 strings
    std::uint64_t length = marker & 0x0F;
    std::uint64_t start = offset + 1;
    if (length == 0x0F) {
      if (start >= end || (bytes[start] >> 4) != 0x1) continue;
      const std::size_t lengthWidth = std::size_t{1} << (bytes[start] & 0x0F);
      if (lengthWidth > 8 || start + 1 + lengthWidth > end) continue;
      length = bigEndian(bytes + start + 1, lengthWidth);
      start += 1 + lengthWidth;
    }
    const std::uint64_t unit = kind == 0x5 ? 1 : 2;
    if (length > (end - std::min<std::uint64_t>(start, end)) / unit) continue;
    for (std::uint64_t index = 0; index < length; ++index) {
      const std::uint8_t* character = bytes + start + index * unit;
      if (character[0] == 0 && (unit == 1 || character[1] == 0)) return true;
    }
  }
  return false;
}

// Whether an XML list holds an <integer> whose decimal value does not fit in a signed 64-bit number.
bool xmlHoldsWideInteger(std::string_view xml) {
  constexpr std::string_view kOpen = "<integer>";
  for (auto start = xml.find(kOpen); start != std::string_view::npos; start = xml.find(kOpen, start)) {
    start += kOpen.size();
    const auto close = xml.find('<', start);
    std::string_view text = xml.substr(start, close == std::string_view::npos ? close : close - start);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;  // not plain decimal digits: libplist's to judge
    // The magnitude may reach 2^63 for a negative number, 2^63 − 1 otherwise.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (char digit : text) {
      const std::uint64_t value = static_cast<std::uint64_t>(digit - '0');
      if (magnitude > (limit - value) / 10) return true;
      magnitude = magnitude * 10 + value;
    }
  }
  return false;
}

// libplist's readers and writers share a shape: bytes in, a tree out; a tree in, a malloc'ed buffer out.
using Reader = void (*)(const char*, std::uint32_t, plist_t*);
using Writer = void (*)(plist_t, char**, std::uint32_t*);

std::optional<PropertyList> parsed(const void* bytes, std::size_t length, Reader read) {
  if (length == 0 || length > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // XML may not hold a NUL character at all.
  const auto* start = static_cast<const std::uint8_t*>(bytes);
  if (isBinary(start, length)
          ? binaryHoldsWhatCannotBeRead(start, length)
          : std::memchr(start, 0, length) != nullptr ||
                xmlHoldsWideInteger(std::string_view(static_cast<const char*>(bytes), length))) {
    return std::nullopt;
  }
  plist_t root = nullptr;
  read(static_cast<const char*>(bytes), static_cast<std::uint32_t>(length), &root);
  PlistHandle owner(root);
  return fromNode(root);
}

std::string serialized(PlistHandle root, Writer write) {
  char* raw = nullptr;
  std::uint32_t length = 0;
  write(root.get(), &raw, &length);
  MallocBuffer<char> bytes(raw);
  return bytes ? std::string(bytes.get(), length) : std::string();
}

}  // namespace

std::optional<bool> PropertyList::boolean() const {
  if (const auto* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> PropertyList::integer() const {
  if (const auto* value = std::get_if<std::int64_t>(&value_)) return *value;
  return std::nullopt;
}

std::optional<double> PropertyList::real() const {
  if (const auto* value = std::get_if<double>(&value_)) return *value;
  if (const auto* value = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*value);
  return std::nullopt;
}

std::optional<Date> PropertyList::date() const {
  if (const auto* value = std::get_if<Date>(&value_)) return *value;
  return std::nullopt;
}

std::optional<PropertyList::Uid> PropertyList::uid() const {
  if (const auto* value = std::get_if<Uid>(&value_)) return *value;
  return std::nullopt;
}

const PropertyList* PropertyList::find(const std::string& key) const {
  const auto* entries = dictionary();
  if (!entries) return nullptr;
  auto found = entries->find(key);
  return found == entries->end() ? nullptr : &found->second;
}

std::optional<PropertyList> PropertyList::fromXML(std::string_view xml) {
  return parsed(xml.data(), xml.size(), plist_from_xml);
}

std::optional<PropertyList> PropertyList::fromBinary(std::span<const std::uint8_t> bytes) {
  return parsed(bytes.data(), bytes.size(), plist_from_bin);
}

std::optional<PropertyList> PropertyList::fromFile(const std::filesystem::path& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return parsed(bytes->data(), bytes->size(), plist_from_memory);
}

std::string PropertyList::toXML() const {
  return serialized(toNode(*this), plist_to_xml);
}

PropertyList::Data PropertyList::toBinary() const {
  return BinaryWriter::write(*this, BinaryWriter::objectCount(*this));
}

PropertyList::Data PropertyList::dictionaryToBinary(const Dictionary& root) {
  return BinaryWriter::write(root, BinaryWriter::objectCount(root));
}

bool PropertyList::writeFile(const std::filesystem::path& path, Format format) const {
  if (format == Format::XML) return writeFileAtomically(path, toXML());
  return writeFileAtomically(path, toBinary());
}

}  // namespace platform
