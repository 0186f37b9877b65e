#include "coordinator.h"

#include <system_error>

#include "platform/foundation/file_io.h"
#include "platform/store/sqlite_store.h"

namespace platform::store {
namespace {

bool isDamaged(int sqliteCode) {
  const int primary = sqliteCode & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

platform::Error openError(const std::filesystem::path& file, const sqlite::Failure& failure) {
  const std::string name = file.filename().string();
  auto error =
      isDamaged(failure.code())
          ? errors::make(
                errors::kFileReadCorruptFile,
                "The file \"" + name + "\" couldn't be opened because it isn't in the correct format.")
          : errors::make(errors::kPersistentStoreOpen, "The store \"" + name + "\" couldn't be opened.");
  return errors::withSQLiteCause(std::move(error), failure.code(), failure.what());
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
  // The store holds the person's records: owner-only before anything is written to it (an older store is
  // narrowed). SQLite gives the journal files it makes the database file's permissions.
  createOwnerOnlyFile(file);
  for (const char* suffix : {"", "-wal", "-shm"}) restrictToOwner(file.string() + suffix);
  try {
    store_ = std::make_unique<SQLiteStore>(file, *model_, options);
  } catch (const SQLiteStore::OpenFailure& failure) {
    return failure.error;
  } catch (const sqlite::Failure& failure) {
    return openError(file, failure);
  }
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
