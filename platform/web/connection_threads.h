#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::web {

// Threads for requests: a request runs on a free thread, or on a new one while fewer than `maxThreads`
// run, or waits in a queue of at most `maxQueued`. A thread that finds no work for `idleLimit` ends, so a
// burst of clients leaves no threads behind.
class ConnectionThreads {
 public:
  ConnectionThreads(std::size_t maxThreads, std::size_t maxQueued, std::chrono::milliseconds idleLimit);
  ~ConnectionThreads();
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // Hands `work` to a thread; false (and `work` dropped) when every thread is busy and the queue is full,
  // or after shutdown.
  bool submit(std::function<void()> work);
  // Runs the work already queued, then ends every thread. Safe to call more than once.
  void shutdown();
  // Threads alive now, busy or idle.
  std::size_t threadCount() const;

 private:
  void serve();
  void joinEnded();

  mutable std::mutex mutex_;
  std::condition_variable handedOver_;
  std::deque<std::function<void()>> queue_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> ended_;
  const std::size_t maxThreads_;
  const std::size_t maxQueued_;
  const std::chrono::milliseconds idleLimit_;
  std::size_t idleThreads_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace platform::web
