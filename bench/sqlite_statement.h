/*
 * Wraps one prepared SQLite statement so the plain-SQLite comparisons can bind its parameters,
 * step it to completion and reuse it, finalizing it when the wrapper is destroyed.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// A prepared insert of the plain-SQLite comparisons: bind, run, bind again.
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* database, const char* sql) {
    if (sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(database));
    }
  }
  ~SqliteStatement() { sqlite3_finalize(statement_); }
  // Copies are deleted because two of them would finalize the same statement.
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* get() const { return statement_; }
  void integer(int parameter, std::int64_t value) { sqlite3_bind_int64(statement_, parameter, value); }
  void real(int parameter, double value) { sqlite3_bind_double(statement_, parameter, value); }
  void text(int parameter, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as std::to_string results
    // may be bound.
    sqlite3_bind_text(statement_, parameter, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void run() {
    // Any result but SQLITE_DONE throws, a returned row included; the reset readies the statement
    // for the next run, and its bindings stay until rebound.
    if (sqlite3_step(statement_) != SQLITE_DONE) throw std::runtime_error("insert failed");
    sqlite3_reset(statement_);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};
