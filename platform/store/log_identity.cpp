#include "log_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/foundation/file_io.h"

namespace platform::store {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::uint32_t kMagicLittleEndianChecksums = 0x377f0682;
constexpr std::uint32_t kMagicBigEndianChecksums = 0x377f0683;
constexpr std::uint32_t kFormatVersion = 3007000;

constexpr std::size_t kFingerprintBytes = 16;
constexpr const char* kRecordHeading = "store log record 3\n";
// Records whose fingerprints were made of the whole file.
constexpr const char* kWholeFileRecordHeading = "store log record 2\n";
// Records of the first form.
constexpr const char* kFirstFormNoLog = "no log\n";

// A refused record is tried again after this many commits, not after every one: a record that stays
// unwritable would otherwise cost each key press a failed write.
constexpr int kCommitsBeforeRetry = 64;

std::uint32_t bigEndian(const std::array<unsigned char, kHeaderSize>& bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::string saltsText(LogSalts salts) {
  char text[24];
  std::snprintf(text, sizeof text, "%08x %08x", salts.first, salts.second);
  return text;
}

bool isFingerprint(const std::string& text) {
  return text.size() == 2 * kFingerprintBytes && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) &&
                  !std::isupper(static_cast<unsigned char>(c));
         });
}

std::optional<LogSalts> parseSalts(const std::string& first, const std::string& second) {
  const auto parseOne = [](const std::string& text) -> std::optional<std::uint32_t> {
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
      return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
  };
  const auto a = parseOne(first);
  const auto b = parseOne(second);
  if (!a || !b) return std::nullopt;
  return LogSalts{*a, *b};
}

// The record as it reads, without checking that it is in its canonical form.
LogRecordState parseLoosely(const std::string& text) {
  using Kind = LogRecordState::Kind;
  if (text == kFirstFormNoLog) return {.kind = Kind::kNoLog};
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  if (line.starts_with("salts ")) {
    std::istringstream words(line.substr(6));
    std::string first, second;
    words >> first >> second;
    const auto salts = parseSalts(first, second);
    if (!salts) return {};
    return {.kind = Kind::kLog, .salts = *salts};
  }
  LogRecordState state;
  if (line + "\n" == kWholeFileRecordHeading) {
    state.fingerprints = FingerprintForm::kWholeFile;
  } else if (line + "\n" != kRecordHeading) {
    return {};
  }
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() == 5 && (w[0] == "log" || w[0] == "known") && w[3] == "on" && isFingerprint(w[4])) {
      const auto salts = parseSalts(w[1], w[2]);
      if (!salts) return {};
      if (w[0] == "known") {
        state.known.push_back({*salts, w[4]});
      } else if (state.kind == Kind::kNone) {
        state.kind = Kind::kLog;
        state.salts = *salts;
        state.file = w[4];
      } else {
        return {};
      }
    } else if (w.size() == 4 && w[0] == "no" && w[1] == "log" && w[2] == "on" && isFingerprint(w[3]) &&
               state.kind == Kind::kNone) {
      state.kind = Kind::kNoLog;
      state.file = w[3];
    } else if (w.size() == 4 && w[0] == "fresh" && w[1] == "log" && w[2] == "on" && isFingerprint(w[3]) &&
               state.kind == Kind::kNone) {
      state.kind = Kind::kFreshLog;
      state.file = w[3];
    } else if (w.size() == 3 && w[0] == "checkpoint" && w[1] == "into" && isFingerprint(w[2]) &&
               state.kind == Kind::kLog && !state.checkpointInto) {
      state.checkpointInto = w[2];
    } else {
      return {};
    }
  }
  if (state.kind == Kind::kNone || state.known.size() > kKnownLogsKept) return {};
  return state;
}

bool knowsSalts(const LogRecordState& record, LogSalts salts) {
  if (record.kind == LogRecordState::Kind::kLog && record.salts == salts) return true;
  return std::any_of(record.known.begin(), record.known.end(),
                     [&](const LogOnFile& known) { return known.salts == salts; });
}

bool knowsFile(const LogRecordState& record, const FileFingerprint& file) {
  if (record.file == file || record.checkpointInto == file) return true;
  return std::any_of(record.known.begin(), record.known.end(),
                     [&](const LogOnFile& known) { return known.file == file; });
}

