#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/store/model.h"
#include "platform/store/store_error.h"
#include "platform/store/store_options.h"

namespace platform::store {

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
  // A log beside the file that does not belong to it (another SQLite file's, left where the store was put
  // back or moved in; a copy of an older log of this store; the store's current log beside an older copy of
  // the file put back alone) is set aside as "<name>-wal.damaged-N" (its index as "<name>-shm.damaged-N")
  // and the store opens without it, with one console line that says so; logsSetAside() names it. Which log
  // belongs to the file is told by the two files themselves, read before SQLite is given them: the first
  // commit of every log the store begins stamps the file's header with a new generation and the one it
  // continues (see log_stamp.h for the rules). So the store's own log after a kill at any moment is applied,
  // and so is a backup of the store put back with its log; a log the store never stamped beside a file it
  // never stamped (an earlier build's, another program's or the original devices') is applied as plain
  // SQLite applies it. A file that is no store read with its log, but is one without it, opens without the
  // log, which is set aside; so is any log beside an empty file. A failed open puts a log it set aside back.
  [[nodiscard]] std::optional<platform::Error> addSQLiteStore(const std::filesystem::path& file,
                                                              StoreOptions options = {});

  bool hasStore() const { return store_ != nullptr; }
  // The logs the open set aside, as they are now named.
  const std::vector<std::filesystem::path>& logsSetAside() const { return logsSetAside_; }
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
  std::vector<std::filesystem::path> logsSetAside_;
};

}  // namespace platform::store
