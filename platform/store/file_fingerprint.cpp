/*
 * Works out fingerprints of SQLite store files from a SHA-256 digest of each page, and predicts
 * the file that a checkpoint of a WAL log would leave. The ofFile, ofOpenFile and ofBytes readers
 * fill the page digests, with ofFile and ofOpenFile going through ofReader. withLog reads the
 * log's committed frames with readCommittedLog, then withFrames swaps the digests of the pages the
 * log holds and cuts or grows the list to the committed size. fingerprint hashes the page size,
 * the length and the digests, so two PageDigests that compare equal give the same fingerprint. The
 * whole-file fingerprints hash every byte instead.
 */
#include "file_fingerprint.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace platform::store {
namespace {

constexpr std::size_t kFingerprintBytes = 16;
constexpr std::uint32_t kPageSizeWithoutHeader = 4096;

// SHA-256, one digest after another on the same context.
class Sha256 {
 public:
  // EVP_MD_fetch with a null library context uses the default provider. Either pointer being null
  // means SHA-256 cannot be computed at all, so construction throws rather than leaving an object
  // that returns empty digests.
  Sha256() : algorithm_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {
    if (!algorithm_ || !context_) throw std::runtime_error("SHA-256 is not available");
    begin();
  }
  void begin() { EVP_DigestInit_ex(context_.get(), algorithm_.get(), nullptr); }
  void add(const void* bytes, std::size_t size) { EVP_DigestUpdate(context_.get(), bytes, size); }
  // The digest of what was added since `begin`; the next digest begins.
  std::array<unsigned char, 32> finish() {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
    begin();
    return digest;
  }