// Whether the record pairs the log with the file without looking further than the file's fingerprint.
bool pairs(const LogRecordState& record, const LogHeader& found, const FileFingerprint& file) {
  using Kind = LogRecordState::Kind;
  if (record.kind == Kind::kLog) {
    if (found.salts == record.salts && file == record.file) return true;
    // A checkpoint made the file, and the log may have restarted on it before the record followed.
    if (record.checkpointInto == file &&
        (found.salts == record.salts || found.salts.first == record.salts.nextFirst()))
      return true;
  }
  if (record.kind == Kind::kFreshLog && file == record.file && found.checkpointSequence == 0 &&
      !knowsSalts(record, found.salts))
    return true;
  return std::any_of(record.known.begin(), record.known.end(), [&](const LogOnFile& known) {
    return known.salts == found.salts && known.file == file;
  });
}

void pushKnown(LogRecordState& state, const LogOnFile& pair) {
  std::erase_if(state.known, [&](const LogOnFile& known) { return known.salts == pair.salts; });
  state.known.insert(state.known.begin(), pair);
  if (state.known.size() > kKnownLogsKept) state.known.resize(kKnownLogsKept);
}

}  // namespace

std::optional<LogHeader> readLogHeader(const std::filesystem::path& log) {
  const int descriptor = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  auto header = readLogHeader(descriptor);
  ::close(descriptor);
  return header;
}

std::optional<LogHeader> readLogHeader(int descriptor) {
  std::array<unsigned char, kHeaderSize> header{};
  const ssize_t read = ::pread(descriptor, header.data(), header.size(), 0);
  if (read != static_cast<ssize_t>(header.size())) return std::nullopt;
  const std::uint32_t magic = bigEndian(header, 0);
  if (magic != kMagicLittleEndianChecksums && magic != kMagicBigEndianChecksums) return std::nullopt;
  if (bigEndian(header, 4) != kFormatVersion) return std::nullopt;
  return LogHeader{{bigEndian(header, 16), bigEndian(header, 20)}, bigEndian(header, 12)};
}

std::optional<LogSalts> readLogSalts(const std::filesystem::path& log) {
  const auto header = readLogHeader(log);
  if (!header) return std::nullopt;
  return header->salts;
}

namespace {

LogVerdict judgeByRecord(const LogRecordState& record, const LogHeader& found, const FileFingerprint& file,
                         const std::function<std::optional<FileFingerprint>()>& fileWithLog) {
  using Kind = LogRecordState::Kind;
  if (!record.file) {
    // A record of the first form: the recorded log or its next restart, on whatever file.
    if (record.kind != Kind::kLog) return LogVerdict::kSetAside;
    return found.salts == record.salts || found.salts.first == record.salts.nextFirst()
               ? LogVerdict::kApply
               : LogVerdict::kSetAside;
  }
  if (pairs(record, found, file)) return LogVerdict::kApply;
  // A checkpoint cut off by a kill has written part of the log into the file: the file is neither the one the
  // log began on nor the one the checkpoint makes, but read with the log it is the latter.
  if (record.kind == Kind::kLog && record.checkpointInto && found.salts == record.salts &&
      fileWithLog() == record.checkpointInto)
    return LogVerdict::kApply;
  if (knowsSalts(record, found.salts) || knowsFile(record, file)) return LogVerdict::kSetAside;
  return LogVerdict::kNoOpinion;
}

}  // namespace

LogVerdict judgeLog(const LogRecordState& record, const LogHeader& found, const FileFingerprint& file,
                    const std::function<std::optional<FileFingerprint>()>& fileWithLog,
                    const std::function<std::optional<FileFingerprint>()>& fileLogBeganOn) {
  if (record.kind == LogRecordState::Kind::kNone) return LogVerdict::kNoOpinion;
  const LogVerdict verdict = judgeByRecord(record, found, file, fileWithLog);
  if (verdict != LogVerdict::kSetAside) return verdict;
  // A log begun afresh while the record could not be written: the record never heard of it, but the log says
  // which file it began on. A restarted log says nothing of the file it restarted on.
  if (found.checkpointSequence == 0 && !knowsSalts(record, found.salts) && fileLogBeganOn() == file)
    return LogVerdict::kApply;
  return LogVerdict::kSetAside;
}

