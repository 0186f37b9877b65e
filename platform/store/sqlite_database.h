#pragma once

// A thin RAII layer over the SQLite C API, used inside the store only.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/attribute_value.h"

namespace platform::store::sqlite {

// A failed SQLite call: its result code and SQLite's message.
class Failure : public std::runtime_error {
 public:
  Failure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* database, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1. The value's text or bytes are not copied: they must live until the statement is
  // reset (hence no binding of temporaries).
  void bind(int parameter, const AttributeValue& value);
  void bind(int parameter, AttributeValue&& value) = delete;
  // Copies the text.
  void bindText(int parameter, std::string_view text);
  void bindInteger(int parameter, std::int64_t value);
  void bindNull(int parameter);

  // True while there is a row to read; false when done. Throws Failure.
  bool step();
  void reset();

  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  // The column read as an attribute of `type` holds it (NULL is absent).
  AttributeValue value(int column, AttributeType type) const;

 private:
  sqlite3* database_;
  sqlite3_stmt* statement_ = nullptr;
};

class Database;

// Resets a statement its owner keeps prepared (one run row after row) when the scope ends, however it ends.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& statement) : statement_(statement) {}
  ~ResetOnExit() { statement_.reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& statement_;
};

// A statement from the cache, reset when the lease ends. Should the cached statement already be in use (a
// query run while another one's rows are read), the lease holds a fresh statement of its own instead.
class StatementLease {
 public:
  StatementLease(const StatementLease&) = delete;
  StatementLease& operator=(const StatementLease&) = delete;
  ~StatementLease();
  Statement* operator->() const { return statement_; }
  Statement& operator*() const { return *statement_; }

 private:
  friend class Database;
  StatementLease(Statement* cached, bool* busy);
  explicit StatementLease(std::unique_ptr<Statement> own);
  std::unique_ptr<Statement> own_;
  Statement* statement_;
  bool* busy_ = nullptr;
};

enum class Access { kReadWrite, kReadOnly };

class Database {
 public:
  // Opens the file; for writing, a missing file is created. SQLite reads lazily, so a damaged file shows on
  // the first query. The connection is for one thread at a time: SQLite does not lock it.
  // Closing does not write the log into the file until setCheckpointOnClose(true): a log that is not the
  // file's own would otherwise be written over it by a connection that only looked.
  // `vfs` names the VFS SQLite opens the file with (nullptr: its default one).
  explicit Database(const std::filesystem::path& file, Access access = Access::kReadWrite,
                    const char* vfs = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return database_; }

  // Whether closing the connection writes the log into the file (and removes the log), as SQLite does by
  // default.
  void setCheckpointOnClose(bool checkpoint);

  // How long a statement waits for another connection's lock before it fails (SQLITE_BUSY).
  static constexpr int kBusyTimeoutMilliseconds = 2000;
  void setBusyTimeout(int milliseconds);

  // Runs statements without parameters (schema changes, pragmas).
  void execute(const std::string& sql);
  StatementLease prepare(const std::string& sql);
  // The first column of the first row of a query without parameters, or null when there is no row.
  std::optional<std::string> firstText(const std::string& sql);

 private:
  struct CachedStatement {
    std::unique_ptr<Statement> statement;
    bool busy = false;
  };
  sqlite3* database_ = nullptr;
  // Destroyed before the connection closes (members are destroyed in reverse order of declaration).
  std::unordered_map<std::string, CachedStatement> cache_;
};

// Runs a function in a transaction: commits when it returns, rolls back when it throws.
template <class Function>
void inTransaction(Database& database, Function&& function) {
  // Cached statements: a transaction per key press should not parse its BEGIN and COMMIT every time.
  database.prepare("BEGIN IMMEDIATE")->step();
  try {
    function();
    database.prepare("COMMIT")->step();
  } catch (...) {
    if (!sqlite3_get_autocommit(database.handle()))
      sqlite3_exec(database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace platform::store::sqlite
