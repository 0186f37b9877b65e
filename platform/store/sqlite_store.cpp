#include "sqlite_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "platform/foundation/text.h"
#include "platform/store/log_guard.h"
#include "platform/store/store_error.h"
#include "platform/store/store_layout.h"
#include "platform/store/text_folding.h"

namespace platform::store {

namespace {

using layout::columnName;
using layout::tableName;

const char* columnType(AttributeType type) {
  switch (type) {
    case AttributeType::kString:
      return "VARCHAR";
    case AttributeType::kDouble:
      return "FLOAT";
    case AttributeType::kDate:
      return "TIMESTAMP";
    case AttributeType::kBinary:
      return "BLOB";
    default:
      return "INTEGER";
  }
}

std::vector<const RelationshipDescription*> toOneRelationships(const EntityDescription& entity) {
  std::vector<const RelationshipDescription*> toOnes;
  for (const auto& relationship : entity.relationships()) {
    if (!relationship.toMany) toOnes.push_back(&relationship);
  }
  return toOnes;
}

// The table in which earlier builds kept the file each log began on.
constexpr const char* kEarlierLogTable = "Z_LOGSTART";

std::string indexName(const EntityDescription& entity, const RelationshipDescription& relationship) {
  return tableName(entity) + "_" + columnName(relationship) + "_INDEX";
}

std::string newUUID() {
  std::random_device device;
  std::uniform_int_distribution<int> nibble(0, 15);
  std::string uuid;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
    int value = nibble(device);
    if (i == 12) value = 4;                // version 4: random
    if (i == 16) value = 8 | (value & 3);  // the RFC 4122 variant
    uuid += "0123456789ABCDEF"[value];
  }
  return uuid;
}

// Every column the context reads, in the order RowReader reads them.
std::vector<std::string> rowColumns(const EntityDescription& entity) {
  std::vector<std::string> columns;
  for (const auto& attribute : entity.attributes()) columns.push_back(columnName(attribute));
  for (const auto* relationship : toOneRelationships(entity)) columns.push_back(columnName(*relationship));
  return columns;
}

// contains[c] for SQL: Z_CONTAINS_CI(text, needle). The folded needle is kept for the following rows.
void containsFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto textOf = [](sqlite3_value* value) {
    const auto* characters = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string_view(characters, static_cast<std::size_t>(sqlite3_value_bytes(value)));
  };
  auto* needle = static_cast<std::u16string*>(sqlite3_get_auxdata(context, 1));
  std::unique_ptr<std::u16string> folded;
  if (!needle) {
    folded = std::make_unique<std::u16string>(foldCase(textOf(arguments[1])));
    needle = folded.get();
  }
  sqlite3_result_int(context, containsFolded(textOf(arguments[0]), *needle) ? 1 : 0);
  if (folded)
    sqlite3_set_auxdata(context, 1, folded.release(),
                        [](void* p) { delete static_cast<std::u16string*>(p); });
}

}  // namespace

// What an existing store file holds: tables with their columns, and the entities Z_PRIMARYKEY numbers.
struct SQLiteStore::Layout {
  std::map<std::string, std::set<std::string>> columnsByTable;  // upper case
  std::map<std::string, std::int64_t> entityNumbers;            // by entity name

  bool hasTable(const std::string& table) const { return columnsByTable.contains(table); }
  bool hasColumn(const std::string& table, const std::string& column) const {
    auto it = columnsByTable.find(table);
    return it != columnsByTable.end() && it->second.contains(column);
  }
  std::int64_t nextEntityNumber() const {
    std::int64_t largest = 0;
    for (const auto& [name, number] : entityNumbers) largest = std::max(largest, number);
    return largest + 1;
  }
};