LogRecord::LogRecord(const std::filesystem::path& storeFile) : file_(storeFile.string() + "-logid") {}

LogRecordState LogRecord::read() const {
  const auto text = readFile(file_);
  if (!text) return {};
  return parse(*text);
}

LogRecordState LogRecord::parse(const std::string& text) {
  auto state = parseLoosely(text);
  if (state.kind == LogRecordState::Kind::kNone || LogRecord::text(state) != text) return {};
  return state;
}

std::string LogRecord::text(const LogRecordState& state) {
  using Kind = LogRecordState::Kind;
  if (!state.file) {
    if (state.kind == Kind::kLog) return "salts " + saltsText(state.salts) + "\n";
    if (state.kind == Kind::kNoLog) return kFirstFormNoLog;
    return "";
  }
  std::string text =
      state.fingerprints == FingerprintForm::kWholeFile ? kWholeFileRecordHeading : kRecordHeading;
  switch (state.kind) {
    case Kind::kNone:
      return "";
    case Kind::kNoLog:
      text += "no log on " + *state.file + "\n";
      break;
    case Kind::kFreshLog:
      text += "fresh log on " + *state.file + "\n";
      break;
    case Kind::kLog:
      text += "log " + saltsText(state.salts) + " on " + *state.file + "\n";
      if (state.checkpointInto) text += "checkpoint into " + *state.checkpointInto + "\n";
      break;
  }
  for (const auto& known : state.known)
    text += "known " + saltsText(known.salts) + " on " + known.file + "\n";
  return text;
}

bool LogRecord::write(const LogRecordState& state) {
  return writeFileDurably(file_, text(state));
}

void LogRecord::removeLeftovers() const {
  const std::filesystem::path folder = file_.parent_path().empty() ? "." : file_.parent_path();
  const std::string prefix = "." + file_.filename().string() + ".tmp-";
  std::error_code error;
  std::vector<std::filesystem::path> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with(prefix) && isTemporaryWriteName(name)) leftovers.push_back(entry.path());
  }
  for (const auto& leftover : leftovers) std::filesystem::remove(leftover, error);
}

LogKeeper::LogKeeper(const std::filesystem::path& storeFile,
                     std::function<std::optional<FileFingerprint>()> currentFile)
    : currentFile_(std::move(currentFile)),
      log_(storeFile.string() + "-wal"),
      record_(storeFile),
      onDisk_(record_.read()) {
  if (onDisk_.fingerprints == FingerprintForm::kWholeFile) {
    // Fingerprints of that form are never made here: the record is taken as one that names its log (or none)
    // on no file in particular, and its next write is of today's form. Until then, the open judges it by
    // its own form.
    onDisk_ = {
        .kind = onDisk_.kind == LogRecordState::Kind::kLog ? onDisk_.kind : LogRecordState::Kind::kNoLog,
        .salts = onDisk_.salts};
  }
}

LogKeeper::~LogKeeper() {
  if (logDescriptor_ >= 0) ::close(logDescriptor_);
  // A log still there (another connection kept it open, or the checkpoint failed) stays the store's own.
  if (!closingWithCheckpoint_ || readLogHeader(log_) || !onDisk_.checkpointInto) return;
  LogRecordState closed = onDisk_;
  closed.kind = LogRecordState::Kind::kNoLog;
  closed.salts = {};
  closed.file = onDisk_.checkpointInto;
  closed.checkpointInto.reset();
  write(std::move(closed));
}

bool LogKeeper::write(LogRecordState state) {
  if (state == onDisk_) return true;
  if (!record_.write(state)) {
    recordRefused_ = true;
    commitsSinceRefusal_ = 0;
    return false;
  }
  onDisk_ = std::move(state);
  recordRefused_ = false;
  return true;
}