 private:
  struct AlgorithmDeleter {
    void operator()(EVP_MD* algorithm) const { EVP_MD_free(algorithm); }
  };
  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD, AlgorithmDeleter> algorithm_;
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

// Only the first kFingerprintBytes (16) bytes are written out, as two lowercase hex digits each,
// so a fingerprint is always 32 characters long.
FileFingerprint hexOfFirstBytes(const std::array<unsigned char, 32>& digest) {
  std::string hex;
  for (std::size_t i = 0; i < kFingerprintBytes; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

bool isPageSize(std::uint32_t size) {
  // A power of two has a single bit set, so clearing its lowest set bit with size & (size - 1)
  // gives zero: for example, 4096 & 4095 == 0, while 768 & 767 != 0.
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The page size a SQLite file's header gives; the default for a file without one.
std::uint32_t pageSizeOf(std::span<const unsigned char> start) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  if (start.size() < 100 || std::memcmp(start.data(), kMagic, sizeof kMagic) != 0)
    return kPageSizeWithoutHeader;
  // The page size is a big-endian 16-bit field. For example, bytes 0x10 0x00 give 4096, while
  // bytes 0x03 0x00 give 768, which is not a power of two and falls back to 4096.
  const std::uint32_t size = (std::uint32_t{start[16]} << 8) | start[17];
  // 65536 does not fit in 16 bits, so the header stores it as 1.
  if (size == 1) return 65536;
  return isPageSize(size) ? size : kPageSizeWithoutHeader;
}

// Reads exactly `size` bytes at `offset`, or fewer at the end of the file; nothing on a failed read.
std::optional<std::size_t> readAt(int descriptor, unsigned char* into, std::size_t size,
                                  std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t read = ::pread(descriptor, into + done, size - done, static_cast<off_t>(offset + done));
    // A read interrupted by a signal is retried. Any other error makes the whole read fail, even
    // if some bytes were already read.
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return std::nullopt;
    // A return of zero means end of file, so the caller gets a short count, which it takes as the
    // last chunk.
    if (read == 0) break;
    done += static_cast<std::size_t>(read);
  }
  return done;
}

class Descriptor {
 public:
  explicit Descriptor(const std::filesystem::path& file)
      : descriptor_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  bool isOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

// The running checksum of a SQLite log, over 32-bit words of the byte order its magic names.
struct LogChecksum {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool bigEndianWords = false;

  // The bytes are taken in 8-byte pairs of words, and every caller passes a multiple of 8. The
  // sums carry on across calls, so the header and then each frame, in order, build one running
  // checksum.
  void add(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      first += word(bytes + i) + second;
      second += word(bytes + i + 4) + first;
    }
  }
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

constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // the lowest bit tells the checksums' byte order
constexpr std::uint32_t kLogFormatVersion = 3007000;

PageDigests::PageDigest digestOf(Sha256& sha, std::span<const unsigned char> page) {
  sha.add(page.data(), page.size());
  const auto digest = sha.finish();
  PageDigests::PageDigest first{};
  std::copy_n(digest.begin(), first.size(), first.begin());
  return first;
}

}  // namespace

// What a log holds up to its last commit: where the latest frame of each page is, and the file's size in
// pages after that commit (0: no commit).
struct PageDigests::CommittedLog {
  std::uint32_t pageSize = 0;
  std::uint32_t pages = 0;
  std::array<unsigned char, 8> salts{};                          // as the log's header holds them
  std::unordered_map<std::uint32_t, std::uint64_t> latestFrame;  // page number (from 1): offset of its frame
};

std::optional<PageDigests::CommittedLog> PageDigests::readCommittedLog(int log) {
  CommittedLog committed;
  std::array<unsigned char, kLogHeaderSize> header{};
  const auto headerRead = readAt(log, header.data(), header.size(), 0);
  if (!headerRead) return std::nullopt;
  if (*headerRead < header.size()) return committed;
  const std::uint32_t magic = bigEndian32(&header[0]);
  const std::uint32_t pageSize = bigEndian32(&header[8]);
  // The magic is compared with its lowest bit masked off, since that bit only chooses the word
  // order. A log with a bad magic, page size or header checksum yields a CommittedLog with zero
  // pages, so withFrames leaves the file unchanged.
  if ((magic & ~1u) != kLogMagic || !isPageSize(pageSize)) return committed;  // SQLite applies nothing
  if (bigEndian32(&header[4]) != kLogFormatVersion) return std::nullopt;      // SQLite refuses it
  LogChecksum checksum{.bigEndianWords = (magic & 1) != 0};
  checksum.add(header.data(), 24);
  if (!checksum.matches(&header[24])) return committed;
  committed.pageSize = pageSize;
  std::copy_n(&header[16], committed.salts.size(), committed.salts.begin());

  // Frames follow the 32-byte header back to back. With 4096-byte pages each frame is 4120 bytes,
  // so the second one starts at 4152.
  std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> uncommitted;
  for (std::uint64_t offset = kLogHeaderSize;; offset += frame.size()) {
    const auto read = readAt(log, frame.data(), frame.size(), offset);
    if (!read) return std::nullopt;
    if (*read < frame.size()) break;
    const std::uint32_t page = bigEndian32(&frame[0]);
    const std::uint32_t pagesAfterCommit = bigEndian32(&frame[4]);
    // A frame whose salts differ from the header's is left over from an earlier use of the log, so
    // the scan ends there, as it does at the first checksum that fails.
    if (page == 0 || std::memcmp(&frame[8], &header[16], 8) != 0) break;  // not of this log's salts
    checksum.add(frame.data(), 8);
    checksum.add(frame.data() + kFrameHeaderSize, pageSize);
    if (!checksum.matches(&frame[16])) break;
    uncommitted.emplace_back(page, offset);
    // Frames are held back until a commit frame, the one with a nonzero page count. For example,
    // frames for pages 3 and 5 followed by a commit of 7 pages, and then page 3 again with no
    // commit, give latestFrame {3: first frame, 5} and pages 7.
    if (pagesAfterCommit != 0) {
      for (const auto& [number, at] : uncommitted) committed.latestFrame[number] = at;
      uncommitted.clear();
      committed.pages = pagesAfterCommit;
    }
  }
  return committed;
}

std::optional<PageDigests> PageDigests::ofReader(const ReadAt& readAt) {
  std::array<unsigned char, 100> start{};
  const auto startRead = readAt(start.data(), start.size(), 0);
  if (!startRead) return std::nullopt;

  PageDigests digests;
  digests.pageSize_ = pageSizeOf({start.data(), *startRead});
  Sha256 sha;
  // Many pages a read: one call per page would cost as much as their digests.
  std::vector<unsigned char> buffer(std::size_t{digests.pageSize_} * 64);
  for (std::uint64_t offset = 0;;) {
    const auto read = readAt(buffer.data(), buffer.size(), offset);
    if (!read) return std::nullopt;
    for (std::size_t at = 0; at < *read; at += digests.pageSize_)
      digests.pages_.push_back(
          digestOf(sha, {buffer.data() + at, std::min<std::size_t>(digests.pageSize_, *read - at)}));
    offset += *read;
    digests.length_ = offset;
    if (*read < buffer.size()) break;
  }
  return digests;
}

std::optional<PageDigests> PageDigests::ofFile(const std::filesystem::path& file) {
  const Descriptor descriptor(file);
  if (!descriptor.isOpen()) return std::nullopt;
  return ofReader([&](unsigned char* into, std::size_t size, std::uint64_t offset) {
    return readAt(descriptor.get(), into, size, offset);
  });
}

std::optional<PageDigests> PageDigests::ofOpenFile(sqlite3_file* file) {
  if (!file || !file->pMethods) return std::nullopt;
  sqlite3_int64 length = 0;
  if (file->pMethods->xFileSize(file, &length) != SQLITE_OK) return std::nullopt;
  const auto end = static_cast<std::uint64_t>(length);
  return ofReader([&](unsigned char* into, std::size_t size,
                      std::uint64_t offset) -> std::optional<std::size_t> {
    // Reads are clamped to the size xFileSize reported. A request at or past the end returns 0,
    // which ends ofReader's loop, so xRead is never asked for bytes beyond that size.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, end > offset ? end - offset : 0));
    if (wanted == 0) return std::size_t{0};
    if (file->pMethods->xRead(file, into, static_cast<int>(wanted), static_cast<sqlite3_int64>(offset)) !=
        SQLITE_OK)
      return std::nullopt;
    return wanted;
  });
}

PageDigests PageDigests::ofBytes(std::span<const unsigned char> bytes) {
  PageDigests digests;
  digests.pageSize_ = pageSizeOf(bytes);
  digests.length_ = bytes.size();
  Sha256 sha;
  for (std::size_t at = 0; at < bytes.size(); at += digests.pageSize_)
    digests.pages_.push_back(
        digestOf(sha, bytes.subspan(at, std::min<std::size_t>(digests.pageSize_, bytes.size() - at))));
  return digests;
}

FileFingerprint PageDigests::fingerprint() const {
  Sha256 sha;
  std::array<unsigned char, 12> sizes{};
  // The page size is written as 4 bytes and the length as 8 bytes, both big-endian. A file of
  // 4096-byte pages begins 00 00 10 00.
  for (int i = 0; i < 4; ++i) sizes[i] = static_cast<unsigned char>(pageSize_ >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) sizes[4 + i] = static_cast<unsigned char>(length_ >> (56 - 8 * i));
  sha.add(sizes.data(), sizes.size());
  sha.add(pages_.data(), pages_.size() * sizeof(PageDigest));
  return hexOfFirstBytes(sha.finish());
}

std::optional<PageDigests> PageDigests::withLog(const std::filesystem::path& log) const {
  const Descriptor descriptor(log);
  // The errno read here was set by the failed open. A log that does not exist means there is
  // nothing to apply, so the file's own digests are returned; any other failure to open gives
  // nothing.
  if (!descriptor.isOpen()) return errno == ENOENT ? std::optional(*this) : std::nullopt;
  const auto committed = readCommittedLog(descriptor.get());
  if (!committed) return std::nullopt;
  return withFrames(descriptor.get(), *committed);
}

std::optional<PageDigests> PageDigests::withFrames(int log, const CommittedLog& committed) const {
  if (committed.pages == 0) return *this;
  // An empty file takes on the log's page size. A file that has pages must have the same page size
  // as the log, or the digests could not be lined up.
  if (!pages_.empty() && committed.pageSize != pageSize_) return std::nullopt;

  Sha256 sha;
  PageDigests result;
  result.pageSize_ = committed.pageSize;
  result.length_ = std::uint64_t{committed.pages} * committed.pageSize;
  result.pages_.assign(pages_.begin(),
                       pages_.begin() + std::min<std::size_t>(pages_.size(), committed.pages));
  // This is true when the last page is partial and the commit keeps it. For example, 10000 bytes
  // in 4096-byte pages is 3 pages with the third partial; a commit of 3 or more pages keeps it, so
  // the log must hold page 3, or its digest would cover only 1808 bytes and not the zero-padded
  // page.
  const bool lastIsPartial = length_ % pageSize_ != 0 && pages_.size() <= committed.pages;
  if (result.pages_.size() < committed.pages) {
    // Pages past the end of the file that the log does not hold read as zeros once the file is grown.
    const std::vector<unsigned char> zeros(committed.pageSize, 0);
    result.pages_.resize(committed.pages, digestOf(sha, zeros));
  }
  std::vector<unsigned char> frame(kFrameHeaderSize + committed.pageSize);
  for (const auto& [number, offset] : committed.latestFrame) {
    if (number > committed.pages) continue;  // cut off by the commit
    const auto read = readAt(log, frame.data(), frame.size(), offset);
    if (!read || *read != frame.size()) return std::nullopt;
    // The frame the index names must be of this page and of this log.
    if (bigEndian32(&frame[0]) != number || std::memcmp(&frame[8], committed.salts.data(), 8) != 0)
      return std::nullopt;
    // Page numbers start at 1, which is why the index is number - 1. Every page the log holds,
    // including ones beyond the old end of the file, takes its digest from its latest committed
    // frame.
    result.pages_[number - 1] = digestOf(sha, {frame.data() + kFrameHeaderSize, committed.pageSize});
  }
  // A page the file holds only in part, kept and padded with zeros: its digest would need its bytes.
  if (lastIsPartial && !committed.latestFrame.contains(static_cast<std::uint32_t>(pages_.size())))
    return std::nullopt;
  return result;
}

std::optional<FileFingerprint> fingerprintOfFile(const std::filesystem::path& file) {
  const auto digests = PageDigests::ofFile(file);
  if (!digests) return std::nullopt;
  return digests->fingerprint();
}

FileFingerprint wholeFileFingerprintOfBytes(std::span<const unsigned char> bytes) {
  Sha256 sha;
  sha.add(bytes.data(), bytes.size());
  return hexOfFirstBytes(sha.finish());
}

std::optional<FileFingerprint> wholeFileFingerprintOfFile(const std::filesystem::path& file) {
  const Descriptor descriptor(file);
  if (!descriptor.isOpen()) return std::nullopt;
  Sha256 sha;
  // The file is hashed in 1 MiB chunks, and a short read marks the last chunk.
  std::vector<unsigned char> buffer(1 << 20);
  for (std::uint64_t offset = 0;;) {
    const auto read = readAt(descriptor.get(), buffer.data(), buffer.size(), offset);
    if (!read) return std::nullopt;
    sha.add(buffer.data(), *read);
    offset += *read;
    if (*read < buffer.size()) break;
  }
  return hexOfFirstBytes(sha.finish());
}

}  // namespace platform::store
