/*
 * Builds the store's errors in the platform's Cocoa domain, optionally with the SQLite error
 * attached beneath them as the underlying error.
 */
#include "store_error.h"

#include <sqlite3.h>

#include <memory>

namespace platform::store::errors {

int codeForSQLiteFailure(int sqliteCode) {
  // Masking to the low byte maps an extended SQLite code onto its primary code, so a variant of
  // the corrupt code still yields the damaged-file code.
  const int primary = sqliteCode & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? kFileReadCorruptFile : kPersistentStoreOpen;
}

platform::Error make(int code, const std::string& description) {
  platform::Error error{kDomain, code, {}, nullptr};
  error.userInfo[platform::Error::kLocalizedDescriptionKey] = description;
  return error;
}

platform::Error withSQLiteCause(platform::Error error, int sqliteCode, const std::string& sqliteMessage) {
  platform::Error cause{kSQLiteDomain, sqliteCode, {}, nullptr};
  cause.userInfo[platform::Error::kLocalizedDescriptionKey] = sqliteMessage;
  error.underlying = std::make_shared<const platform::Error>(std::move(cause));
  return error;
}

}  // namespace platform::store::errors
