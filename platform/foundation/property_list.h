#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "date.h"

namespace platform {

// One value of a property list: Boolean, Integer, Real, String, Date, Data, Array or Dictionary (and the
// UID of keyed archives). A plain value type; reads and writes both formats with libplist, whose binary
// writer keeps each equal value once. Texts and keys written are well-formed UTF-8 (an ill-formed sequence
// becomes U+FFFD, and a text ends at a NUL character), and so are those read unless asked otherwise.
//
// A default-constructed list is an empty Dictionary, the usual root.
class PropertyList {
 public:
  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<PropertyList>;
  using Dictionary = std::map<std::string, PropertyList>;
  // A reference to another object of a keyed archive. The XML format has no UID: there it is written
  // as a dictionary {"CF$UID" = n} and reads back as that dictionary.
  struct Uid {
    std::uint64_t value = 0;
    friend bool operator==(const Uid&, const Uid&) = default;
  };

  enum class Type { Boolean, Integer, Real, String, Date, Data, Array, Dictionary, Uid };
  enum class Format { XML, Binary };

  PropertyList() : value_(Dictionary{}) {}
  PropertyList(bool value) : value_(value) {}
  PropertyList(int value) : value_(std::int64_t{value}) {}
  PropertyList(std::int64_t value) : value_(value) {}
  // Every other integer type (long long, unsigned, ...). Unsigned values above INT64_MAX wrap around.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, int> && !std::same_as<T, std::int64_t>)
      PropertyList(T value)
      : value_(static_cast<std::int64_t>(value)) {}
  PropertyList(double value) : value_(value) {}
  PropertyList(const char* value) : value_(std::string(value)) {}
  PropertyList(std::string value) : value_(std::move(value)) {}
  PropertyList(std::string_view value) : value_(std::string(value)) {}
  PropertyList(Date value) : value_(value) {}
  PropertyList(Data value) : value_(std::move(value)) {}
  PropertyList(Array value) : value_(std::move(value)) {}
  PropertyList(Dictionary value) : value_(std::move(value)) {}
  PropertyList(Uid value) : value_(value) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isBoolean() const { return type() == Type::Boolean; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isString() const { return type() == Type::String; }
  bool isDate() const { return type() == Type::Date; }
  bool isData() const { return type() == Type::Data; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isUid() const { return type() == Type::Uid; }

  // Each accessor answers only for its own type (real() also for an Integer).
  std::optional<bool> boolean() const;
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  std::optional<Date> date() const;
  std::optional<Uid> uid() const;
  const std::string* string() const { return std::get_if<std::string>(&value_); }
  const Data* data() const { return std::get_if<Data>(&value_); }
  const Array* array() const { return std::get_if<Array>(&value_); }
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
  Array* array() { return std::get_if<Array>(&value_); }
  Dictionary* dictionary() { return std::get_if<Dictionary>(&value_); }

  // The value for `key` when this is a Dictionary holding it.
  const PropertyList* find(const std::string& key) const;

  // Integer and Real are different types here: PropertyList(1) != PropertyList(1.0).
  friend bool operator==(const PropertyList&, const PropertyList&) = default;

  // How texts and keys that are not well-formed UTF-8 are read: each ill-formed sequence as U+FFFD, or
  // as stored, for a reader that refuses them itself.
  enum class Texts { wellFormed, asStored };

  // Any root type is accepted. Nothing on malformed input.
  static std::optional<PropertyList> fromXML(std::string_view xml, Texts texts = Texts::wellFormed);
  static std::optional<PropertyList> fromBinary(std::span<const std::uint8_t> bytes,
                                                Texts texts = Texts::wellFormed);
  // Reads either format.
  static std::optional<PropertyList> fromFile(const std::filesystem::path& path, Texts texts = Texts::wellFormed);

  // libplist keeps dates as whole seconds in XML and as microseconds in the binary format, within
  // 1933–2069 (a 32-bit count of seconds from 2001).
  std::string toXML() const;
  Data toBinary() const;
  // As PropertyList(root).toBinary(), without a copy of a large dictionary first.
  static Data dictionaryToBinary(const Dictionary& root);
  // Writes a temporary file beside `path` and renames it over `path`, so readers never see half a file.
  bool writeFile(const std::filesystem::path& path, Format format = Format::Binary) const;

 private:
  // Order follows Type.
  std::variant<bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary, Uid> value_;
};

}  // namespace platform
