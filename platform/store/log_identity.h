#pragma once

// Which write-ahead log is the store's own. SQLite writes two salts into its log's header: the first rises by
// one each time the log starts again from its beginning behind a checkpoint, the second is new and random
// each time; a log begun afresh (none was there) gets two random ones. Another file's log, or a log of an
// older copy of the same store, carries salts of its own. The store keeps the salts of its current log in a
// small file beside it ("<store>-logid"), written whenever they change, and at the open takes only the log it
// recorded or that log's next restart. Used inside the store only.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::store {

struct LogSalts {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool operator==(const LogSalts&) const = default;
};

// The salts in the header of the log file; nothing when the file is missing, shorter than a header or
// holds no log header (SQLite then applies nothing from it).
std::optional<LogSalts> readLogSalts(const std::filesystem::path& log);

// What the record beside a store says.
struct LogRecordState {
  enum class Kind {
    kNone,   // no record: a store from before records were kept, or one whose log is being begun afresh
    kNoLog,  // the store was closed and its log went into it: no log is its own
    kSalts,  // the log with these salts is its own
  };
  Kind kind = Kind::kNone;
  LogSalts salts;
};

class LogRecord {
 public:
  explicit LogRecord(const std::filesystem::path& storeFile);

  // A damaged or unreadable record counts as none.
  LogRecordState read() const;
  // On disk when they return true.
  bool recordSalts(LogSalts salts);
  bool recordNoLog();
  bool forget();

  // Whether a log with these salts may be applied to the store: the one recorded, or the one that follows
  // it when the log restarts (a process can end between the restart and its record). Without a record
  // anything may (the caller judges by other means).
  static bool accepts(const LogRecordState& record, LogSalts found);

 private:
  std::filesystem::path file_;
};

// Keeps the record of an open store in step with its log. The store calls it before its first write and
// after every commit; when the store closes and SQLite has taken the log into the file, the record says that
// no log is the store's own any more.
class LogKeeper {
 public:
  explicit LogKeeper(const std::filesystem::path& storeFile);
  ~LogKeeper();
  LogKeeper(const LogKeeper&) = delete;
  LogKeeper& operator=(const LogKeeper&) = delete;

  const std::filesystem::path& log() const { return log_; }

  // Before the store's first write. A log begun afresh gets salts nobody can know before its first commit
  // has written them, so a record that would refuse it is taken away until then.
  void beforeFirstWrite();
  // After a commit: records the log's salts when they changed. Whether the record names the log as it is
  // now; only then may a checkpoint let the log restart (a restart the record has not followed would make
  // the log after the next one look like another's).
  bool afterCommit();
  // From now on the store is open: its close updates the record.
  void keepUntilClosed() { open_ = true; }

 private:
  std::filesystem::path log_;
  LogRecord record_;
  std::optional<LogSalts> recorded_;
  bool open_ = false;
};

}  // namespace platform::store
