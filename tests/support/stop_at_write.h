#pragma once

// For helper programs that a durability test kills in the middle of a save: counts the writes SQLite makes
// to its files (through the unix VFS's own system-call override) and, just before the n-th, says "stopped"
// on standard output and waits to be killed. So the parent kills at a point chosen by a count of writes,
// not by a timer.
//
//   stopBeforeSqliteWrite(n);   // 0: never stop, only count
//   stopBeforeSqliteWrite(n, StopAt::kHalfWayThrough);   // the n-th write made in part: a torn write
//   ... work ...
//   sqliteWritesSoFar();

#include <signal.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

namespace ftq::testing {
namespace stop_at_write_detail {

inline long writes = 0;
inline long stopBefore = 0;
inline bool tear = false;

using Write = ssize_t (*)(int, const void*, size_t);
using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);
inline Write realWrite = nullptr;
inline PositionedWrite realPwrite = nullptr;
inline PositionedWrite realPwrite64 = nullptr;

// Counts the write; at the one to stop before, makes the first half of it (when tearing) and stops there.
template <class Write>
inline void countWrite(Write&& writeHalf) {
  if (++writes != stopBefore) return;
  if (tear) writeHalf();
  std::fputs("stopped\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}

inline ssize_t countedWrite(int descriptor, const void* bytes, size_t size) {
  countWrite([&] { realWrite(descriptor, bytes, size / 2); });
  return realWrite(descriptor, bytes, size);
}
inline ssize_t countedPwrite(int descriptor, const void* bytes, size_t size, off_t offset) {
  countWrite([&] { realPwrite(descriptor, bytes, size / 2, offset); });
  return realPwrite(descriptor, bytes, size, offset);
}
inline ssize_t countedPwrite64(int descriptor, const void* bytes, size_t size, off_t offset) {
  countWrite([&] { realPwrite64(descriptor, bytes, size / 2, offset); });
  return realPwrite64(descriptor, bytes, size, offset);
}

template <class Function>
void replace(sqlite3_vfs* vfs, const char* name, Function& real, Function counted) {
  auto current = vfs->xGetSystemCall(vfs, name);
  if (current == nullptr) return;
  if (real == nullptr) real = reinterpret_cast<Function>(current);
  vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(counted));
}

}  // namespace stop_at_write_detail

// Where the write to stop at is cut: before it, or half way through it (a kill or a power loss in the middle
// of a write leaves part of it on disk).
enum class StopAt { kBefore, kHalfWayThrough };

// Counts from here on; `write` 0 never stops.
inline void stopBeforeSqliteWrite(long write, StopAt stopAt = StopAt::kBefore) {
  namespace detail = stop_at_write_detail;
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  detail::replace(vfs, "write", detail::realWrite, &detail::countedWrite);
  detail::replace(vfs, "pwrite", detail::realPwrite, &detail::countedPwrite);
  detail::replace(vfs, "pwrite64", detail::realPwrite64, &detail::countedPwrite64);
  detail::writes = 0;
  detail::stopBefore = write;
  detail::tear = stopAt == StopAt::kHalfWayThrough;
}

inline long sqliteWritesSoFar() {
  return stop_at_write_detail::writes;
}

}  // namespace ftq::testing
