#include "log_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <system_error>

#include "platform/foundation/file_io.h"

namespace platform::store {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::uint32_t kMagicLittleEndianChecksums = 0x377f0682;
constexpr std::uint32_t kMagicBigEndianChecksums = 0x377f0683;
constexpr std::uint32_t kFormatVersion = 3007000;

constexpr const char* kNoLogText = "no log\n";

std::uint32_t bigEndian(const std::array<unsigned char, kHeaderSize>& bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::string saltsText(LogSalts salts) {
  char text[32];
  std::snprintf(text, sizeof text, "salts %08x %08x\n", salts.first, salts.second);
  return text;
}

}  // namespace

std::optional<LogSalts> readLogSalts(const std::filesystem::path& log) {
  const int descriptor = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::array<unsigned char, kHeaderSize> header{};
  const ssize_t read = ::pread(descriptor, header.data(), header.size(), 0);
  ::close(descriptor);
  if (read != static_cast<ssize_t>(header.size())) return std::nullopt;
  const std::uint32_t magic = bigEndian(header, 0);
  if (magic != kMagicLittleEndianChecksums && magic != kMagicBigEndianChecksums) return std::nullopt;
  if (bigEndian(header, 4) != kFormatVersion) return std::nullopt;
  return LogSalts{bigEndian(header, 16), bigEndian(header, 20)};
}

LogRecord::LogRecord(const std::filesystem::path& storeFile) : file_(storeFile.string() + "-logid") {}

LogRecordState LogRecord::read() const {
  const auto text = readFile(file_);
  if (!text) return {};
  if (*text == kNoLogText) return {LogRecordState::Kind::kNoLog, {}};
  unsigned first = 0;
  unsigned second = 0;
  char end = 0;
  if (std::sscanf(text->c_str(), "salts %8x %8x%c", &first, &second, &end) != 3 || end != '\n' ||
      *text != saltsText({first, second})) {
    return {};
  }
  return {LogRecordState::Kind::kSalts, {first, second}};
}

bool LogRecord::recordSalts(LogSalts salts) {
  return writeFileDurably(file_, saltsText(salts));
}

bool LogRecord::recordNoLog() {
  return writeFileDurably(file_, kNoLogText);
}

bool LogRecord::forget() {
  std::error_code error;
  std::filesystem::remove(file_, error);
  return !error && syncFolder(file_.parent_path().empty() ? "." : file_.parent_path());
}

bool LogRecord::accepts(const LogRecordState& record, LogSalts found) {
  switch (record.kind) {
    case LogRecordState::Kind::kNone:
      return true;
    case LogRecordState::Kind::kNoLog:
      return false;
    case LogRecordState::Kind::kSalts:
      return found == record.salts || found.first == record.salts.first + 1;  // wraps as SQLite's does
  }
  return false;
}

LogKeeper::LogKeeper(const std::filesystem::path& storeFile)
    : log_(storeFile.string() + "-wal"), record_(storeFile) {
  const auto state = record_.read();
  if (state.kind == LogRecordState::Kind::kSalts) recorded_ = state.salts;
}

LogKeeper::~LogKeeper() {
  // A log still there (another connection kept it open) stays the store's own, as recorded.
  if (open_ && !readLogSalts(log_)) record_.recordNoLog();
}

void LogKeeper::beforeFirstWrite() {
  if (readLogSalts(log_)) return;
  if (record_.read().kind != LogRecordState::Kind::kNone) record_.forget();
  recorded_.reset();
}

bool LogKeeper::afterCommit() {
  const auto salts = readLogSalts(log_);
  if (!salts) return false;
  if (salts != recorded_ && record_.recordSalts(*salts)) recorded_ = salts;
  return salts == recorded_;
}

}  // namespace platform::store
