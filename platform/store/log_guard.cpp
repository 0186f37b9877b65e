/*
 * Builds a VFS that copies SQLite's default one and changes only how the main database file is
 * opened. That file gets a GuardedFile header placed in front of the default VFS's own file
 * object, plus a method table that forwards every call to the default file's methods. The one
 * exception is xShmLock, which can be refused. guardedVfsName builds and registers the VFS once.
 * LogRestartAllowed finds a connection's GuardedFile through a file control and raises its flag
 * for as long as the object lives.
 */
#include "log_guard.h"

#include <mutex>

namespace platform::store {
namespace {

// The wal-index's locks: 0 the writer's, 1 the checkpointer's, 2 recovery's, 3 to 7 the readers'.
constexpr int kSecondReaderLock = 4;
// Starting at kSecondReaderLock, a span of this many covers locks 4 through 7.
constexpr int kReaderLocksButTheFirst = 4;

// The store file as SQLite holds it: the default VFS's file follows this header in the same memory.
struct GuardedFile {
  // Must stay the first member, because SQLite passes back the address of base and guarded() reads
  // that same address as the whole GuardedFile.
  sqlite3_file base;
  bool restartAllowed;
  // this + 1 is the first byte after the header, and szOsFile in makeGuardedVfs reserves room for
  // the default VFS's file object there.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

GuardedFile* guarded(sqlite3_file* file) {
  return reinterpret_cast<GuardedFile*>(file);
}
sqlite3_file* real(sqlite3_file* file) {
  return guarded(file)->real();
}
const sqlite3_io_methods& realMethods(sqlite3_file* file) {
  return *real(file)->pMethods;
}

// Only the exact request is refused: an exclusive lock with offset 4 and count 4. Unlocking that
// range, shared locks and any other range all pass through. For example, offset 4, count 4,
// SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE reaches the default VFS even while restartAllowed is
// false.
int guardedShmLock(sqlite3_file* file, int offset, int count, int flags) {
  const bool restart = offset == kSecondReaderLock && count == kReaderLocksButTheFirst &&
                       flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE);
  if (restart && !guarded(file)->restartAllowed) return SQLITE_BUSY;
  return realMethods(file).xShmLock(real(file), offset, count, flags);
}

// Version 3 declares every method below. Each one checks the default file's iVersion before
// calling a method that version may lack.
const sqlite3_io_methods kGuardedMethods = {
    3,
    [](sqlite3_file* file) { return realMethods(file).xClose(real(file)); },
    [](sqlite3_file* file, void* into, int size, sqlite3_int64 offset) {
      return realMethods(file).xRead(real(file), into, size, offset);
    },
    [](sqlite3_file* file, const void* bytes, int size, sqlite3_int64 offset) {
      return realMethods(file).xWrite(real(file), bytes, size, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) { return realMethods(file).xTruncate(real(file), size); },
    [](sqlite3_file* file, int flags) { return realMethods(file).xSync(real(file), flags); },
    [](sqlite3_file* file, sqlite3_int64* size) { return realMethods(file).xFileSize(real(file), size); },
    [](sqlite3_file* file, int lock) { return realMethods(file).xLock(real(file), lock); },
    [](sqlite3_file* file, int lock) { return realMethods(file).xUnlock(real(file), lock); },
    [](sqlite3_file* file, int* reserved) { return realMethods(file).xCheckReservedLock(real(file), reserved); },
    [](sqlite3_file* file, int operation, void* argument) {
      return realMethods(file).xFileControl(real(file), operation, argument);
    },
    [](sqlite3_file* file) { return realMethods(file).xSectorSize(real(file)); },
    [](sqlite3_file* file) { return realMethods(file).xDeviceCharacteristics(real(file)); },
    [](sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
      // A version 1 default file has no shared memory, so the call reports an error instead of
      // calling a member it lacks.
      if (realMethods(file).iVersion < 2) return SQLITE_IOERR_SHMMAP;
      return realMethods(file).xShmMap(real(file), region, size, extend, memory);
    },
    guardedShmLock,
    [](sqlite3_file* file) {
      if (realMethods(file).iVersion >= 2) realMethods(file).xShmBarrier(real(file));
    },
    [](sqlite3_file* file, int remove) {
      if (realMethods(file).iVersion < 2) return SQLITE_OK;
      return realMethods(file).xShmUnmap(real(file), remove);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, int size, void** memory) {
      // Returning SQLITE_OK with a null pointer tells SQLite no mapping is available, so it reads
      // the page through xRead.
      if (realMethods(file).iVersion < 3) {
        *memory = nullptr;
        return SQLITE_OK;
      }
      return realMethods(file).xFetch(real(file), offset, size, memory);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, void* memory) {
      if (realMethods(file).iVersion < 3) return SQLITE_OK;
      return realMethods(file).xUnfetch(real(file), offset, memory);
    },
};

// pAppData holds the default VFS, stored there by makeGuardedVfs.
sqlite3_vfs* defaultVfs(sqlite3_vfs* guardedVfs) {
  return static_cast<sqlite3_vfs*>(guardedVfs->pAppData);
}

// The store file goes through the guard; its log and other files are the default VFS's own.
int guardedOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* real = defaultVfs(vfs);
  // Other files are opened directly into the slot SQLite gave. They carry the default methods and
  // no header, which is why guardedFileOf compares method tables.
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return real->xOpen(real, name, file, flags, outFlags);
  auto* opened = reinterpret_cast<GuardedFile*>(file);
  // Both pMethods start null so that a failed open leaves them null, and SQLite then does not call
  // xClose on this file.
  opened->base.pMethods = nullptr;
  opened->restartAllowed = false;
  opened->real()->pMethods = nullptr;
  const int code = real->xOpen(real, name, opened->real(), flags, outFlags);
  // The guarded table is installed only once the default file has methods; otherwise the close
  // lambda would forward to a null table.
  if (opened->real()->pMethods) opened->base.pMethods = &kGuardedMethods;
  return code;
}

sqlite3_vfs makeGuardedVfs() {
  sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  // The struct copy keeps iVersion, mxPathname and the default's function pointers; the lines
  // below replace the ones that must reach the default VFS with that VFS as argument.
  sqlite3_vfs vfs = *real;
  vfs.szOsFile = static_cast<int>(sizeof(GuardedFile)) + real->szOsFile;
  // Left null for sqlite3_vfs_register, which links the VFS into its list.
  vfs.pNext = nullptr;
  vfs.zName = "ftq-store";
  vfs.pAppData = real;
  vfs.xOpen = guardedOpen;
  // The rest is the default VFS's, given itself.
  vfs.xDelete = [](sqlite3_vfs* v, const char* name, int sync) {
    return defaultVfs(v)->xDelete(defaultVfs(v), name, sync);
  };
  vfs.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* result) {
    return defaultVfs(v)->xAccess(defaultVfs(v), name, flags, result);
  };
  vfs.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
    return defaultVfs(v)->xFullPathname(defaultVfs(v), name, size, out);
  };
  vfs.xDlOpen = [](sqlite3_vfs* v, const char* name) { return defaultVfs(v)->xDlOpen(defaultVfs(v), name); };
  vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) { defaultVfs(v)->xDlError(defaultVfs(v), size, out); };
  vfs.xDlSym = [](sqlite3_vfs* v, void* library, const char* symbol) {
    return defaultVfs(v)->xDlSym(defaultVfs(v), library, symbol);
  };
  vfs.xDlClose = [](sqlite3_vfs* v, void* library) { defaultVfs(v)->xDlClose(defaultVfs(v), library); };
  vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) {
    return defaultVfs(v)->xRandomness(defaultVfs(v), size, out);
  };
  vfs.xSleep = [](sqlite3_vfs* v, int microseconds) { return defaultVfs(v)->xSleep(defaultVfs(v), microseconds); };
  vfs.xCurrentTime = [](sqlite3_vfs* v, double* now) { return defaultVfs(v)->xCurrentTime(defaultVfs(v), now); };
  vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
    return defaultVfs(v)->xGetLastError(defaultVfs(v), size, out);
  };
  if (real->iVersion >= 2 && real->xCurrentTimeInt64)
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* now) {
      return defaultVfs(v)->xCurrentTimeInt64(defaultVfs(v), now);
    };
  // System calls are the default VFS's: whoever overrides one there (a test counting writes) reaches the store.
  if (real->iVersion >= 3) {
    vfs.xSetSystemCall = [](sqlite3_vfs* v, const char* name, sqlite3_syscall_ptr call) {
      return defaultVfs(v)->xSetSystemCall(defaultVfs(v), name, call);
    };
    vfs.xGetSystemCall = [](sqlite3_vfs* v, const char* name) {
      return defaultVfs(v)->xGetSystemCall(defaultVfs(v), name);
    };
    vfs.xNextSystemCall = [](sqlite3_vfs* v, const char* name) {
      return defaultVfs(v)->xNextSystemCall(defaultVfs(v), name);
    };
  }
  return vfs;
}

