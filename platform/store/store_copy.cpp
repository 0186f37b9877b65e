/*
 * Copies a SQLite store whole or not at all. SQLite's backup copies every page of the source, with
 * its log applied, into a hidden temporary file beside the target, where the copy is checked. Any
 * stray log at the target is then set aside, the copy is renamed into place, and the folder is
 * flushed. The temporary file and its companions are cleared before and after, and failures become
 * store errors carrying SQLite's code and message.
 */
#include "store_copy.h"

#include <sqlite3.h>

#include <array>
#include <system_error>

#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/store_error.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;

platform::Error copyError(const fs::path& from, int sqliteCode, const std::string& message) {
  return errors::withSQLiteCause(
      errors::make(errors::codeForSQLiteFailure(sqliteCode),
                   "The store \"" + from.string() + "\" couldn't be copied: " + message + "."),
      sqliteCode, message);
}

fs::path temporaryCopyOf(const fs::path& to) {
  // For "/d/Store.sqlite" this is "/d/.Store.sqlite.copying".
  return to.parent_path() / ("." + to.filename().string() + ".copying");
}

void removeTemporaryCopy(const fs::path& temporary) {
  std::error_code ignored;
  // Errors are ignored, since an absent file needs no removing.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    fs::remove(temporary.string() + suffix, ignored);
}

void setStrayLogAside(const fs::path& to) {
  const fs::path log = to.string() + "-wal";
  if (!hasContent(log)) return;  // an empty log holds nothing SQLite would apply
  const std::array<fs::path, 2> logAndIndex{log, to.string() + "-shm"};
  const auto aside = setDamagedFilesAside(logAndIndex, DamagedNumber::kAtEnd);
  if (aside.empty()) return;
  console::writeLine("Store: " + log.string() + " is not the log of the store copied to " +
                     to.filename().string() + " (another file's log, left beside it); it is kept as " +
                     aside.front().to.filename().string());
}

// Copies every page of `from`'s current content (its log applied) into `temporary`, then checks the copy.
void copyPages(const fs::path& from, const fs::path& temporary) {
  const sqlite::Database source(from, sqlite::Access::kReadOnly);
  sqlite::Database copy(temporary);
  sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
  if (!backup) throw sqlite::Failure(sqlite3_errcode(copy.handle()), sqlite3_errmsg(copy.handle()));
  // A page count of -1 copies every page in this one step.
  const int stepped = sqlite3_backup_step(backup, -1);
  // Finish runs even after a failed step so the backup is released, but the step's failure is the
  // one reported.
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) {
    throw sqlite::Failure(stepped, sqlite3_errstr(stepped));
  }
  if (finished != SQLITE_OK) throw sqlite::Failure(finished, sqlite3_errmsg(copy.handle()));
  const auto check = copy.firstText("PRAGMA integrity_check");
  if (check != "ok") throw sqlite::Failure(SQLITE_CORRUPT, "the copy fails its check: " + check.value_or(""));
  // The copy's log is empty (every page went straight into the file): closing takes it and its index away.
  copy.setCheckpointOnClose(true);
}

}  // namespace

std::optional<platform::Error> copyStoreFile(const fs::path& from, const fs::path& to) {
  const fs::path temporary = temporaryCopyOf(to);
  // Leftovers of an interrupted copy would otherwise be opened as part of this one.
  removeTemporaryCopy(temporary);
  try {
    copyPages(from, temporary);
  } catch (const sqlite::Failure& failure) {
    removeTemporaryCopy(temporary);
    return copyError(from, failure.code(), failure.what());
  }
  // This runs before the rename so that SQLite never applies another file's log to the new copy.
  setStrayLogAside(to);
  std::error_code error;
  fs::rename(temporary, to, error);
  // The folder flush makes the rename durable; when it fails, the renamed file is removed so
  // nothing stays at the target.
  if (error || !syncFolder(to.parent_path())) {
    removeTemporaryCopy(temporary);
    if (!error) fs::remove(to, error);
    return copyError(from, SQLITE_IOERR, error ? error.message() : "the folder could not be flushed");
  }
  removeTemporaryCopy(temporary);  // what SQLite may have left beside it under its old name
  return std::nullopt;
}

}  // namespace platform::store
