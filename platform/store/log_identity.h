#pragma once

// Which write-ahead log is the store's own, and on which store file it may be applied. SQLite writes two
// salts into its log's header: the first rises by one each time the log starts again from its beginning
// behind a checkpoint, the second is new and random each time; a log begun afresh (none was there) gets two
// random ones. Another file's log, or a log of an older copy of the same store, carries salts of its own.
//
// A log holds pages changed since it began; applied to any other file than the one it began on (an older
// copy of the store put back alone, say), it leaves that file's other pages as they were and so breaks it.
// The store therefore keeps a small record beside it ("<store>-logid") that pairs each log with a
// fingerprint of the store file it began on, and the open applies a log only to a file the record pairs it
// with. The record says:
//   - what is now: the current log and its file ("log"), with the file a checkpoint of the log under way
//     will make ("checkpoint into"); or that the store was closed and its log went into the file ("no log");
//     or that a log is being begun afresh on the file ("fresh log");
//   - the last pairs of a log and the file it began on ("known"), so that a backup of the store taken with
//     its log and put back whole is applied as SQLite alone would apply it.
// The record is written before whatever it allows: nothing checkpoints or restarts a log past what the
// record on disk names.
//
// A record that cannot be written (an immutable file, a folder that cannot be written) cannot follow a log
// begun afresh. Such a log therefore says itself, in its first commit, which file it began on (the store
// keeps that file's fingerprint in a table of its own), and the open applies a log begun afresh that the
// record does not know when it says the file found. No file holds its own fingerprint, so a log says the
// file found only when it began on that very file: another store's log, an older copy's, or the live log
// beside an older file put back alone says another file, or nothing. Used inside the store only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/file_fingerprint.h"

namespace platform::store {

struct LogSalts {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool operator==(const LogSalts&) const = default;
  // The first salt of the log that follows this one when it restarts (wraps as SQLite's does).
  std::uint32_t nextFirst() const { return first + 1; }
};

// The header of a log file: its salts, and how often it restarted behind a checkpoint (0 for a log that a
// connection began afresh).
struct LogHeader {
  LogSalts salts;
  std::uint32_t checkpointSequence = 0;
};

// The header of the log file; nothing when the file is missing, shorter than a header or holds no log header
// (SQLite then applies nothing from it).
std::optional<LogHeader> readLogHeader(const std::filesystem::path& log);
// The same, from a log file already open.
std::optional<LogHeader> readLogHeader(int descriptor);
std::optional<LogSalts> readLogSalts(const std::filesystem::path& log);

// How the fingerprints in a record were made (file_fingerprint.h): from the file's pages, or, in records kept
// before, from all its bytes at once.
enum class FingerprintForm { kPageDigests, kWholeFile };

// A log and the store file it began on.
struct LogOnFile {
  LogSalts salts;
  FileFingerprint file;
  bool operator==(const LogOnFile&) const = default;
};

// What the record beside a store says.
struct LogRecordState {
  enum class Kind {
    kNone,      // no record: a store from before records were kept, or a record that cannot be read
    kNoLog,     // the store was closed and its log went into `file`
    kLog,       // the log with `salts` is the store's own, on `file`
    kFreshLog,  // a log is being begun afresh on `file`; its salts are not known yet
  };
  Kind kind = Kind::kNone;
  LogSalts salts;
  // The file the state is about. Records of the first form named no file: the log (`kLog`) was then taken
  // on any file, and nothing (`kNoLog`) refused every log.
  std::optional<FileFingerprint> file;
  // With `kLog`: a checkpoint of the log may be under way, which makes the file this one.
  std::optional<FileFingerprint> checkpointInto;
  std::vector<LogOnFile> known;  // newest first
  // Of `file`, `checkpointInto` and `known`.
  FingerprintForm fingerprints = FingerprintForm::kPageDigests;

