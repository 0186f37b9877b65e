#pragma once

#include <sys/stat.h>

#include <filesystem>

// The permission bits of a file or folder, to compare with octal literals (0600, 0700).
inline int permissionBits(const std::filesystem::path& path) {
  return static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

// Sets the process's file-creation mask for the test's duration. A mask of 0 shows what a program asks
// for itself: a file created 0644 stays 0644 instead of being narrowed by a careful user's mask.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};
