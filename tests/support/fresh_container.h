#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/container.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"

// Gives a test a world of its own: an empty temporary container (also as FTQ_HOME, for child processes),
// standard user defaults in it, the device profile of test containers (the generated camera picture,
// camera and photo access granted), the main bundle as shipped, and the main
// queue on a virtual clock. The destructor removes the folder and puts everything back. One at a time.
// The container is made in the system's temporary folder, or in `parent` (a small disk of the test's own).
class FreshContainer {
 public:
  explicit FreshContainer(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : root_(makeTemporaryFolder(parent)), clock_(&platform::MainQueue::shared().useVirtualClock()) {
    if (const char* home = std::getenv("FTQ_HOME")) previousHome_ = home;
    ::setenv("FTQ_HOME", root_.c_str(), 1);
    platform::Container::useRootForTesting(root_);
    platform::DeviceProfile::setForTesting(platform::DeviceProfile::forTestContainer());
    platform::Bundle::main().resetForTesting();
    platform::UserDefaults::standard().resetForTesting();
  }

  FreshContainer(const FreshContainer&) = delete;
  FreshContainer& operator=(const FreshContainer&) = delete;

  ~FreshContainer() {
    platform::MainQueue::shared().useRealClock();
    if (previousHome_) {
      ::setenv("FTQ_HOME", previousHome_->c_str(), 1);
    } else {
      ::unsetenv("FTQ_HOME");
    }
    platform::Container::useRootForTesting({});
    platform::DeviceProfile::resetForTesting();
    platform::Bundle::main().resetForTesting();
    // Only marks the defaults stale: nothing is read from, or created in, the real container.
    platform::UserDefaults::standard().resetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& root() const { return root_; }
  platform::VirtualClock& clock() { return *clock_; }

 private:
  static std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "ftq-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("FreshContainer: cannot make " + pattern);
    return pattern;
  }

  std::filesystem::path root_;
  platform::VirtualClock* clock_;
  std::optional<std::string> previousHome_;
};
