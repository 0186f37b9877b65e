#pragma once

// Makes a file immutable for the object's lifetime (the file system's immutable flag, as `chattr +i` sets
// it): nobody, root included, can then write, replace, rename or remove it. What a person meets when a
// file beside their data cannot be written.
//
//   ImmutableFile record(store.string() + "-logid");
//   if (!record.immutable()) GTEST_SKIP() << record.whyNot();

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class ImmutableFile {
 public:
  explicit ImmutableFile(const std::filesystem::path& file) : file_(file) { immutable_ = setFlag(true); }
  ~ImmutableFile() {
    if (immutable_) setFlag(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool immutable() const { return immutable_; }
  const std::string& whyNot() const { return whyNot_; }
  // The file can be written again.
  void release() {
    if (immutable_) setFlag(false);
    immutable_ = false;
  }

 private:
  bool setFlag(bool on) {
    const int descriptor = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done) whyNot_ = "the immutable flag cannot be set here (" + std::string(std::strerror(errno)) + ")";
    if (descriptor >= 0) ::close(descriptor);
    return done;
  }

  std::filesystem::path file_;
  bool immutable_ = false;
  std::string whyNot_;
};
