#include "container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_io.h"

namespace platform {
namespace {

std::filesystem::path environmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path rootFromEnvironment() {
  if (auto home = environmentPath("FTQ_HOME"); !home.empty()) return home;
  if (auto data = environmentPath("XDG_DATA_HOME"); !data.empty()) return data / "ftq";
  if (auto user = environmentPath("HOME"); !user.empty()) return user / ".local" / "share" / "ftq";
  return std::filesystem::temp_directory_path() / "ftq";
}

}  // namespace

Container& Container::current() {
  static Container container;
  return container;
}

void Container::useRootForTesting(std::filesystem::path root) {
  Container& container = current();
  std::lock_guard lock(container.mutex_);
  container.testRoot_ = std::move(root);
}

std::filesystem::path Container::root() const {
  std::lock_guard lock(mutex_);
  return testRoot_.empty() ? rootFromEnvironment() : testRoot_;
}

std::filesystem::path Container::existingDirectory(const std::filesystem::path& relative) const {
  const std::filesystem::path top = root();
  // A folder that cannot be made shows up as a failed write later, with its path. The container holds
  // the person's data and secrets: no other user of the machine may look into it, also when an earlier
  // version made its folders open to everyone.
  createPrivateDirectoriesBelow(top, relative);
  return top / relative;
}

std::filesystem::path Container::documentsDirectory() const {
  return existingDirectory("Documents");
}

std::filesystem::path Container::applicationSupportDirectory() const {
  return existingDirectory(std::filesystem::path("Library") / "Application Support");
}

std::filesystem::path Container::preferencesDirectory() const {
  return existingDirectory(std::filesystem::path("Library") / "Preferences");
}

std::filesystem::path Container::cachesDirectory() const {
  return existingDirectory(std::filesystem::path("Library") / "Caches");
}

ContainerLock::ContainerLock(const std::filesystem::path& root) {
  const std::filesystem::path file = root / ".lock";
  if (!createPrivateDirectories(root)) {
    refusal_ = "The container " + root.string() + " cannot be made.";
    return;
  }
  // A lock of the process (fcntl), not of the open file: it is never handed to a child, and the system
  // names its holder to the one refused.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0) {
    refusal_ = "The container " + root.string() + " cannot be used: " + std::strerror(errno) + " (" +
               file.string() + ").";
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(descriptor, F_SETLK, &lock) == 0) {
    descriptor_ = descriptor;
    return;
  }
  std::string holder;
  struct flock found {};
  found.l_type = F_WRLCK;
  found.l_whence = SEEK_SET;
  if (::fcntl(descriptor, F_GETLK, &found) == 0 && found.l_type != F_UNLCK && found.l_pid > 0)
    holder = " (process " + std::to_string(found.l_pid) + ")";
  ::close(descriptor);
  refusal_ = "The container " + root.string() + " is in use by another running application" + holder +
             ". One application at a time: end that one first, or start this one on a container of its own "
             "(FTQ_HOME).";
}

ContainerLock::~ContainerLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace platform
