#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace platform {

// The folder that holds every datum of one installation, laid out like the platform's app container:
// Documents/, Library/Application Support/, Library/Preferences/, Library/Caches/.
//
// The root is $FTQ_HOME if set, else $XDG_DATA_HOME/ftq, else ~/.local/share/ftq. Tests point it at a
// temporary folder instead.
class Container {
 public:
  static Container& current();
  // An empty path goes back to the root the environment names.
  static void useRootForTesting(std::filesystem::path root);

  // The root itself is not created here: reading it must not leave folders behind.
  std::filesystem::path root() const;
  // Each of these is created, with its parents, when asked for. The root and the folders from it down
  // to the one asked for are open to their owner only (0700).
  std::filesystem::path documentsDirectory() const;
  std::filesystem::path applicationSupportDirectory() const;
  std::filesystem::path preferencesDirectory() const;
  std::filesystem::path cachesDirectory() const;
  // Any other folder of the container (relative to the root), made and narrowed as those above.
  std::filesystem::path existingDirectory(const std::filesystem::path& relative) const;

 private:
  mutable std::mutex mutex_;
  std::filesystem::path testRoot_;
};

// Holds a container for the running application, so that no second application writes in it at the same
// time: an exclusive lock on the file ".lock" in its root (the root is made when missing), which the system
// releases when the process ends, however it ends (killed too). Take it before anything is written.
class ContainerLock {
 public:
  explicit ContainerLock(const std::filesystem::path& root);
  ~ContainerLock();
  ContainerLock(const ContainerLock&) = delete;
  ContainerLock& operator=(const ContainerLock&) = delete;

  bool held() const { return descriptor_ >= 0; }
  // Why it is not held, for the person who started the application: the container, and the process that
  // holds it when the system tells.
  const std::string& refusal() const { return refusal_; }

 private:
  int descriptor_ = -1;
  std::string refusal_;
};

}  // namespace platform