namespace {

SQLiteStore::Layout readLayout(sqlite::Database& database) {
  SQLiteStore::Layout found;
  {
    // One statement for every table's columns: a statement per table costs the open more than its reads.
    auto statement = database.prepare(
        "SELECT m.name, c.name FROM sqlite_master AS m, pragma_table_info(m.name) AS c WHERE m.type = 'table'");
    while (statement->step())
      found.columnsByTable[layout::upperCase(statement->text(0))].insert(layout::upperCase(statement->text(1)));
  }
  if (found.hasTable("Z_PRIMARYKEY")) {
    auto statement = database.prepare("SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY");
    while (statement->step()) found.entityNumbers[statement->text(1)] = statement->integer(0);
  }
  return found;
}

// Whether the layout lacks anything of the model: a table, a column, or an entity number.
bool needsMigration(const ObjectModel& model, const SQLiteStore::Layout& layout) {
  for (const auto& entity : model.entities()) {
    const std::string table = tableName(entity);
    if (!layout.hasTable(table) || !layout.entityNumbers.contains(entity.name())) return true;
    for (const auto& column : rowColumns(entity)) {
      if (!layout.hasColumn(table, column)) return true;
    }
  }
  return false;
}

void createIndexes(sqlite::Database& database, const EntityDescription& entity) {
  for (const auto* relationship : toOneRelationships(entity)) {
    database.execute("CREATE INDEX IF NOT EXISTS " + indexName(entity, *relationship) + " ON " +
                     tableName(entity) + " (" + columnName(*relationship) + ")");
  }
}

void addEntityNumber(sqlite::Database& database, const EntityDescription& entity, std::int64_t number) {
  auto statement =
      database.prepare("INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, 0, 0)");
  statement->bindInteger(1, number);
  statement->bindText(2, entity.name());
  statement->step();
}

void createEntityTable(sqlite::Database& database, const EntityDescription& entity) {
  std::vector<std::string> columns{"Z_PK INTEGER PRIMARY KEY", "Z_ENT INTEGER", "Z_OPT INTEGER"};
  for (const auto& attribute : entity.attributes()) {
    columns.push_back(columnName(attribute) + " " + columnType(attribute.type));
  }
  for (const auto* relationship : toOneRelationships(entity))
    columns.push_back(columnName(*relationship) + " INTEGER");
  database.execute("CREATE TABLE " + tableName(entity) + " (" + joined(columns, ", ") + ")");
  createIndexes(database, entity);
}

void addAttributeColumn(sqlite::Database& database, const EntityDescription& entity,
                        const AttributeDescription& attribute) {
  const std::string table = tableName(entity);
  database.execute("ALTER TABLE " + table + " ADD COLUMN " + columnName(attribute) + " " +
                   columnType(attribute.type));
  if (std::holds_alternative<std::monostate>(attribute.defaultValue)) return;
  auto statement = database.prepare("UPDATE " + table + " SET " + columnName(attribute) + " = ?");
  statement->bind(1, attribute.defaultValue);
  statement->step();
}

}  // namespace

StoredRow RowReader::read() const {
  StoredRow row;
  row.primaryKey = statement_.integer(0);
  row.version = statement_.integer(1);
  int column = 2;
  row.values.reserve(entity_.attributes().size());
  for (const auto& attribute : entity_.attributes())
    row.values.push_back(statement_.value(column++, attribute.type));
  row.relatedKeys.assign(entity_.relationships().size(), 0);
  for (const auto& relationship : entity_.relationships()) {
    if (!relationship.toMany) row.relatedKeys[relationship.index] = statement_.integer(column++);
  }
  return row;
}

std::int64_t RowReader::relatedKey(const RelationshipDescription& toOne) const {
  // The to-one columns follow the attributes, in the order of the entity's relationships.
  int column = 2 + static_cast<int>(entity_.attributes().size());
  for (const auto& relationship : entity_.relationships()) {
    if (&relationship == &toOne && !relationship.toMany) return statement_.integer(column);
    if (!relationship.toMany) ++column;
  }
  throw std::logic_error("\"" + toOne.name + "\" is no to-one relationship of " + entity_.name());
}

SQLiteStore::SQLiteStore(const std::filesystem::path& file, const ObjectModel& model, StoreOptions options,
                         const LogStart& logFound)
    : file_(file), database_(file, sqlite::Access::kReadWrite, guardedVfsName()) {
  sqlite3_wal_hook(database_.handle(), &SQLiteStore::onCommit, this);
  const Layout layout = readLayout(database_);  // the first read: fails on a file that is not SQLite
  if (!layout.columnsByTable.empty() &&
      (!layout.hasTable("Z_PRIMARYKEY") || !layout.hasTable("Z_METADATA"))) {
    throw OpenFailure{errors::make(errors::kFileReadCorruptFile,
                                   "The file \"" + file.filename().string() + "\" is not an object store.")};
  }
  if (!layout.columnsByTable.empty()) refuseForbiddenMigration(model, layout, options);
  if (database_.firstText("PRAGMA journal_mode") != "wal") database_.execute("PRAGMA journal_mode = WAL");
  foundNoLog_ = !logFound.hasCommit;
  if (logFound.hasCommit) logSalts_ = logFound.salts;
  earlierLogTable_ = layout.hasTable(kEarlierLogTable);
  if (layout.columnsByTable.empty()) {
    createTables(model);
  } else if (needsMigration(model, layout)) {
    migrate(model, layout);
  }
  // In WAL mode this syncs at checkpoints instead of at every commit: the application saves after every plot,
  // and a crash still loses nothing; only a power loss may take back the last few commits.
  database_.execute("PRAGMA synchronous = NORMAL");
  readPrimaryKeys(model);
  prepareTables(model);
  registerFunctions();
  // The log was judged the store's own before SQLite was given it: the close takes it into the file.
  database_.setCheckpointOnClose(true);
  // A log found (the last session's, killed) goes into the file now, and the next commit begins a log of
  // this session's own.
  if (logFound.hasCommit) checkpoint();
}

