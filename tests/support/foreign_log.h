#pragma once

// Another SQLite file's write-ahead log, holding that file's last commit: what a store finds beside it when
// it was put back from a backup without its own log, or moved in where another file's log was left.
//
//   const std::string stray = foreignLog(scratchFolder);
//   writeBytes(store.string() + "-wal", stray);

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
  if (sqlite3_open(other.c_str(), &database) != SQLITE_OK) throw std::runtime_error("cannot open " + other.string());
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

}  // namespace ftq::testing
