#pragma once

// How the model maps onto tables: the phone platform's layout, so its store files open here.

#include <string>
#include <string_view>

#include "platform/store/model.h"

namespace platform::store::layout {

// The SQL function the connection registers for case-insensitive containment: Z_CONTAINS_CI(text, needle).
inline constexpr const char* kContainsFunction = "Z_CONTAINS_CI";

// ASCII upper case: SQLite compares table and column names without regard to ASCII case.
std::string upperCase(std::string_view name);

// "Z" and the name in upper case: ZASSESSMENT, ZASSESSMENTID, ZTREATMENTTOASS.
inline std::string prefixedUpperCase(std::string_view name) {
  return "Z" + upperCase(name);
}

inline std::string tableName(const EntityDescription& entity) {
  return prefixedUpperCase(entity.name());
}
inline std::string columnName(const AttributeDescription& attribute) {
  return prefixedUpperCase(attribute.name);
}
inline std::string columnName(const RelationshipDescription& relationship) {
  return prefixedUpperCase(relationship.name);
}

}  // namespace platform::store::layout
