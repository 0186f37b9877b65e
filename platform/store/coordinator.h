#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/store/model.h"
#include "platform/store/store_error.h"

namespace platform::store {

struct StoreOptions {
  bool migrateAutomatically = true;
  bool inferMappingAutomatically = true;
};

class SQLiteStore;

// Connects a model to its store file. One store per coordinator.
class PersistentStoreCoordinator {
 public:
  explicit PersistentStoreCoordinator(std::shared_ptr<const ObjectModel> model);
  ~PersistentStoreCoordinator();
  PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
  PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

  const std::shared_ptr<const ObjectModel>& managedObjectModel() const { return model_; }

  // Opens the SQLite store file, in WAL journal mode (beside it: "<name>-wal", "<name>-shm") with
  // synchronous=NORMAL: commits are safe from crashes, and are synced to disk at checkpoints. A missing
  // file (and its folder) is created with empty tables. A store written with an earlier model gains the
  // model's new entities and attributes (new columns hold the attribute's default, or NULL) when the
  // options allow an inferred migration. Errors (domain "NSCocoaErrorDomain", see store_error.h): a file
  // that is not SQLite or not a store gives 259; a store that needs a migration the options forbid gives
  // 134100 or 134140; a second store gives 134080. Nothing is opened on error, and a store whose open
  // failed is not written.
  //
  // A log beside the file that is not the store's own (another SQLite file's, left where the store was put
  // back or moved in, or a copy of an older log of this store) is set aside as "<name>-wal.damaged-N" (its
  // index as "<name>-shm.damaged-N") and the store opens without it, with a console line that says so. The
  // store records the salts of its log beside it ("<name>-logid", see log_identity.h) whenever they change,
  // and that after a clean close no log is its own; the open applies only the recorded log or its next
  // restart, so the store's own log after a kill at any moment is applied. A store without a record (written
  // before records were kept) falls back to its contents: a log that makes the file no store, read with it,
  // while the file without it is one, is set aside, as is any log beside an empty file. A failed open puts a
  // log it set aside back. Each open starts its log afresh (checkpointed into the file, restarted and
  // recorded), so no copy of an earlier log is ever taken for the current one.
  [[nodiscard]] std::optional<platform::Error> addSQLiteStore(const std::filesystem::path& file,
                                                              StoreOptions options = {});

  bool hasStore() const { return store_ != nullptr; }
  std::optional<std::filesystem::path> storeURL() const;

 private:
  friend class ManagedObjectContext;
  SQLiteStore* store() const { return store_.get(); }
  // A fresh primary key for a new object of the entity: one more than any given out or stored.
  std::int64_t newPrimaryKey(const EntityDescription& entity) { return ++lastPrimaryKeys_[entity.index()]; }
  std::int64_t lastPrimaryKey(const EntityDescription& entity) const {
    return lastPrimaryKeys_[entity.index()];
  }

  std::shared_ptr<const ObjectModel> model_;
  std::unique_ptr<SQLiteStore> store_;
  std::vector<std::int64_t> lastPrimaryKeys_;  // per entity
};

}  // namespace platform::store