GuardedFile* guardedFileOf(sqlite3* database) {
  sqlite3_file* file = nullptr;
  // Answers null when the main file was not opened through this VFS, including when the file
  // control fails.
  if (sqlite3_file_control(database, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      file->pMethods != &kGuardedMethods)
    return nullptr;
  return guarded(file);
}

}  // namespace

const char* guardedVfsName() {
  // The static initialisation runs once, and call_once keeps registration to one call. The 0
  // leaves the default VFS as SQLite's default.
  static sqlite3_vfs vfs = makeGuardedVfs();
  static std::once_flag registered;
  std::call_once(registered, [] { sqlite3_vfs_register(&vfs, 0); });
  // The name stays valid for the program's life because vfs is static.
  return vfs.zName;
}

LogRestartAllowed::LogRestartAllowed(sqlite3* database) {
  // On a connection not opened through the guard, allowed_ stays null and the destructor changes
  // nothing.
  if (auto* file = guardedFileOf(database)) {
    file->restartAllowed = true;
    // The pointer points into the connection's file object, so this guard must end before the
    // connection closes.
    allowed_ = &file->restartAllowed;
  }
}

LogRestartAllowed::~LogRestartAllowed() {
  if (allowed_) *allowed_ = false;
}

}  // namespace platform::store
