#pragma once

// The floor of the benches that read a store: plain SQLite in this process opening the store file (a
// connection for one thread, as the store opens its own), running the queries and copying every column of
// every row they give into values of its own (numbers as numbers, text and blobs as strings), then closing
// the file again.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using PlainValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The rows of the queries, one after the other, each a list of its column values.
inline std::vector<std::vector<PlainValue>> readRowsPlainly(const std::filesystem::path& file,
                                                            std::initializer_list<const char*> queries) {
  sqlite3* database = nullptr;
  if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(database);
    throw std::runtime_error("cannot open " + file.string());
  }
  std::vector<std::vector<PlainValue>> rows;
  for (const char* query : queries) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, query, -1, &statement, nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(database);
      sqlite3_close(database);
      throw std::runtime_error(message);
    }
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      row.reserve(static_cast<std::size_t>(columns));
      for (int column = 0; column < columns; ++column) {
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
            break;
          case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(statement, column));
            break;
          case SQLITE_NULL:
            row.emplace_back();
            break;
          default: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            row.emplace_back(std::string(bytes ? bytes : "", static_cast<std::size_t>(
                                                                  sqlite3_column_bytes(statement, column))));
          }
        }
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(database);
  return rows;
}
