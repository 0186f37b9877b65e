/*
 * Wraps the SQLite C API: Database owns a connection, Statement owns a prepared statement, and
 * StatementLease lends a statement for one use. Database::prepare keeps one cached Statement per
 * SQL text, together with a busy flag. Leasing the cached statement sets that flag; the lease's
 * destructor resets the statement, clears its bindings and drops the flag, so the next prepare of
 * the same text reuses it. While the cached statement is still leased, prepare gives a lease that
 * owns a fresh statement instead. Each failing SQLite result becomes a Failure carrying the code
 * and SQLite's message.
 */
#include "sqlite_database.h"

namespace platform::store::sqlite {
namespace {

// Uses the connection's message, which describes its last failure, when there is a connection;
// without one, only the generic text for the code is available.
[[noreturn]] void fail(sqlite3* database, int code) {
  throw Failure(code, database ? sqlite3_errmsg(database) : sqlite3_errstr(code));
}

void check(sqlite3* database, int code) {
  if (code != SQLITE_OK) fail(database, code);
}

}  // namespace

// SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused, as the cache
// does.
Statement::Statement(sqlite3* database, const std::string& sql) : database_(database) {
  check(database_, sqlite3_prepare_v3(database_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement_, nullptr));
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

// Each alternative maps to one bind call: booleans as 0 or 1, dates as a double of seconds since
// the reference date. Text and blobs are bound with SQLITE_STATIC, so SQLite does not copy them.
// `value` must therefore stay alive and unchanged until the statement is reset or rebound.
void Statement::bind(int parameter, const AttributeValue& value) {
  const int code = std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return sqlite3_bind_null(statement_, parameter);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return sqlite3_bind_text(statement_, parameter, v.data(), static_cast<int>(v.size()),
                                   SQLITE_STATIC);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return sqlite3_bind_int64(statement_, parameter, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(statement_, parameter, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          return sqlite3_bind_int(statement_, parameter, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, platform::Date>) {
          return sqlite3_bind_double(statement_, parameter, v.timeIntervalSinceReferenceDate());
        } else {
          // An empty blob is still a value, not NULL (a null data pointer would bind NULL).
          if (v.empty()) return sqlite3_bind_zeroblob(statement_, parameter, 0);
          return sqlite3_bind_blob(statement_, parameter, v.data(), static_cast<int>(v.size()),
                                   SQLITE_STATIC);
        }
      },
      value);
  check(database_, code);
}

void Statement::bindText(int parameter, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end as soon as this call returns.
  check(database_, sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT));
}

void Statement::bindInteger(int parameter, std::int64_t value) {
  check(database_, sqlite3_bind_int64(statement_, parameter, value));
}

void Statement::bindNull(int parameter) {
  check(database_, sqlite3_bind_null(statement_, parameter));
}

// True for each result row and false once done; any other code throws.
bool Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  fail(database_, code);
}

// Resetting alone keeps the bound values. Clearing sets every parameter to NULL, so a reused
// statement carries nothing over from its last use.
void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const {
  const auto* characters = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (!characters) return {};
  return std::string(characters, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

AttributeValue Statement::value(int column, AttributeType type) const {
  // The column's value is read directly rather than through one column call per question (its type, its
  // bytes, their size): a connection serves one thread, so the value needs no protection.
  sqlite3_value* stored = sqlite3_column_value(statement_, column);
  // A NULL column is absent, whatever the declared type.
  if (sqlite3_value_type(stored) == SQLITE_NULL) return std::monostate{};
  switch (type) {
    case AttributeType::kString: {
      const auto* characters = reinterpret_cast<const char*>(sqlite3_value_text(stored));
      if (!characters) return std::string();
      return std::string(characters, static_cast<std::size_t>(sqlite3_value_bytes(stored)));
    }
    case AttributeType::kInteger16:
    case AttributeType::kInteger32:
    case AttributeType::kInteger64:
      return static_cast<std::int64_t>(sqlite3_value_int64(stored));
    case AttributeType::kDouble:
      return sqlite3_value_double(stored);
    case AttributeType::kBoolean:
      // Booleans are read as integers, with any non-zero value true, matching how bind writes
      // them.
      return sqlite3_value_int64(stored) != 0;
    case AttributeType::kDate:
      // Dates come back from the double of seconds that bind writes.
      return platform::Date::fromReferenceDate(sqlite3_value_double(stored));
    case AttributeType::kBinary: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(stored));
      const auto size = static_cast<std::size_t>(sqlite3_value_bytes(stored));
      // SQLite gives a null pointer for a zero-length blob, which becomes an empty vector here.
      return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{};
    }
  }
  // Reached only for a type value outside the switch's cases.
  return std::monostate{};
}

