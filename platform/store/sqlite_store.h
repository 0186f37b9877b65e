#pragma once

// The store file: its tables in the phone platform's layout, creation and inferred migration, and the row
// reads and writes a context needs. Used inside the store only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/store/log_stamp.h"
#include "platform/store/model.h"
#include "platform/store/predicate.h"
#include "platform/store/store_options.h"
#include "platform/store/sqlite_database.h"

namespace platform::store {

// One row as the context takes it over.
struct StoredRow {
  std::int64_t primaryKey = 0;
  std::int64_t version = 0;
  std::vector<AttributeValue> values;  // per attribute
  RelatedKeys relatedKeys;
};

// A row of a query, read only as far as asked.
class RowReader {
 public:
  RowReader(const sqlite::Statement& statement, const EntityDescription& entity)
      : statement_(statement), entity_(entity) {}
  std::int64_t primaryKey() const { return statement_.integer(0); }
  // The key the row's to-one relationship points at, 0 for none.
  std::int64_t relatedKey(const RelationshipDescription& toOne) const;
  StoredRow read() const;

 private:
  const sqlite::Statement& statement_;
  const EntityDescription& entity_;
};

// The values one saved object is written with.
struct RowValues {
  std::int64_t primaryKey;
  std::int64_t version;
  const std::vector<AttributeValue>& values;
  const RelatedKeys& relatedKeys;
};

class SQLiteStore {
 public:
  // Opens, creates or migrates the store; throws OpenFailure, or sqlite::Failure when SQLite fails. `logFound`
  // is the log beside the file as the open read it before SQLite did, judged the store's own.
  SQLiteStore(const std::filesystem::path& file, const ObjectModel& model, StoreOptions options,
              const LogStart& logFound);
  ~SQLiteStore();
  SQLiteStore(const SQLiteStore&) = delete;
  SQLiteStore& operator=(const SQLiteStore&) = delete;

  struct OpenFailure {
    platform::Error error;
  };
  struct Layout;

  const std::filesystem::path& file() const { return file_; }
  // The largest primary key the store had handed out for the entity when it was opened.
  std::int64_t lastPrimaryKey(const EntityDescription& entity) const {
    return tables_[entity.index()].lastPrimaryKey;
  }

  // Reading; throws sqlite::Failure.
  void select(const EntityDescription& entity, const Predicate* predicate,
              const std::function<void(const RowReader&)>& onRow);
  // The rows of `entity` whose owner along `toOwner` is itself owned, along the owner's `ownerToOwner`, by
  // the row `ownerOwnerKey` (the samples of an assessment's plots): one query joining them to their owners.
  void selectMembersOfMembers(const EntityDescription& entity, const RelationshipDescription& toOwner,
                              const RelationshipDescription& ownerToOwner, std::int64_t ownerOwnerKey,
                              const std::function<void(const RowReader&)>& onRow);
  bool selectByKey(const EntityDescription& entity, std::int64_t primaryKey,
                   const std::function<void(const RowReader&)>& onRow);
  std::int64_t count(const EntityDescription& entity, const Predicate* predicate);

  // How many statements a write runs.
  enum class Statements { kMany, kOne };
  // Writing: the function runs in one transaction, rolled back when it throws (sqlite::Failure). A write of
  // one statement is that statement's own transaction: a transaction begun and committed around it costs a
  // key press (one value saved) about a sixth of its time.
  void write(const std::function<void()>& changes, Statements statements = Statements::kMany);
  // Inserts the rows in their order, many to a statement: one statement per row costs a large save about as
  // much again in SQLite's work of starting and ending each statement as in writing the rows.
  void insert(const EntityDescription& entity, std::span<const RowValues> rows);
  // Writes the row's version and attributes, and its relationship columns only when `relatedKeysChanged`:
  // rewriting an unchanged indexed column would rewrite its index entry as well.
  void update(const EntityDescription& entity, const RowValues& row, bool relatedKeysChanged = true);
  void remove(const EntityDescription& entity, std::int64_t primaryKey);
  void setLastPrimaryKey(const EntityDescription& entity, std::int64_t primaryKey);

