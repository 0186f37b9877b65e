#include "container.h"

#include <cstdlib>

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

}  // namespace platform
