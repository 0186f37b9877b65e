#pragma once

// For helper programs that a durability test kills in the middle of a save: counts the writes SQLite makes
// to its files (through the unix VFS's own system-call override) and, just before the n-th, says "stopped"
// on standard output and waits to be killed. So the parent kills at a point chosen by a count of writes,
// not by a timer.
//
//   stopBeforeSqliteWrite(n);   // 0: never stop, only count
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

using Write = ssize_t (*)(int, const void*, size_t);
using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);
inline Write realWrite = nullptr;
inline PositionedWrite realPwrite = nullptr;
inline PositionedWrite realPwrite64 = nullptr;

inline void countWrite() {
  if (++writes != stopBefore) return;
  std::fputs("stopped\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}

inline ssize_t countedWrite(int descriptor, const void* bytes, size_t size) {
  countWrite();
  return realWrite(descriptor, bytes, size);
}
inline ssize_t countedPwrite(int descriptor, const void* bytes, size_t size, off_t offset) {
  countWrite();
  return realPwrite(descriptor, bytes, size, offset);
}
inline ssize_t countedPwrite64(int descriptor, const void* bytes, size_t size, off_t offset) {
  countWrite();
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

// Counts from here on; `write` 0 never stops.
inline void stopBeforeSqliteWrite(long write) {
  namespace detail = stop_at_write_detail;
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  detail::replace(vfs, "write", detail::realWrite, &detail::countedWrite);
  detail::replace(vfs, "pwrite", detail::realPwrite, &detail::countedPwrite);
  detail::replace(vfs, "pwrite64", detail::realPwrite64, &detail::countedPwrite64);
  detail::writes = 0;
  detail::stopBefore = write;
}

inline long sqliteWritesSoFar() {
  return stop_at_write_detail::writes;
}

}  // namespace ftq::testing
