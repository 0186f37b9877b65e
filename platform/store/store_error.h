#pragma once

#include <stdexcept>
#include <string>

#include "platform/foundation/error.h"

namespace platform::store {

// The errors the store reports, in the platform's Cocoa error domain with its codes.
namespace errors {
inline constexpr const char* kDomain = "NSCocoaErrorDomain";
inline constexpr const char* kSQLiteDomain = "NSSQLiteErrorDomain";
inline constexpr int kFileReadCorruptFile = 259;                  // not SQLite, or not a store
inline constexpr int kValidationMissingMandatoryProperty = 1570;  // a non-optional attribute is absent
inline constexpr int kPersistentStoreSave = 134030;               // the store refused a save
inline constexpr int kPersistentStoreOpen = 134080;               // the file could not be opened
inline constexpr int kIncompatibleVersionHash = 134100;           // the store needs a migration it may not do
inline constexpr int kMigration = 134110;                         // the migration failed
inline constexpr int kMigrationMissingMappingModel = 134140;      // a migration without an inferred mapping

// The code for a store file SQLite failed on: 259 when SQLite found it damaged or no database, else 134080.
int codeForSQLiteFailure(int sqliteCode);

// An error with a description, and optionally the SQLite error beneath it.
platform::Error make(int code, const std::string& description);
platform::Error withSQLiteCause(platform::Error error, int sqliteCode, const std::string& sqliteMessage);
}  // namespace errors

// Thrown by fetches and counts when the store cannot be read (they have no other way to report it).
class StoreFailure : public std::runtime_error {
 public:
  explicit StoreFailure(platform::Error error)
      : std::runtime_error(error.description()), error_(std::move(error)) {}
  const platform::Error& error() const { return error_; }

 private:
  platform::Error error_;
};

}  // namespace platform::store
