#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::web {

// Serves each connection on a thread of its own, so that a page waiting for the next screen (or a browser
// keeping its connection open) never holds up another request: the server's usual fixed pool queues new
// connections behind the busy ones. Threads are started as connections need them, kept when idle for the
// next ones, and bounded by `maxThreads`; connections beyond that bound wait for a free thread.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t maxThreads);
  ~ConnectionThreads() override;
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  void enqueue(std::function<void()> connection) override;
  // Serves the connections already handed over, then ends every thread.
  void shutdown() override;

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable handedOver_;
  std::deque<std::function<void()>> connections_;
  std::vector<std::thread> threads_;
  std::size_t maxThreads_;
  std::size_t idleThreads_ = 0;
  bool shuttingDown_ = false;
};

}  // namespace platform::web
