#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace platform::store {

// Names one stored object: its entity and its primary key (the row's Z_PK). A new object gets its key
// when it is inserted, so the ID does not change when it is saved.
struct ObjectID {
  std::string entityName;
  std::int64_t primaryKey = 0;

  // "<entity>/p<key>", for messages and logs.
  std::string description() const { return entityName + "/p" + std::to_string(primaryKey); }

  friend auto operator<=>(const ObjectID&, const ObjectID&) = default;
};

}  // namespace platform::store
