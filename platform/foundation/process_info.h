#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The running process: its argument list, which code may read and replace (outside clients read switches
// from it), and its environment.
class ProcessInfo {
 public:
  static ProcessInfo& shared();

  void setArgumentsFromMain(int argc, char** argv);
  std::vector<std::string> arguments() const;
  void setArguments(std::vector<std::string> arguments);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> arguments_;
};

}  // namespace platform