void LogKeeper::beforeFirstWrite(const FileFingerprint& file) {
  using Kind = LogRecordState::Kind;
  logMayHaveRestarted_ = true;
  lastFrames_ = 0;
  const auto header = readLogHeader(log_);
  LogRecordState state = onDisk_;
  state.checkpointInto.reset();
  currentLog_.reset();
  if (!header) {
    state.kind = Kind::kFreshLog;
    state.salts = {};
    state.file = file;
    write(std::move(state));
    return;
  }
  currentLog_ = header->salts;
  if (onDisk_.kind == Kind::kLog && onDisk_.salts == header->salts && onDisk_.file) return;  // named already
  const bool restartedOnCheckpointedFile = onDisk_.kind == Kind::kLog && onDisk_.checkpointInto == file &&
                                           header->salts.first == onDisk_.salts.nextFirst();
  const bool begunAfreshOnFile = onDisk_.kind == Kind::kFreshLog && onDisk_.file == file;
  if (restartedOnCheckpointedFile || begunAfreshOnFile) pushKnown(state, {header->salts, file});
  state.kind = Kind::kLog;
  state.salts = header->salts;
  state.file = file;
  write(std::move(state));
}

std::optional<LogSalts> LogKeeper::currentSalts() {
  // The log stays the same file while the store is open (SQLite removes it only at the close), so it is
  // opened once.
  if (logDescriptor_ < 0) logDescriptor_ = ::open(log_.c_str(), O_RDONLY | O_CLOEXEC);
  if (logDescriptor_ < 0) return std::nullopt;
  const auto header = readLogHeader(logDescriptor_);
  if (!header) return std::nullopt;
  return header->salts;
}

bool LogKeeper::mayCheckpointAfterRecordingLog(std::int64_t framesInLog) {
  using Kind = LogRecordState::Kind;
  if (framesInLog <= lastFrames_) logMayHaveRestarted_ = true;
  lastFrames_ = framesInLog;
  if (recordRefused_ && ++commitsSinceRefusal_ < kCommitsBeforeRetry) return false;
  if (logMayHaveRestarted_) {
    const auto salts = currentSalts();
    if (!salts) return false;
    logMayHaveRestarted_ = false;
    currentLog_ = salts;
  }
  if (!currentLog_) return false;
  if (onDisk_.kind == Kind::kLog && onDisk_.salts == *currentLog_) return true;
  // The open takes a log restarted behind the checkpoint the record names on the file that checkpoint made:
  // the record learns its salts with its next write, before the next checkpoint or at the close. One write
  // per checkpoint instead of two.
  if (restartedBehindRecordedCheckpoint()) return true;
  // The log began afresh, or changed in a way the record did not foresee: recorded with the file it began on.
  LogRecordState state = onDisk_;
  std::optional<FileFingerprint> base;
  if (onDisk_.kind == Kind::kFreshLog) base = onDisk_.file;
  if (base) {
    pushKnown(state, {*currentLog_, *base});
  } else {
    // Not a change the record foresaw (a record that was refused before): nothing was checkpointed since, so
    // the log applies to the file as it is.
    base = currentFile_();
    if (!base) return false;
  }
  state.kind = Kind::kLog;
  state.salts = *currentLog_;
  state.file = base;
  state.checkpointInto.reset();
  return write(std::move(state));
}

bool LogKeeper::restartedBehindRecordedCheckpoint() const {
  return currentLog_ && onDisk_.kind == LogRecordState::Kind::kLog && onDisk_.checkpointInto &&
         currentLog_->first == onDisk_.salts.nextFirst();
}

bool LogKeeper::recordCoversLog() const {
  return currentLog_ && onDisk_.kind == LogRecordState::Kind::kLog &&
         (onDisk_.salts == *currentLog_ || restartedBehindRecordedCheckpoint());
}

LogRecordState LogKeeper::stateNamingLog() const {
  if (!restartedBehindRecordedCheckpoint()) return onDisk_;
  LogRecordState state = onDisk_;
  pushKnown(state, {*currentLog_, *onDisk_.checkpointInto});
  state.salts = *currentLog_;
  state.file = onDisk_.checkpointInto;
  state.checkpointInto.reset();
  return state;
}

bool LogKeeper::recordCheckpointInto(const FileFingerprint& result) {
  if (!recordCoversLog()) return false;
  LogRecordState state = stateNamingLog();
  if (!state.file) {
    // A record of the first form: the log applies to the file as it is.
    state.file = currentFile_();
    if (!state.file) return false;
  }
  state.checkpointInto = result;
  if (!write(std::move(state))) return false;
  logMayHaveRestarted_ = true;
  return true;
}

void LogKeeper::afterPartialCheckpoint() {
  LogRecordState state = onDisk_;
  state.file = currentFile_();
  state.checkpointInto.reset();
  if (state.file) write(std::move(state));
}

}  // namespace platform::store
