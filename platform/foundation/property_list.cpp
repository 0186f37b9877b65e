#include "property_list.h"

#include <plist/plist.h>

#include <algorithm>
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
#include "text.h"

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

Date dateOfNode(plist_t node) {
  std::int32_t seconds = 0;
  std::int32_t microseconds = 0;
  plist_get_date_val(node, &seconds, &microseconds);
  double fraction = std::abs(microseconds) / 1e6;
  return Date::fromReferenceDate(seconds < 0 ? seconds - fraction : seconds + fraction);
}

// libplist hands texts over as UTF-8 as they are, and its binary writer mangles what is not well-formed
// (an overlong sequence becomes another character, a cut one ends the text), so every text and key is
// made well-formed on its way in and out: each ill-formed sequence becomes U+FFFD. A text ends at a NUL
// character, as libplist's C strings do.
std::string wellFormed(std::string_view utf8) {
  utf8 = utf8.substr(0, utf8.find('\0'));
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(utf8);
  return toUTF8(toUTF16(utf8));
}

PlistHandle toNode(const PropertyList& value);

plist_t newDictionaryNode(const PropertyList::Dictionary& entries) {
  plist_t dictionary = plist_new_dict();
  for (const auto& [key, item] : entries)
    plist_dict_set_item(dictionary, wellFormed(key).c_str(), toNode(item).release());
  return dictionary;
}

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
      return plist_new_string(wellFormed(*value.string()).c_str());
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
    case Type::Dictionary:
      return newDictionaryNode(*value.dictionary());
    case Type::Uid:
      return plist_new_uid(value.uid()->value);
  }
  return nullptr;
}

PlistHandle toNode(const PropertyList& value) {
  return PlistHandle(newNode(value));
}

using Texts = PropertyList::Texts;

std::string textOf(const char* text, Texts texts) {
  return texts == Texts::wellFormed ? wellFormed(text) : std::string(text);
}

std::optional<PropertyList> fromNode(plist_t node, Texts texts);

// By libplist's iterator: its lookup by index walks the list from the start, so a list of ten thousand
// entries read by index took a second.
std::optional<PropertyList> arrayFromNode(plist_t node, Texts texts) {
  PropertyList::Array array;
  array.reserve(plist_array_get_size(node));
  plist_array_iter iterator = nullptr;
  plist_array_new_iter(node, &iterator);
  MallocBuffer<void> iteratorOwner(iterator);
  for (;;) {
    plist_t entry = nullptr;
    plist_array_next_item(node, iterator, &entry);
    if (!entry) break;
    auto item = fromNode(entry, texts);
    if (!item) return std::nullopt;
    array.push_back(std::move(*item));
  }
  return PropertyList(std::move(array));
}

std::optional<PropertyList> dictionaryFromNode(plist_t node, Texts texts) {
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
    auto value = fromNode(item, texts);
    if (!value) return std::nullopt;
    dictionary.insert_or_assign(textOf(key.get(), texts), std::move(*value));
  }
  return PropertyList(std::move(dictionary));
}

std::optional<PropertyList> fromNode(plist_t node, Texts texts) {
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
      return PropertyList(textOf(text ? text.get() : "", texts));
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
      return arrayFromNode(node, texts);
    case PLIST_DICT:
      return dictionaryFromNode(node, texts);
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

std::optional<PropertyList> parsed(const void* bytes, std::size_t length, Reader read, Texts texts) {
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
  return fromNode(root, texts);
}

std::string serialized(PlistHandle root, Writer write) {
  char* raw = nullptr;
  std::uint32_t length = 0;
  write(root.get(), &raw, &length);
  MallocBuffer<char> bytes(raw);
  return bytes ? std::string(bytes.get(), length) : std::string();
}

// libplist's binary writer keeps each equal text, number and date once, referred to from every place.
PropertyList::Data binary(PlistHandle root) {
  char* raw = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root.get(), &raw, &length);
  MallocBuffer<char> bytes(raw);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
  return bytes ? PropertyList::Data(begin, begin + length) : PropertyList::Data();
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

std::optional<PropertyList> PropertyList::fromXML(std::string_view xml, Texts texts) {
  return parsed(xml.data(), xml.size(), plist_from_xml, texts);
}

std::optional<PropertyList> PropertyList::fromBinary(std::span<const std::uint8_t> bytes, Texts texts) {
  return parsed(bytes.data(), bytes.size(), plist_from_bin, texts);
}

std::optional<PropertyList> PropertyList::fromFile(const std::filesystem::path& path, Texts texts) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return parsed(bytes->data(), bytes->size(), plist_from_memory, texts);
}

std::string PropertyList::toXML() const {
  return serialized(toNode(*this), plist_to_xml);
}

PropertyList::Data PropertyList::toBinary() const {
  return binary(toNode(*this));
}

PropertyList::Data PropertyList::dictionaryToBinary(const Dictionary& root) {
  return binary(PlistHandle(newDictionaryNode(root)));
}

bool PropertyList::writeFile(const std::filesystem::path& path, Format format) const {
  if (format == Format::XML) return writeFileAtomically(path, toXML());
  return writeFileAtomically(path, toBinary());
}

}  // namespace platform