// Borrows a cached statement and marks it taken until the lease ends.
StatementLease::StatementLease(Statement* cached, bool* busy) : statement_(cached), busy_(busy) {
  *busy_ = true;
}

// An owned statement has no busy flag; it is finalized when the lease is destroyed.
StatementLease::StatementLease(std::unique_ptr<Statement> own)
    : own_(std::move(own)), statement_(own_.get()) {}

StatementLease::~StatementLease() {
  // Every release resets the statement, whether owned or cached, before the flag drops.
  statement_->reset();
  if (busy_) *busy_ = false;
}

Database::Database(const std::filesystem::path& file, Access access, const char* vfs) {
  // A connection serves one thread (the main queue's), so SQLite's own locking of every call is left out:
  // it cost a mutex round trip per column read, a good part of reading a large assessment.
  const int mode =
      access == Access::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  // SQLite can hand back a connection handle even when opening fails. The handle is read for its
  // message and then closed; sqlite3_close also accepts a null handle.
  const int code = sqlite3_open_v2(file.c_str(), &database_, mode | SQLITE_OPEN_NOMUTEX, vfs);
  if (code != SQLITE_OK) {
    Failure failure(code, database_ ? sqlite3_errmsg(database_) : sqlite3_errstr(code));
    sqlite3_close(database_);
    throw failure;
  }
  // Extended result codes let each Failure carry the more specific code.
  sqlite3_extended_result_codes(database_, 1);
  setBusyTimeout(kBusyTimeoutMilliseconds);
  // Passing false sets SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE to 1, so by default closing does not
  // checkpoint the write-ahead log.
  setCheckpointOnClose(false);
}

void Database::setBusyTimeout(int milliseconds) {
  sqlite3_busy_timeout(database_, milliseconds);
}

void Database::setCheckpointOnClose(bool checkpoint) {
  check(database_,
        sqlite3_db_config(database_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr));
}

Database::~Database() {
  // Cached statements are finalized before closing, because sqlite3_close refuses a connection
  // that still has unfinalized statements.
  cache_.clear();
  sqlite3_close(database_);
}

// sqlite3_exec runs every statement in the text and binds nothing. Its error message is allocated
// by SQLite and must be released with sqlite3_free.
void Database::execute(const std::string& sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw Failure(code, text);
  }
}

StatementLease Database::prepare(const std::string& sql) {
  // The cache is keyed by the full SQL text, so two texts that differ only in spacing get two
  // statements.
  auto [it, inserted] = cache_.try_emplace(sql);
  auto& cached = it->second;
  if (inserted) {
    try {
      cached.statement = std::make_unique<Statement>(database_, sql);
    } catch (...) {
      // Erasing the new entry keeps a failed preparation from leaving a null statement behind for
      // later calls to lease.
      cache_.erase(it);
      throw;
    }
  }
  // A second lease of the same text while the first is alive, as in nested use, gets its own
  // uncached statement rather than sharing one mid-step.
  if (cached.busy) return StatementLease(std::make_unique<Statement>(database_, sql));
  return StatementLease(cached.statement.get(), &cached.busy);
}

std::optional<std::string> Database::firstText(const std::string& sql) {
  auto statement = prepare(sql);
  // Gives nullopt for no row and for a NULL first column alike. The lease resets the statement
  // when it leaves scope.
  if (!statement->step() || statement->isNull(0)) return std::nullopt;
  return statement->text(0);
}

}  // namespace platform::store::sqlite