// The close seals the log before SQLite's own checkpoint takes it into the file.
SQLiteStore::~SQLiteStore() {
  if (logHoldsFrames()) seal();
}

void SQLiteStore::write(const std::function<void()>& changes, Statements statements) {
  if (statements == Statements::kOne && !logBeginsWithNextCommit()) {
    // SQLite waits for the write lock within the busy timeout, as for BEGIN IMMEDIATE, and begins afresh
    // when another connection committed while it did.
    changes();
    afterCommit(false);
  } else {
    commit(changes);
  }
  checkpointIfDue();
}

void SQLiteStore::commit(const std::function<void()>& changes) {
  bool stamped = false;
  sqlite::inTransaction(database_, [&] {
    // Decided under the write lock: no checkpoint of another connection can empty the log until the commit.
    stamped = logBeginsWithNextCommit();
    if (stamped) stamp();
    changes();
  });
  afterCommit(stamped);
}

bool SQLiteStore::logBeginsWithNextCommit() {
  // A checkpoint that emptied the log (the store's own, or another connection's) leaves it truncated.
  return foundNoLog_ || stampDue_ || !logHoldsFrames();
}

bool SQLiteStore::logHoldsFrames() {
  sqlite3_file* log = nullptr;
  sqlite3_int64 size = 0;
  return sqlite3_file_control(database_.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
         log && log->pMethods && log->pMethods->xFileSize(log, &size) == SQLITE_OK && size > 0;
}

void SQLiteStore::seal() {
  try {
    commit([&] {
      database_.execute("PRAGMA user_version = " + std::to_string(static_cast<std::int32_t>(newGeneration())));
    });
  } catch (const sqlite::Failure&) {
    // A full disk: the log goes into the file unsealed. Only an older copy of this very log, put back later,
    // could then be taken for the file's own.
  }
}

void SQLiteStore::stamp() {
  const auto generation =
      static_cast<std::uint32_t>(std::stoll(database_.firstText("PRAGMA user_version").value_or("0")));
  database_.execute("PRAGMA application_id = " + std::to_string(static_cast<std::int32_t>(generation)) +
                    "; PRAGMA user_version = " + std::to_string(static_cast<std::int32_t>(newGeneration())));
  if (earlierLogTable_) {
    database_.execute(std::string("DROP TABLE ") + kEarlierLogTable);
    earlierLogTable_ = false;
  }
}

std::optional<LogSalts> SQLiteStore::currentLogSalts() {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(database_.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
      !log || !log->pMethods)
    return std::nullopt;
  std::array<unsigned char, 32> header{};
  if (log->pMethods->xRead(log, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK)
    return std::nullopt;
  return saltsOfLogHeader(header);
}

void SQLiteStore::afterCommit(bool stamped) {
  foundNoLog_ = false;
  const auto salts = currentLogSalts();
  if (stamped) {
    stampDue_ = false;
  } else if (salts && logSalts_ && salts != logSalts_) {
    // The log began again in a commit that did not stamp it: it is stamped now, in a commit of its own.
    stampDue_ = true;
    try {
      commit([] {});
    } catch (const sqlite::Failure&) {
      // The next save stamps it.
    }
    return;
  }
  if (salts) logSalts_ = salts;
}

// SQLite calls this after every commit, inside the commit; it takes the place of SQLite's own automatic
// checkpoint (every 1000 pages, ~4 MB, after which the log is written from its start again: a nearly full
// disk holds as long as the log needs no more room than it has). The checkpoint itself runs once the commit
// is done (checkpointIfDue).
int SQLiteStore::onCommit(void* store, sqlite3*, const char*, int frames) {
  if (frames >= kCheckpointFrames) static_cast<SQLiteStore*>(store)->checkpointDue_ = true;
  return SQLITE_OK;
}

// The store's own checkpoint empties the log (truncates it) so that the next commit begins it with the stamp.
// It does not wait for another program's readers: a log they still read is checkpointed as far as it can be
// and tried again after the next commit.
void SQLiteStore::checkpointIfDue() {
  if (!checkpointDue_) return;
  checkpointDue_ = false;
  checkpoint();
}

void SQLiteStore::checkpoint() {
  seal();
  const LogRestartAllowed restart(database_.handle());
  database_.setBusyTimeout(0);
  sqlite3_wal_checkpoint_v2(database_.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  database_.setBusyTimeout(sqlite::Database::kBusyTimeoutMilliseconds);
}

void SQLiteStore::refuseForbiddenMigration(const ObjectModel& model, const Layout& layout,
                                           StoreOptions options) {
  if (needsMigration(model, layout)) {
    if (!options.migrateAutomatically) {
      throw OpenFailure{
          errors::make(errors::kIncompatibleVersionHash,
                       "The model used to open the store is incompatible with the one used to create "
                       "the store.")};
    }
    if (!options.inferMappingAutomatically) {
      throw OpenFailure{
          errors::make(errors::kMigrationMissingMappingModel, "Can't find mapping model for migration.")};
    }
  }
}

void SQLiteStore::createTables(const ObjectModel& model) {
  commit([&] {
    database_.execute(
        "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX "
        "INTEGER)");
    database_.execute(
        "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)");
    for (const auto& entity : model.entities()) {
      createEntityTable(database_, entity);
      addEntityNumber(database_, entity, static_cast<std::int64_t>(entity.index()) + 1);
    }
    writeMetadata(model, newUUID());
  });
}

// An inferred mapping: what the model adds is added; what it no longer has stays in the file untouched.
void SQLiteStore::migrate(const ObjectModel& model, const Layout& layout) {
  commit([&] {
    std::int64_t nextNumber = layout.nextEntityNumber();
    for (const auto& entity : model.entities()) {
      const std::string table = tableName(entity);
      if (!layout.hasTable(table)) {
        createEntityTable(database_, entity);
      } else {
        for (const auto& attribute : entity.attributes()) {
          if (!layout.hasColumn(table, columnName(attribute)))
            addAttributeColumn(database_, entity, attribute);
        }
        for (const auto* relationship : toOneRelationships(entity)) {
          if (layout.hasColumn(table, columnName(*relationship))) continue;
          database_.execute("ALTER TABLE " + table + " ADD COLUMN " + columnName(*relationship) + " INTEGER");
        }
        createIndexes(database_, entity);
      }
      if (!layout.entityNumbers.contains(entity.name())) addEntityNumber(database_, entity, nextNumber++);
    }
    writeMetadata(model, database_.firstText("SELECT Z_UUID FROM Z_METADATA").value_or(newUUID()));
  });
}

// Z_PLIST holds JSON text naming the model the store was last written with.
void SQLiteStore::writeMetadata(const ObjectModel& model, const std::string& uuid) {
  nlohmann::json entities = nlohmann::json::array();
  for (const auto& entity : model.entities()) entities.push_back(entity.name());
  const nlohmann::json plist{{"NSStoreType", "SQLite"},
                             {"NSStoreUUID", uuid},
                             {"NSStoreModelName", model.name()},
                             {"NSStoreModelVersion", model.version()},
                             {"NSStoreModelEntities", entities}};
  const std::string text = plist.dump();
  database_.execute("DELETE FROM Z_METADATA");
  auto statement = database_.prepare("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)");
  statement->bindText(1, uuid);
  const AttributeValue bytes = std::vector<std::uint8_t>(text.begin(), text.end());
  statement->bind(2, bytes);
  statement->step();
}

void SQLiteStore::readPrimaryKeys(const ObjectModel& model) {
  tables_.resize(model.entities().size());
  auto statement = database_.prepare("SELECT Z_ENT, Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = ?");
  std::vector<std::string> largestKeys;
  for (const auto& entity : model.entities()) {
    auto& table = tables_[entity.index()];
    table.name = tableName(entity);
    statement->bindText(1, entity.name());
    if (statement->step()) {
      table.entityNumber = statement->integer(0);
      table.lastPrimaryKey = statement->integer(1);
    }
    statement->reset();
    largestKeys.push_back("(SELECT MAX(Z_PK) FROM " + table.name + ")");
  }
  // A row written by someone who did not raise Z_MAX must not have its key given out again. One statement
  // for all tables: one per table costs the open its preparing.
  auto largest = database_.prepare("SELECT " + joined(largestKeys, ", "));
  if (!largest->step()) return;
  for (const auto& entity : model.entities()) {
    const int column = static_cast<int>(entity.index());
    auto& table = tables_[entity.index()];
    if (!largest->isNull(column))
      table.lastPrimaryKey = std::max<std::int64_t>(table.lastPrimaryKey, largest->integer(column));
  }
}

void SQLiteStore::prepareTables(const ObjectModel& model) {
  const auto parameterLimit =
      static_cast<std::size_t>(sqlite3_limit(database_.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  for (const auto& entity : model.entities()) {
    auto& table = tables_[entity.index()];
    const auto columns = rowColumns(entity);
    table.selectSQL =
        "SELECT Z_PK, Z_OPT" + (columns.empty() ? "" : ", " + joined(columns, ", ")) + " FROM " + table.name;
    table.joinedSelectSQL = "SELECT m.Z_PK, m.Z_OPT";
    for (const auto& column : columns) table.joinedSelectSQL += ", m." + column;

    std::vector<std::string> insertColumns{"Z_PK", "Z_ENT", "Z_OPT"};
    insertColumns.insert(insertColumns.end(), columns.begin(), columns.end());
    const std::string rowMarks =
        "(" + joined(std::vector<std::string>(insertColumns.size(), "?"), ", ") + ")";
    const std::string insertInto =
        "INSERT INTO " + table.name + " (" + joined(insertColumns, ", ") + ") VALUES ";
    table.insertSQL = insertInto + rowMarks;
    table.rowsPerInsert =
        std::max<std::size_t>(1, std::min(kRowsPerInsert, parameterLimit / insertColumns.size()));
    table.insertRowsSQL = insertInto + joined(std::vector<std::string>(table.rowsPerInsert, rowMarks), ", ");

    std::vector<std::string> assignments{"Z_OPT = ?"};
    for (const auto& attribute : entity.attributes()) assignments.push_back(columnName(attribute) + " = ?");
    table.updateAttributesSQL =
        "UPDATE " + table.name + " SET " + joined(assignments, ", ") + " WHERE Z_PK = ?";
    for (const auto* relationship : toOneRelationships(entity))
      assignments.push_back(columnName(*relationship) + " = ?");
    table.updateSQL = "UPDATE " + table.name + " SET " + joined(assignments, ", ") + " WHERE Z_PK = ?";
    table.deleteSQL = "DELETE FROM " + table.name + " WHERE Z_PK = ?";
  }
}

void SQLiteStore::registerFunctions() {
  const int code = sqlite3_create_function_v2(database_.handle(), layout::kContainsFunction, 2,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, containsFunction,
                                              nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) throw sqlite::Failure(code, sqlite3_errmsg(database_.handle()));
}

void SQLiteStore::select(const EntityDescription& entity, const Predicate* predicate,
                         const std::function<void(const RowReader&)>& onRow) {
  std::vector<AttributeValue> parameters;
  std::string sql = tables_[entity.index()].selectSQL;
  if (predicate) sql += " WHERE " + predicate->sql(entity, parameters);
  auto statement = database_.prepare(sql);
  for (std::size_t i = 0; i < parameters.size(); ++i) statement->bind(static_cast<int>(i) + 1, parameters[i]);
  const RowReader reader(*statement, entity);
  while (statement->step()) onRow(reader);
}

void SQLiteStore::selectMembersOfMembers(const EntityDescription& entity,
                                         const RelationshipDescription& toOwner,
                                         const RelationshipDescription& ownerToOwner,
                                         std::int64_t ownerOwnerKey,
                                         const std::function<void(const RowReader&)>& onRow) {
  const auto& members = tables_[entity.index()];
  const auto& owners = tables_[toOwner.destination->index()];
  auto statement = database_.prepare(members.joinedSelectSQL + " FROM " + members.name + " AS m JOIN " +
                                     owners.name + " AS o ON m." + columnName(toOwner) +
                                     " = o.Z_PK WHERE o." + columnName(ownerToOwner) + " = ?");
  statement->bindInteger(1, ownerOwnerKey);
  const RowReader reader(*statement, entity);
  while (statement->step()) onRow(reader);
}

bool SQLiteStore::selectByKey(const EntityDescription& entity, std::int64_t primaryKey,
                              const std::function<void(const RowReader&)>& onRow) {
  auto statement = database_.prepare(tables_[entity.index()].selectSQL + " WHERE Z_PK = ?");
  statement->bindInteger(1, primaryKey);
  if (!statement->step()) return false;
  onRow(RowReader(*statement, entity));
  return true;
}

std::int64_t SQLiteStore::count(const EntityDescription& entity, const Predicate* predicate) {
  std::vector<AttributeValue> parameters;
  std::string sql = "SELECT COUNT(*) FROM " + tables_[entity.index()].name;
  if (predicate) sql += " WHERE " + predicate->sql(entity, parameters);
  auto statement = database_.prepare(sql);
  for (std::size_t i = 0; i < parameters.size(); ++i) statement->bind(static_cast<int>(i) + 1, parameters[i]);
  statement->step();
  return statement->integer(0);
}

int SQLiteStore::bindRow(sqlite::Statement& statement, int first, const EntityDescription& entity,
                         const RowValues& row) {
  int parameter = first;
  for (const auto& value : row.values) statement.bind(parameter++, value);
  for (const auto& relationship : entity.relationships()) {
    if (relationship.toMany) continue;
    const std::int64_t key = row.relatedKeys[relationship.index];
    if (key == 0) {
      statement.bindNull(parameter++);
    } else {
      statement.bindInteger(parameter++, key);
    }
  }
  return parameter;
}

sqlite::Statement& SQLiteStore::preparedOnce(std::unique_ptr<sqlite::Statement>& slot,
                                             const std::string& sql) {
  if (!slot) slot = std::make_unique<sqlite::Statement>(database_.handle(), sql);
  return *slot;
}

int SQLiteStore::bindInsertedRow(sqlite::Statement& statement, int first, const EntityDescription& entity,
                                 const RowValues& row) {
  statement.bindInteger(first, row.primaryKey);
  statement.bindInteger(first + 1, tables_[entity.index()].entityNumber);
  statement.bindInteger(first + 2, row.version);
  return bindRow(statement, first + 3, entity, row);
}

void SQLiteStore::insert(const EntityDescription& entity, std::span<const RowValues> rows) {
  auto& table = tables_[entity.index()];
  while (rows.size() >= table.rowsPerInsert && table.rowsPerInsert > 1) {
    auto& statement = preparedOnce(table.insertRowsStatement, table.insertRowsSQL);
    const sqlite::ResetOnExit reset(statement);
    int parameter = 1;
    for (const auto& row : rows.first(table.rowsPerInsert))
      parameter = bindInsertedRow(statement, parameter, entity, row);
    statement.step();
    rows = rows.subspan(table.rowsPerInsert);
  }
  for (const auto& row : rows) {
    auto& statement = preparedOnce(table.insertStatement, table.insertSQL);
    const sqlite::ResetOnExit reset(statement);
    bindInsertedRow(statement, 1, entity, row);
    statement.step();
  }
}

void SQLiteStore::update(const EntityDescription& entity, const RowValues& row, bool relatedKeysChanged) {
  auto& table = tables_[entity.index()];
  auto& statement = relatedKeysChanged
                        ? preparedOnce(table.updateStatement, table.updateSQL)
                        : preparedOnce(table.updateAttributesStatement, table.updateAttributesSQL);
  const sqlite::ResetOnExit reset(statement);
  statement.bindInteger(1, row.version);
  int parameter = 2;
  if (relatedKeysChanged) {
    parameter = bindRow(statement, parameter, entity, row);
  } else {
    for (const auto& value : row.values) statement.bind(parameter++, value);
  }
  statement.bindInteger(parameter, row.primaryKey);
  statement.step();
}

void SQLiteStore::remove(const EntityDescription& entity, std::int64_t primaryKey) {
  auto& table = tables_[entity.index()];
  auto& statement = preparedOnce(table.deleteStatement, table.deleteSQL);
  const sqlite::ResetOnExit reset(statement);
  statement.bindInteger(1, primaryKey);
  statement.step();
}

void SQLiteStore::setLastPrimaryKey(const EntityDescription& entity, std::int64_t primaryKey) {
  auto statement = database_.prepare("UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_ENT = ?");
  statement->bindInteger(1, primaryKey);
  statement->bindInteger(2, tables_[entity.index()].entityNumber);
  statement->step();
}

}  // namespace platform::store
