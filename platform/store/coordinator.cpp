#include "coordinator.h"

#include <array>
#include <system_error>
#include <vector>

#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"
#include "platform/store/log_stamp.h"
#include "platform/store/sqlite_store.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;

platform::Error openError(const std::filesystem::path& file, const sqlite::Failure& failure) {
  const std::string name = file.filename().string();
  auto error =
      errors::codeForSQLiteFailure(failure.code()) == errors::kFileReadCorruptFile
          ? errors::make(
                errors::kFileReadCorruptFile,
                "The file \"" + name + "\" couldn't be opened because it isn't in the correct format.")
          : errors::make(errors::kPersistentStoreOpen, "The store \"" + name + "\" couldn't be opened.");
  return errors::withSQLiteCause(std::move(error), failure.code(), failure.what());
}

// The store, or why it could not be opened.
struct Opening {
  std::unique_ptr<SQLiteStore> store;
  std::optional<platform::Error> error;
};

Opening openStore(const fs::path& file, const ObjectModel& model, StoreOptions options,
                  const LogStart& logFound) {
  try {
    return {std::make_unique<SQLiteStore>(file, model, options, logFound), std::nullopt};
  } catch (const SQLiteStore::OpenFailure& failure) {
    return {nullptr, failure.error};
  } catch (const sqlite::Failure& failure) {
    return {nullptr, openError(file, failure)};
  }
}

// The file, read with what lies beside it, is not a store (rather than one that could not be migrated or
// written).
bool isNoStore(const platform::Error& error) {
  return error.domain == errors::kDomain && error.code == errors::kFileReadCorruptFile;
}

fs::path logOf(const fs::path& file) {
  return file.string() + "-wal";
}
fs::path indexOf(const fs::path& file) {
  return file.string() + "-shm";
}

// The store file and its log and index, those of them that are not there.
std::vector<fs::path> absentStoreFiles(const fs::path& file) {
  std::vector<fs::path> absent;
  std::error_code ignored;
  for (const auto& path : {file, logOf(file), indexOf(file)}) {
    if (!fs::exists(path, ignored)) absent.push_back(path);
  }
  return absent;
}

void removeFiles(const std::vector<fs::path>& files) {
  std::error_code ignored;
  for (const auto& path : files) fs::remove(path, ignored);
}

// Renames the log and its index to "<name>.damaged-N", with one N that neither name has taken yet, so that
// nothing ever writes over them. Nothing when the log could not be moved.
std::vector<FileAside> setLogAside(const fs::path& file) {
  const std::array<fs::path, 2> logAndIndex{logOf(file), indexOf(file)};
  return setDamagedFilesAside(logAndIndex, DamagedNumber::kAtEnd);
}

// Undoes setLogAside: the files are as they were found (an index SQLite made meanwhile goes).
void putLogBack(const fs::path& file, const std::vector<FileAside>& aside) {
  std::error_code ignored;
  fs::remove(indexOf(file), ignored);
  for (const auto& moved : aside) fs::rename(moved.to, moved.from, ignored);
  syncFolder(file.parent_path());
}

void reportLogAside(const fs::path& file, const std::vector<FileAside>& aside, const std::string& whose) {
  console::writeLine("Store: " + logOf(file).string() + " is not the log of " + file.filename().string() +
                     " (" + whose + ", left beside it); it is kept as " +
                     aside.front().to.filename().string() + " and the store opens without it");
}

// The record beside the store ("<name>-logid", with the temporary files of its cut-off writes) in which
// earlier builds paired each log with its file: the files themselves tell that now.
void removeEarlierRecord(const fs::path& file) {
  const fs::path record = file.string() + "-logid";
  const std::string temporaryPrefix = "." + record.filename().string() + ".tmp-";
  std::error_code ignored;
  std::vector<fs::path> leftovers{record};
  for (const auto& entry : fs::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ignored)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with(temporaryPrefix) && isTemporaryWriteName(name)) leftovers.push_back(entry.path());
  }
  for (const auto& leftover : leftovers) fs::remove(leftover, ignored);
}

}  // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ObjectModel> model)
    : model_(std::move(model)) {
  if (!model_) throw std::logic_error("a store coordinator needs a model");
  lastPrimaryKeys_.assign(model_->entities().size(), 0);
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

std::optional<platform::Error> PersistentStoreCoordinator::addSQLiteStore(const std::filesystem::path& file,
                                                                          StoreOptions options) {
  if (store_) return errors::make(errors::kPersistentStoreOpen, "This coordinator already has a store.");
  if (file.has_parent_path()) createPrivateDirectories(file.parent_path());
  // A failed open leaves the folder as it found it: what was made for it beside the store goes again.
  const std::vector<std::filesystem::path> absentBefore = absentStoreFiles(file);
  // The store holds the person's records: owner-only before anything is written to it (an older store is
  // narrowed). SQLite gives the journal files it makes the database file's permissions.
  createOwnerOnlyFile(file);
  for (const char* suffix : {"", "-wal", "-shm"}) restrictToOwner(file.string() + suffix);
  // SQLite deletes a log it finds beside an empty file: it can belong to no store that is there.
  // A log set aside before the open is put back when the store does not open after all: a failed open
  // leaves the files as they were.
  // Which log is the file's own is read from the two files before SQLite is given them (log_stamp.h).
  std::vector<FileAside> aside;
  std::string whoseLog;
  LogStart logFound;
  if (!hasContent(file) && hasContent(logOf(file))) {
    aside = setLogAside(file);
    whoseLog = "another file's log";
  } else {
    logFound = readLogStart(logOf(file));
    if (judgeLog(readStoreStamp(file), logFound) == LogVerdict::kSetAside) {
      aside = setLogAside(file);
      whoseLog = "another file's log, an older copy's, or the live log of a file put back without it";
    }
  }
  if (!aside.empty()) logFound = {};
  Opening opening = openStore(file, *model_, options, logFound);
  if (!aside.empty()) {
    if (opening.store) {
      reportLogAside(file, aside, whoseLog);
      logsSetAside_.push_back(aside.front().to);
    } else {
      putLogBack(file, aside);
    }
  }
  if (!opening.store && isNoStore(*opening.error) && hasContent(logOf(file))) {
    // Read with its log the file is no store. Without the log it may be one: then the log is another file's.
    if (auto aside = setLogAside(file); !aside.empty()) {
      Opening withoutLog = openStore(file, *model_, options, LogStart{});
      if (withoutLog.store) {
        reportLogAside(file, aside, "another file's log");
        logsSetAside_.push_back(aside.front().to);
        opening = std::move(withoutLog);
      } else {
        putLogBack(file, aside);
      }
    }
  }
  if (!opening.store) {
    removeFiles(absentBefore);
    return opening.error;
  }
  store_ = std::move(opening.store);
  removeEarlierRecord(file);
  for (const auto& entity : model_->entities()) {
    lastPrimaryKeys_[entity.index()] =
        std::max(lastPrimaryKeys_[entity.index()], store_->lastPrimaryKey(entity));
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> PersistentStoreCoordinator::storeURL() const {
  if (!store_) return std::nullopt;
  return store_->file();
}

}  // namespace platform::store
