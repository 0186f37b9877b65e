#pragma once

// Fingerprints of a store file, by which the record beside the store (log_identity.h) ties each log to the
// file it belongs to. A fingerprint is made from a digest of each page of the file: a checkpoint changes only
// the pages its log holds, so the fingerprint of the file a checkpoint will make comes from the digests of
// the file as it is and the log's own pages, without reading the whole file again. Used inside the store
// only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sqlite3_file;

namespace platform::store {

// 128 bits of a SHA-256, in hexadecimal.
using FileFingerprint = std::string;

// The digests of a file's pages (of the page size its SQLite header gives, 4096 bytes for a file that has
// none), and its length.
class PageDigests {
 public:
  // One read of the whole file; nothing when it cannot be read.
  static std::optional<PageDigests> ofFile(const std::filesystem::path& file);
  // The same through SQLite's own handle of a file a connection holds open: a descriptor of ours, once
  // closed, would drop every lock the process holds on the file.
  static std::optional<PageDigests> ofOpenFile(sqlite3_file* file);
  static PageDigests ofBytes(std::span<const unsigned char> bytes);

  // A SHA-256 over the page size, the length and the pages' digests.
  FileFingerprint fingerprint() const;

  // The file that a complete checkpoint of `log` makes of this one: each page the log holds up to its last
  // commit, in its latest form, and the file cut or grown to the size that commit gives. The log is read as
  // SQLite reads it after a crash: its frames count up to the last commit whose salts and checksums hold.
  // This file unchanged when the log holds no commit. Nothing when the log cannot be read, holds pages of
  // another size, or would keep a page this file holds only in part.
  std::optional<PageDigests> withLog(const std::filesystem::path& log) const;

  bool operator==(const PageDigests&) const = default;

  using PageDigest = std::array<unsigned char, 16>;

 private:
  // Bytes at an offset: fewer at the end of the file, nothing on a failed read.
  using ReadAt = std::function<std::optional<std::size_t>(unsigned char*, std::size_t, std::uint64_t)>;
  static std::optional<PageDigests> ofReader(const ReadAt& readAt);
  // What a log holds up to its last commit.
  struct CommittedLog;
  // The log read as SQLite's recovery reads it; nothing when it cannot be read.
  static std::optional<CommittedLog> readCommittedLog(int log);
  std::optional<PageDigests> withFrames(int log, const CommittedLog& committed) const;

  std::uint32_t pageSize_ = 0;
  std::uint64_t length_ = 0;
  std::vector<PageDigest> pages_;  // the last one short when the length is not a whole number of pages
};

// The fingerprint of the file as it is; nothing when it cannot be read.
std::optional<FileFingerprint> fingerprintOfFile(const std::filesystem::path& file);

// Fingerprints of the form records were kept in before: 128 bits of a SHA-256 of all the file's bytes. A
// record of that form found beside a store is judged by these, once, when the store opens.
std::optional<FileFingerprint> wholeFileFingerprintOfFile(const std::filesystem::path& file);
FileFingerprint wholeFileFingerprintOfBytes(std::span<const unsigned char> bytes);

}  // namespace platform::store
