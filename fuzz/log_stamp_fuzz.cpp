// Feeds outside bytes to the reader of a store's write-ahead log, which the open reads before SQLite does and
// which a kill, a damaged disk, a backup put back or another program can leave in any state. A log read in
// part never holds more than the whole: its commits and the generations of its pages 1 are the whole's first
// ones, as SQLite's recovery, reading frames in order, would take them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/store/log_stamp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::store::readLogStart;
  const std::span<const unsigned char> log(data, size);
  const auto whole = readLogStart(log);
  const auto part = readLogStart(log.first(size / 2));
  if (!whole.hasCommit && !whole.generations.empty()) std::abort();
  if (part.hasCommit && !whole.hasCommit) std::abort();
  if (part.generations.size() > whole.generations.size() ||
      !std::equal(part.generations.begin(), part.generations.end(), whole.generations.begin()))
    std::abort();
  if (part.hasCommit && !(part.pageOne == whole.pageOne)) std::abort();
  for (const auto& stamp : {whole.pageOne, part.pageOne}) {
    if (stamp) platform::store::judgeLog(stamp, whole);
  }
  return 0;
}
