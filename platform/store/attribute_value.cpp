/*
 * Checks whether an AttributeValue fits a model attribute type, widens integers to double where
 * that is needed, and orders values for sorting. Integer attributes of every width share the int64
 * alternative, so fitting a 16- or 32-bit attribute is a range check rather than a type check.
 */
#include "attribute_value.h"

#include <limits>
#include <optional>

namespace platform::store {
namespace {

bool fitsInteger(std::int64_t value, AttributeType type) {
  switch (type) {
    case AttributeType::kInteger16:
      // Example: 40000 fits integer32 but not integer16, whose range is -32768 to 32767.
      return value >= std::numeric_limits<std::int16_t>::min() &&
             value <= std::numeric_limits<std::int16_t>::max();
    case AttributeType::kInteger32:
      return value >= std::numeric_limits<std::int32_t>::min() &&
             value <= std::numeric_limits<std::int32_t>::max();
    default:
      return true;
  }
}

std::weak_ordering compareDoubles(double left, double right) {
  // NaN is neither less nor greater than anything, so it is equivalent to every double here.
  if (left < right) return std::weak_ordering::less;
  if (right < left) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace

const char* attributeTypeName(AttributeType type) {
  switch (type) {
    case AttributeType::kString:
      return "string";
    case AttributeType::kInteger16:
      return "integer16";
    case AttributeType::kInteger32:
      return "integer32";
    case AttributeType::kInteger64:
      return "integer64";
    case AttributeType::kDouble:
      return "double";
    case AttributeType::kBoolean:
      return "boolean";
    case AttributeType::kDate:
      return "date";
    case AttributeType::kBinary:
      return "binary";
  }
  return "unknown";
}

const char* valueKindName(const AttributeValue& value) {
  static constexpr const char* kNames[] = {"absent",  "string", "integer", "double",
                                           "boolean", "date",   "binary"};
  // Indexed by the variant's alternative order, so this list must follow the AttributeValue
  // declaration.
  return kNames[value.index()];
}

bool holdsAttributeType(const AttributeValue& value, AttributeType type) {
  // An absent value fits every type; whether it is allowed is left to the required-attribute check
  // when the context saves.
  if (std::holds_alternative<std::monostate>(value)) return true;
  switch (type) {
    case AttributeType::kString:
      return std::holds_alternative<std::string>(value);
    case AttributeType::kInteger16:
    case AttributeType::kInteger32:
    case AttributeType::kInteger64: {
      const auto* integer = std::get_if<std::int64_t>(&value);
      return integer && fitsInteger(*integer, type);
    }
    case AttributeType::kDouble:
      return std::holds_alternative<double>(value);
    case AttributeType::kBoolean:
      return std::holds_alternative<bool>(value);
    case AttributeType::kDate:
      return std::holds_alternative<platform::Date>(value);
    case AttributeType::kBinary:
      return std::holds_alternative<std::vector<std::uint8_t>>(value);
  }
  return false;
}

std::optional<AttributeValue> coerceValue(const AttributeValue& value, AttributeType type) {
  if (holdsAttributeType(value, type)) return value;
  // Only int64 widens, and only to double; a double is never narrowed to an integer, and a bool
  // does not count as an integer.
  if (type == AttributeType::kDouble) {
    if (const auto* integer = std::get_if<std::int64_t>(&value))
      return AttributeValue(static_cast<double>(*integer));
  }
  return std::nullopt;
}

std::weak_ordering compareValues(const AttributeValue& left, const AttributeValue& right) {
  // Different alternatives order by index: absent < string < integer < double < boolean < date <
  // binary, so the integer 2 sorts before the double 1.5.
  if (left.index() != right.index()) return left.index() <=> right.index();
  return std::visit(
      [&](const auto& l) -> std::weak_ordering {
        using T = std::decay_t<decltype(l)>;
        // Both values have the same index here, so this get cannot throw.
        const auto& r = std::get<T>(right);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return std::weak_ordering::equivalent;
        } else if constexpr (std::is_same_v<T, double>) {
          return compareDoubles(l, r);
        } else if constexpr (std::is_same_v<T, platform::Date>) {
          return compareDoubles(l.secondsSince1970, r.secondsSince1970);
        } else {
          // Strings compare by their bytes, which for UTF-8 is the order of their characters.
          return l <=> r;
        }
      },
      left);
}

}  // namespace platform::store
