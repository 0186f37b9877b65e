#pragma once

// A VFS over SQLite's default one for the store's connection, which keeps SQLite from beginning the log again
// from its start (behind a checkpoint) in a commit of its own choosing: every log the store begins must start
// with the commit that stamps the file (log_stamp.h), and a checkpoint another program runs would otherwise let
// the next save begin the log unstamped. The store begins a log only behind a checkpoint of its own that
// truncates the log, which the guard lets through; the next commit then finds the log empty and stamps it.
//
// SQLite restarts a log only after taking the lock of every reader but the first at once (the wal-index's
// locks 4 to 7, in the layout SQLite documents for the WAL format); the guard answers that request with
// SQLITE_BUSY, which SQLite takes as "readers are still using the log" and appends instead. Every other call
// goes to the default VFS unchanged. Used inside the store only.

#include <sqlite3.h>

namespace platform::store {

// The name of the VFS to open the store's connection with (registered on first use).
const char* guardedVfsName();

// While it lives, the connection's log may begin again from its start (for the store's own checkpoint).
class LogRestartAllowed {
 public:
  explicit LogRestartAllowed(sqlite3* database);
  ~LogRestartAllowed();
  LogRestartAllowed(const LogRestartAllowed&) = delete;
  LogRestartAllowed& operator=(const LogRestartAllowed&) = delete;

 private:
  bool* allowed_ = nullptr;
};

}  // namespace platform::store
