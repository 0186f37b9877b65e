#pragma once

// A small file system of its own, for what a person meets on a full device: a tmpfs of the given size
// mounted on a fresh temporary folder (the tests run as root), unmounted and removed at the end.
//
//   SmallDisk disk(512 * 1024);
//   if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
//   ... put files under disk.path() ...
//   disk.fill();      // every free byte taken: the next file write fails with ENOSPC
//   disk.fill(8192);  // all but 8 KiB taken (tmpfs counts whole pages of 4 KiB)
//   disk.release();   // the space is back
//
// Where mounting is not permitted (no root, a container without the capability), the folder is an
// ordinary one and mounted() says so.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes) : folder_("ftq-small-disk") {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) {
      whyNotMounted_ = "a small tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) +
                       "); this test needs root and the right to mount";
    }
  }

  ~SmallDisk() {
    // Detached even while a file is still open on it; the folder below is then removed by folder_.
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }

  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  bool mounted() const { return mounted_; }
  const std::string& whyNotMounted() const { return whyNotMounted_; }

  // Takes every free byte with a filler file, in ever smaller pieces down to a single byte, then gives
  // `leaveFree` bytes back.
  void fill(std::size_t leaveFree = 0) {
    const int descriptor = ::open(fillerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) throw std::runtime_error("SmallDisk: cannot make the filler file");
    const std::vector<char> zeros(64 * 1024, 0);
    for (std::size_t piece = zeros.size(); piece > 0; piece /= 2) {
      while (::write(descriptor, zeros.data(), piece) == static_cast<ssize_t>(piece)) {
      }
    }
    const off_t filled = ::lseek(descriptor, 0, SEEK_END);
    const off_t kept =
        filled - static_cast<off_t>(std::min<std::size_t>(leaveFree, static_cast<std::size_t>(filled)));
    const bool shrunk = ::ftruncate(descriptor, kept) == 0;
    ::close(descriptor);
    if (!shrunk) throw std::runtime_error("SmallDisk: cannot give room back");
  }

  void release() {
    std::error_code ignored;
    std::filesystem::remove(fillerPath(), ignored);
  }

 private:
  std::filesystem::path fillerPath() const { return folder_.path() / ".filler"; }

  TemporaryFolder folder_;
  bool mounted_ = false;
  std::string whyNotMounted_;
};