  bool operator==(const LogRecordState&) const = default;
};

// How many pairs of a log and its file the record keeps.
inline constexpr std::size_t kKnownLogsKept = 32;

// What the open does with a log found beside the store file.
enum class LogVerdict {
  kApply,      // the record pairs the log with this file
  kSetAside,   // the record knows the log or the file, but not this pair: the log would damage the file
  kNoOpinion,  // the record knows neither (no record, or one of another store): the store judges by content
};

// `file` is the fingerprint of the store file as found, of the record's form; `fileWithLog` gives that of the
// file read with the log applied (asked for only when a checkpoint of the log was cut off, leaving the file
// between two states); `fileLogBeganOn` the file a log begun afresh says it began on, in the same form (asked
// for only when the record knows neither the log nor this pair).
LogVerdict judgeLog(const LogRecordState& record, const LogHeader& found, const FileFingerprint& file,
                    const std::function<std::optional<FileFingerprint>()>& fileWithLog,
                    const std::function<std::optional<FileFingerprint>()>& fileLogBeganOn);

class LogRecord {
 public:
  explicit LogRecord(const std::filesystem::path& storeFile);

  const std::filesystem::path& path() const { return file_; }
  // A damaged, unreadable or non-canonical record counts as none.
  LogRecordState read() const;
  // On disk when it returns true.
  bool write(const LogRecordState& state);
  // Removes what a write cut off by a kill left behind (its temporary files).
  void removeLeftovers() const;

  // The record's text and its reading; a text that is not exactly what `text` would write reads as none.
  static std::string text(const LogRecordState& state);
  static LogRecordState parse(const std::string& text);

 private:
  std::filesystem::path file_;
};

// Keeps the record of an open store in step with its log and file. The store calls it before its first
// write, after every commit and before every checkpoint; when the store closes and SQLite has taken the log
// into the file, the record says that no log is the store's own any more.
class LogKeeper {
 public:
  // `currentFile` gives the fingerprint of the store file as it is now (nothing when it cannot be read); it
  // is asked for only when the record must name a file that no earlier step told.
  LogKeeper(const std::filesystem::path& storeFile,
            std::function<std::optional<FileFingerprint>()> currentFile);
  ~LogKeeper();
  LogKeeper(const LogKeeper&) = delete;
  LogKeeper& operator=(const LogKeeper&) = delete;

  const std::filesystem::path& log() const { return log_; }

  // Before the store's first write, with the fingerprint of the file as it is then. A log there (the open
  // judged it the store's own) is recorded with the file; without one, the record expects a log begun afresh
  // on the file.
  void beforeFirstWrite(const FileFingerprint& file);
  // After a commit, with the number of frames the log now holds (SQLite tells the commit hook): records a
  // log that began afresh, with the file it began on. Answers whether the record on disk now covers the log
  // as it is (recordCoversLog): only then may a checkpoint follow. The log's header is read only when the log
  // may have restarted (after a checkpoint, at its beginning, or when it holds fewer frames than before).
  [[nodiscard]] bool mayCheckpointAfterRecordingLog(std::int64_t framesInLog);
  // Before a checkpoint that makes the file `result` (the store's content as it is now): records it. Only
  // when this returns true may the checkpoint run.
  [[nodiscard]] bool recordCheckpointInto(const FileFingerprint& result);
  // After a checkpoint that was cut short (a reader held part of the log): the log goes on, on the file as
  // the checkpoint left it.
  void afterPartialCheckpoint();
  // The store closes now, after recordCheckpointInto: once SQLite has taken the log into the file, the
  // record says no log is the store's own.
  void closingWithCheckpoint() { closingWithCheckpoint_ = true; }
  // Whether the open, with the record on disk, takes the log as it is now for the store's own: the record
  // names it, or names the checkpoint it restarted behind. Only then may the log be checkpointed.
  bool recordCoversLog() const;
  // Whether the record could not be written the last time it had to be.
  bool recordRefused() const { return recordRefused_; }

 private:
  bool write(LogRecordState state);
  // Whether the log restarted behind the checkpoint the record names, the record not yet knowing its salts.
  bool restartedBehindRecordedCheckpoint() const;
  // The record on disk, brought up to the log as it is now.
  LogRecordState stateNamingLog() const;
  // The log's salts as they are now.
  std::optional<LogSalts> currentSalts();

  std::function<std::optional<FileFingerprint>()> currentFile_;
  std::filesystem::path log_;
  LogRecord record_;
  LogRecordState onDisk_;  // what the record on disk says
  int logDescriptor_ = -1;
  std::optional<LogSalts> currentLog_;  // as last read
  // A checkpoint ran or a log is being begun: the next commit may find the log restarted with new salts.
  bool logMayHaveRestarted_ = true;
  std::int64_t lastFrames_ = 0;
  bool recordRefused_ = false;
  int commitsSinceRefusal_ = 0;
  bool closingWithCheckpoint_ = false;
};

}  // namespace platform::store
