/*
 * Multiplies the rows of a store file through SQLite so that it holds many equal assessments.
 * Database wraps one connection: it runs statements, reads the first column of a query as strings,
 * and parses the first of those as an integer. multiplyRows first reads each table's largest key.
 * Then, in a single transaction, it copies every original row `copies - 1` times with shifted keys
 * and references, and raises each entity's Z_MAX to the new largest key.
 */
#pragma once

// A store of many equal assessments without building each: the rows of one are copied in SQL.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A plain connection to a store file, for the benches' own SQL.
class Database {
 public:
  explicit Database(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &database_) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
  }
  ~Database() { sqlite3_close(database_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void execute(const std::string& sql) {
    if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(database_)) + " in " + sql);
    }
  }
  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(database_));
    }
    std::vector<std::string> values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      // A NULL value comes back as an empty string.
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    return values;
  }
  // A query with no rows makes at() throw, and a NULL result such as MAX over an empty table reads
  // as "", which makes stoll throw.
  std::int64_t integer(const std::string& sql) { return std::stoll(column(sql).at(0)); }
  sqlite3* get() const { return database_; }

 private:
  sqlite3* database_ = nullptr;
};

// Copies every row of the four entity tables `copies - 1` times, with keys and references moved past the
// rows before, so that the store holds that many assessments of the same shape.
inline void multiplyRows(const std::filesystem::path& file, int copies) {
  Database database(file);
  struct Table {
    const char* name;
    const char* entity;
    std::vector<std::pair<std::string, const char*>> references;  // column → referenced table
  };
  const std::vector<Table> tables{{"ZASSESSMENT", "Assessment", {}},
                                  {"ZTARGETNAME", "TargetName", {{"ZTARGETTOASS", "ZASSESSMENT"}}},
                                  {"ZTREATMENT", "Treatment", {{"ZTREATMENTTOASS", "ZASSESSMENT"}}},
                                  {"ZSAMPLE", "Sample", {{"ZSAMPLETOTREATMENT", "ZTREATMENT"}}}};
  // All maxima are read before any insert, so every offset uses the original row counts.
  std::map<std::string, std::int64_t> rows;
  for (const auto& table : tables)
    rows[table.name] = database.integer(std::string("SELECT MAX(Z_PK) FROM ") + table.name);
  database.execute("BEGIN");
  for (const auto& table : tables) {
    const auto columns =
        database.column(std::string("SELECT name FROM pragma_table_info('") + table.name + "')");
    for (int copy = 1; copy < copies; ++copy) {
      std::string names;
      std::string values;
      for (const auto& column : columns) {
        std::string value = column;
        // Copy k moves keys by k times the original maximum: with 4 rows, copy 2 adds 8 and gives
        // keys 9 to 12.
        if (column == "Z_PK") value = "Z_PK + " + std::to_string(copy * rows[table.name]);
        for (const auto& [reference, target] : table.references) {
          // A reference moves by the same multiple of its target table's maximum, so copy k of a
          // row points at copy k of its parent.
          if (column == reference) value = column + " + " + std::to_string(copy * rows[target]);
        }
        names += (names.empty() ? "" : ", ") + column;
        values += (values.empty() ? "" : ", ") + value;
      }
      // Only rows up to the original maximum are selected, so earlier copies are not copied again.
      database.execute(std::string("INSERT INTO ") + table.name + " (" + names + ") SELECT " + values +
                       " FROM " + table.name + " WHERE Z_PK <= " + std::to_string(rows[table.name]));
    }
    // Z_MAX becomes the largest key now in the table: copies times the original maximum.
    database.execute("UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(copies * rows[table.name]) +
                     " WHERE Z_NAME = '" + table.entity + "'");
  }
  database.execute("COMMIT");
}
