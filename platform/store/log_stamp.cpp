/*
 * Reads a store file's header and the header and frames of its write-ahead log, and judges whether
 * the log may be applied to that file. readLogStartFrom walks the log through a ReadAt callback,
 * so one walk serves a log on disk (through Descriptor's pread loop) and a log already in memory.
 * It checks the magic, the salts and the running checksum frame by frame, holds each page 1's
 * stamp until the frame that ends its commit, and stops at the first frame that fails. judgeLog
 * then weighs the file's stamp against the resulting LogStart; no state outlives a call.
 */
#include "log_stamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace platform::store {
namespace {

constexpr std::size_t kDatabaseHeaderSize = 100;
constexpr std::size_t kUserVersionOffset = 60;
constexpr std::size_t kApplicationIdOffset = 68;
constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // the lowest bit tells the checksums' byte order
constexpr std::uint32_t kLogFormatVersion = 3007000;

// Most significant byte first: the bytes 00 00 10 00 give 4096.
std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// A power of two from 512 to 65536: 4096 passes because 4096 & 4095 is 0, while 3000 fails.
bool isPageSize(std::uint32_t size) {
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The running checksum of a log, over 32-bit words of the byte order its magic names.
struct LogChecksum {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool bigEndianWords = false;

  // Takes the bytes as pairs of words, each sum feeding the next, and ignores a tail shorter than
  // 8 bytes. The sums carry over between calls, so each frame's checksum depends on the header and
  // every frame before it.
  void add(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      first += word(bytes + i) + second;
      second += word(bytes + i + 4) + first;
    }
  }
  // The stored checksum is read big-endian whatever the word order of the sums.
  bool matches(const unsigned char* stored) const {
    return bigEndian32(stored) == first && bigEndian32(stored + 4) == second;
  }

 private:
  std::uint32_t word(const unsigned char* bytes) const {
    if (bigEndianWords) return bigEndian32(bytes);
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
  }
};

// Bytes of the log at an offset: as many as asked, fewer at its end.
using ReadAt = std::function<std::size_t(unsigned char*, std::size_t, std::uint64_t)>;

LogStart readLogStartFrom(const ReadAt& readAt) {
  LogStart start;
  std::array<unsigned char, kLogHeaderSize> header{};
  // A missing log, or one shorter than 32 bytes, leaves hasCommit false.
  if (readAt(header.data(), header.size(), 0) < header.size()) return start;
  const std::uint32_t magic = bigEndian32(&header[0]);
  const std::uint32_t pageSize = bigEndian32(&header[8]);
  // Masking the lowest bit accepts the magic of either checksum byte order.
  if ((magic & ~1u) != kLogMagic || bigEndian32(&header[4]) != kLogFormatVersion || !isPageSize(pageSize))
    return start;
  LogChecksum checksum{.bigEndianWords = (magic & 1) != 0};
  // The header's checksum covers its bytes 0 to 23 and is stored in bytes 24 to 31.
  checksum.add(header.data(), 24);
  if (!checksum.matches(&header[24])) return start;
  start.salts = {bigEndian32(&header[16]), bigEndian32(&header[20])};

  // Each frame is a 24-byte header followed by one page; with 4096-byte pages the frames begin at
  // offsets 32, 4152, 8272 and so on.
  std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
  std::vector<StoreStamp> pagesOne;  // up to the frame read last
  for (std::uint64_t offset = kLogHeaderSize;; offset += frame.size()) {
    if (readAt(frame.data(), frame.size(), offset) < frame.size()) break;
    const std::uint32_t page = bigEndian32(&frame[0]);
    // Salts that differ from the header's mark a frame left over from an earlier run of the log.
    if (page == 0 || std::memcmp(&frame[8], &header[16], 8) != 0) break;  // not of this log
    // Only the page number and commit size of the frame header are summed, then the page; the
    // salts and the stored checksum are not.
    checksum.add(frame.data(), 8);
    checksum.add(frame.data() + kFrameHeaderSize, pageSize);
    // Because the sums chain, the walk cannot skip a bad frame: everything after it is ignored as
    // well.
    if (!checksum.matches(&frame[16])) break;
    if (page == 1) {
      // A page 1 that is no database header (another program's log) stamps nothing.
      pagesOne.push_back(stampOfHeader({frame.data() + kFrameHeaderSize, pageSize}).value_or(StoreStamp{}));
    }
    if (bigEndian32(&frame[4]) != 0) {  // the size of the file after the commit: a commit's last frame
      // pageOne is taken only at the first commit, from the last page 1 that commit holds; if that
      // commit holds no page 1, pageOne stays empty even when later commits hold one.
      if (!start.hasCommit && !pagesOne.empty()) start.pageOne = pagesOne.back();
      start.hasCommit = true;
      // Stamps of frames after the last commit are never added, matching the frames SQLite's
      // recovery would drop.
      for (const auto& pageOne : pagesOne) start.generations.push_back(pageOne.generation);
      pagesOne.clear();
    }
  }
  return start;
}

}  // namespace

