#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

// Waits until `condition` holds, for at most `bound`: a condition that never comes fails the test with
// `what` instead of holding it. It is a bound on hanging, not a measure of speed.
template <class Condition>
void waitUntil(Condition condition, const std::string& what, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("waited in vain until " + what);
    std::this_thread::yield();
  }
}
