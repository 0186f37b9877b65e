#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform::net {

// The URLs the application asked the system to open (platform::ui::Application::openURL records them),
// handed to the host one time each: the browser host opens them in a new tab after each turn.
class OpenedURLFeed {
 public:
  // The URLs recorded since the last call, oldest first. After the application object was reset, the
  // feed starts again from its first URL.
  std::vector<std::string> takeNewURLs();

 private:
  std::size_t taken_ = 0;
};

}  // namespace platform::net