// Sets the highest bit so isGeneration accepts the result, leaving 31 random bits.
std::uint32_t newGeneration() {
  std::random_device device;
  std::uniform_int_distribution<std::uint32_t> number;
  return number(device) | 0x80000000u;
}

std::optional<StoreStamp> stampOfHeader(std::span<const unsigned char> header) {
  // sizeof counts the terminating zero, so all 16 bytes are compared.
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  if (header.size() < kDatabaseHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
    return std::nullopt;
  return StoreStamp{bigEndian32(&header[kUserVersionOffset]), bigEndian32(&header[kApplicationIdOffset])};
}

std::optional<LogSalts> saltsOfLogHeader(std::span<const unsigned char> header) {
  // Only the magic is checked here, not the version or the checksum.
  if (header.size() < kLogHeaderSize || (bigEndian32(&header[0]) & ~1u) != kLogMagic) return std::nullopt;
  return LogSalts{bigEndian32(&header[16]), bigEndian32(&header[20])};
}

namespace {

// Owns a read-only descriptor, closed exactly once because copying is deleted.
class Descriptor {
 public:
  explicit Descriptor(const std::filesystem::path& file)
      : descriptor_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  bool isOpen() const { return descriptor_ >= 0; }

  // As many bytes as asked, fewer at the end of the file or on a failed read.
  std::size_t readAt(unsigned char* into, std::size_t size, std::uint64_t offset) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t read = ::pread(descriptor_, into + done, size - done, static_cast<off_t>(offset + done));
      // A read cut off by a signal is retried; an error or end of file stops with the bytes read
      // so far.
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) break;
      done += static_cast<std::size_t>(read);
    }
    return done;
  }

 private:
  int descriptor_;
};

}  // namespace

std::optional<StoreStamp> readStoreStamp(const std::filesystem::path& file) {
  const Descriptor descriptor(file);
  if (!descriptor.isOpen()) return std::nullopt;
  std::array<unsigned char, kDatabaseHeaderSize> header{};
  // A file shorter than 100 bytes counts as no store, like one with another header.
  if (descriptor.readAt(header.data(), header.size(), 0) < header.size()) return std::nullopt;
  return stampOfHeader(header);
}

LogStart readLogStart(const std::filesystem::path& log) {
  const Descriptor descriptor(log);
  if (!descriptor.isOpen()) return {};
  return readLogStartFrom([&](unsigned char* into, std::size_t size, std::uint64_t offset) {
    return descriptor.readAt(into, size, offset);
  });
}

LogStart readLogStart(std::span<const unsigned char> log) {
  return readLogStartFrom([&](unsigned char* into, std::size_t size, std::uint64_t offset) -> std::size_t {
    // Mimics a file read: past the end gives 0 bytes, near the end gives the tail, so asking for
    // 32 bytes at offset 20 of a 40-byte log copies 20.
    if (offset >= log.size()) return 0;
    const std::size_t count = std::min<std::size_t>(size, log.size() - offset);
    std::memcpy(into, log.data() + offset, count);
    return count;
  });
}

LogVerdict judgeLog(const std::optional<StoreStamp>& file, const LogStart& log) {
  if (!log.hasCommit) return LogVerdict::kNothingToApply;
  // A file without a store's header counts as generation 0, which isGeneration rejects, so an
  // unstamped log beside it is applied by the last line. A page 1 that was no database header also
  // records 0, matching it at the next check.
  const std::uint32_t fileGeneration = file ? file->generation : 0;
  if (std::find(log.generations.begin(), log.generations.end(), fileGeneration) != log.generations.end())
    return LogVerdict::kApply;
  // A page 1 without the highest bit set is no stamp and falls through to the file's own stamp.
  if (log.pageOne && isGeneration(log.pageOne->generation))
    return log.pageOne->continues == fileGeneration ? LogVerdict::kApply : LogVerdict::kSetAside;
  return isGeneration(fileGeneration) ? LogVerdict::kSetAside : LogVerdict::kApply;
}

}  // namespace platform::store
