#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/date.h"

namespace platform::store {

// The value of one attribute. std::monostate is "absent" (nil).
using AttributeValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, platform::Date,
                                    std::vector<std::uint8_t>>;

enum class AttributeType { kString, kInteger16, kInteger32, kInteger64, kDouble, kBoolean, kDate, kBinary };

// The name the model file uses for the type ("string", "integer64", ...).
const char* attributeTypeName(AttributeType type);

// The name of the value's alternative ("absent", "string", "integer", ...), for error messages.
const char* valueKindName(const AttributeValue& value);

// The value in the form an attribute of `type` holds it, or nullopt when it does not fit: integers widen to
// double, an integer out of the range of a 16- or 32-bit attribute does not fit. Absent always fits.
std::optional<AttributeValue> coerceValue(const AttributeValue& value, AttributeType type);
// Whether the value is already in that form (coerceValue would give it back unchanged).
bool holdsAttributeType(const AttributeValue& value, AttributeType type);

// The order fetches sort by: absent first, then by value; values of different kinds order by their kind.
std::weak_ordering compareValues(const AttributeValue& left, const AttributeValue& right);

}  // namespace platform::store
