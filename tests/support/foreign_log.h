#pragma once

// Another SQLite file's write-ahead log, holding that file's last commit: what a store finds beside it when
// it was put back from a backup without its own log, or moved in where another file's log was left.
//
//   const std::string stray = foreignLog(scratchFolder);
//   writeBytes(store.string() + "-wal", stray);
//
// foreignLogWithoutFirstPage is the log of a file whose last commit changed one row and nothing else, so
// that page 1 (the schema) is not in it: read with the store, it still looks like a store.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace ftq::testing {

// The log's bytes. `scratch` (an existing folder) keeps the other file and its log.
inline std::string foreignLog(const std::filesystem::path& scratch) {
  const std::filesystem::path other = scratch / "Other.sqlite";
  sqlite3* database = nullptr;
  if (sqlite3_open(other.c_str(), &database) != SQLITE_OK)
    throw std::runtime_error("cannot open " + other.string());
  // The log stays when the connection closes, as when a process ends before a checkpoint.
  sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  const int written = sqlite3_exec(database,
                                   "PRAGMA journal_mode = WAL; CREATE TABLE notes (text VARCHAR); "
                                   "INSERT INTO notes VALUES ('not a store');",
                                   nullptr, nullptr, nullptr);
  sqlite3_close(database);
  std::ifstream log(other.string() + "-wal", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  if (written != SQLITE_OK || bytes.empty()) throw std::runtime_error("the other file left no log");
  return bytes;
}

namespace foreign_log_detail {

inline void run(sqlite3* database, const char* sql) {
  if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("the other file refused: ") + sqlite3_errmsg(database));
  }
}

}  // namespace foreign_log_detail

// `pages` rows of a page each fill that many of the other file's pages after the schema's; its last commit
// rewrites every row (pages 3 to `pages` + 2), and with them whatever the store holds on those pages.
inline std::string foreignLogWithoutFirstPage(const std::filesystem::path& scratch, int pages = 8) {
  using foreign_log_detail::run;
  const std::filesystem::path other = scratch / "Other-updated.sqlite";
  sqlite3* database = nullptr;
  if (sqlite3_open(other.c_str(), &database) != SQLITE_OK)
    throw std::runtime_error("cannot open " + other.string());
  run(database, "PRAGMA journal_mode = WAL; CREATE TABLE notes (id INTEGER PRIMARY KEY, text BLOB)");
  for (int row = 1; row <= pages; ++row) {
    run(database, ("INSERT INTO notes VALUES (" + std::to_string(row) + ", zeroblob(3000))").c_str());
  }
  run(database, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  run(database, "UPDATE notes SET text = zeroblob(2999)");
  sqlite3_close(database);
  std::ifstream log(other.string() + "-wal", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  if (bytes.empty()) throw std::runtime_error("the other file left no log");
  return bytes;
}

}  // namespace ftq::testing
