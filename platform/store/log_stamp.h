#pragma once

// Which write-ahead log belongs to which store file, told by the two files themselves.
//
// The header of a store file carries a generation in `PRAGMA user_version` (a random number with its highest
// bit set, told so from the small versions other programs keep there). The store writes page 1, where the
// header is, into a log at two moments:
//   - the stamp, in the first commit of every log it begins: a new generation, and in
//     `PRAGMA application_id` the generation of the file the log begins on (the one it continues);
//   - the seal, in a commit of its own right before the store's own checkpoints (and the close's): a new
//     generation again, which the file carries once the checkpoint has written it.
// A checkpoint writes the log's pages in the order of their numbers, so page 1 first: a file that a checkpoint
// has begun to write carries the log's last generation, and an older copy of a log the file has taken in
// whole does not hold the seal the file carries.
//
// At the open, before SQLite is given the file, the store reads the file's header and the log's header and
// frames as SQLite's recovery reads them (both documented file formats) and judges the log:
//   1. a log without a commit (none, empty, a torn header, frames that do not hold): SQLite applies nothing
//      of it, and neither does the store;
//   2. a log that holds the generation the file carries (a checkpoint was cut off after it wrote page 1, or
//      before the log was emptied): applied;
//   3. a log whose first commit holds the stamp: applied when it continues the file's generation, set aside
//      otherwise (another store's, an older copy's, or the live log beside an older file put back alone);
//   4. a log without the stamp: beside a file the store has stamped it is none of the store's (every log the
//      store begins starts with the stamp) and is set aside; beside a file the store never stamped (written by
//      an earlier build, another program or the original devices) it is applied, as plain SQLite applies it.
// Nothing here reads a file while a connection of this process has it open. Used inside the store only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform::store {

// The two header fields of a store file that carry its stamp.
struct StoreStamp {
  std::uint32_t generation = 0;  // user_version
  std::uint32_t continues = 0;   // application_id: the generation of the file the log began on
  bool operator==(const StoreStamp&) const = default;
};

// Whether the number is a generation the store gave (its highest bit set).
inline bool isGeneration(std::uint32_t number) {
  return (number & 0x80000000u) != 0;
}
// A new generation.
std::uint32_t newGeneration();

// The log's salts, which change each time it begins again.
struct LogSalts {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool operator==(const LogSalts&) const = default;
};

// What a log holds up to its last commit, read as SQLite's recovery reads it.
struct LogStart {
  bool hasCommit = false;
  LogSalts salts;
  // Page 1 as the first commit leaves it, when the commit holds it.
  std::optional<StoreStamp> pageOne;
  // The generations of every page 1 the log holds, in their order.
  std::vector<std::uint32_t> generations;
};

// The stamp in a database header (at least its first 100 bytes); nothing for bytes that are no SQLite header.
std::optional<StoreStamp> stampOfHeader(std::span<const unsigned char> header);
// The log's salts from its header (at least 32 bytes); nothing for bytes that are no log header.
std::optional<LogSalts> saltsOfLogHeader(std::span<const unsigned char> header);

// Reads a file that no connection has open; nothing when it is missing, short or no store.
std::optional<StoreStamp> readStoreStamp(const std::filesystem::path& file);
// Reads a log that no connection has open; a missing log has no commit.
LogStart readLogStart(const std::filesystem::path& log);
LogStart readLogStart(std::span<const unsigned char> log);

enum class LogVerdict {
  kNothingToApply,  // SQLite applies nothing of it
  kApply,
  kSetAside,
};
// `file` is nothing for a file without a store's header.
LogVerdict judgeLog(const std::optional<StoreStamp>& file, const LogStart& log);

}  // namespace platform::store