 private:
  // Rows per insert statement, fewer where the columns would pass SQLite's limit of bound parameters. Past a
  // few dozen rows a statement saves little more, and every table keeps one such statement prepared.
  static constexpr std::size_t kRowsPerInsert = 64;
  struct Table {
    std::string name;
    std::int64_t entityNumber = 0;
    std::int64_t lastPrimaryKey = 0;
    std::string selectSQL;        // every column the context reads, without a condition
    std::string joinedSelectSQL;  // the same columns of the table named "m", without a FROM clause
    std::string insertSQL;
    std::string insertRowsSQL;  // rowsPerInsert rows at once
    std::size_t rowsPerInsert = 1;
    std::string updateSQL;
    std::string updateAttributesSQL;
    std::string deleteSQL;
    // The writing statements, prepared on first use and kept: a large save runs one of them per row, and
    // finding it in the connection's cache by its text each time costs more than binding the row.
    std::unique_ptr<sqlite::Statement> insertStatement;
    std::unique_ptr<sqlite::Statement> insertRowsStatement;
    std::unique_ptr<sqlite::Statement> updateStatement;
    std::unique_ptr<sqlite::Statement> updateAttributesStatement;
    std::unique_ptr<sqlite::Statement> deleteStatement;
  };

  sqlite::Statement& preparedOnce(std::unique_ptr<sqlite::Statement>& slot, const std::string& sql);

  // Throws OpenFailure, before anything is written, when the store needs a migration the options forbid.
  void refuseForbiddenMigration(const ObjectModel& model, const Layout& layout, StoreOptions options);
  void createTables(const ObjectModel& model);
  void migrate(const ObjectModel& model, const Layout& layout);
  void writeMetadata(const ObjectModel& model, const std::string& uuid);
  void readPrimaryKeys(const ObjectModel& model);
  void prepareTables(const ObjectModel& model);
  void registerFunctions();
  // Runs the changes in one transaction, which stamps the file first when it is the first of a log.
  void commit(const std::function<void()>& changes);
  // Whether the next commit begins the log (writes its first frame).
  bool logBeginsWithNextCommit();
  // Inside the first transaction of a log: the file gets a new generation and keeps the one it had.
  void stamp();
  // Before the log goes into the file: a commit that gives the file a new generation.
  void seal();
  bool logHoldsFrames();
  // After a commit: a log that began again without the stamp (a commit that was not the store's to choose)
  // is stamped at once.
  void afterCommit(bool stamped);
  // The log's salts, read through SQLite's own handle of the log.
  std::optional<LogSalts> currentLogSalts();
  static int onCommit(void* store, sqlite3* database, const char* name, int frames);
  // Checkpoints the log when a commit made it long enough.
  void checkpointIfDue();
  // Seals the log and takes it into the file, emptying it when no other connection still reads it.
  void checkpoint();
  // Binds the attribute and to-one columns from parameter `first` on; returns the next parameter.
  int bindRow(sqlite::Statement& statement, int first, const EntityDescription& entity, const RowValues& row);
  // Binds every column of an inserted row from parameter `first` on; returns the next parameter.
  int bindInsertedRow(sqlite::Statement& statement, int first, const EntityDescription& entity,
                      const RowValues& row);

  std::filesystem::path file_;
  sqlite::Database database_;
  std::vector<Table> tables_;  // per entity; its statements go before the connection closes
  // The log is checkpointed once it holds this many frames (~4 MB), as SQLite's own automatic checkpoint
  // would.
  static constexpr int kCheckpointFrames = 1000;
  bool checkpointDue_ = false;
  // Until the first commit of the session: the log found holds no commit, so that commit begins it.
  bool foundNoLog_ = true;
  // A commit began the log again without the stamp: the next one stamps it.
  bool stampDue_ = false;
  std::optional<LogSalts> logSalts_;  // of the log as the last commit left it
  bool earlierLogTable_ = false;      // the store holds the table earlier builds kept; the next stamp drops it
};

}  // namespace platform::store
