/*
 * Keeps the process's argument list behind a mutex, so any thread may read a copy or replace it
 * whole.
 */
#include "process_info.h"

namespace platform {

ProcessInfo& ProcessInfo::shared() {
  static ProcessInfo info;
  return info;
}

void ProcessInfo::setArgumentsFromMain(int argc, char** argv) {
  // Each argv entry, argv[0] included, becomes one std::string.
  setArguments({argv, argv + argc});
}

std::vector<std::string> ProcessInfo::arguments() const {
  std::lock_guard lock(mutex_);
  return arguments_;
}

void ProcessInfo::setArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(mutex_);
  arguments_ = std::move(arguments);
}

}  // namespace platform
