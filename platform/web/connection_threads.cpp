#include "platform/web/connection_threads.h"

#include <algorithm>
#include <utility>

namespace platform::web {

ConnectionThreads::ConnectionThreads(std::size_t maxThreads)
    : maxThreads_(std::max<std::size_t>(maxThreads, 1)) {}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> connection) {
  {
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(connection));
    if (connections_.size() > idleThreads_ && threads_.size() < maxThreads_) {
      threads_.emplace_back([this] { serve(); });
    }
  }
  handedOver_.notify_one();
}

void ConnectionThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    threads.swap(threads_);
  }
  handedOver_.notify_all();
  for (auto& thread : threads) thread.join();
}

void ConnectionThreads::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleThreads_;
    handedOver_.wait(lock, [this] { return shuttingDown_ || !connections_.empty(); });
    --idleThreads_;
    if (connections_.empty()) return;
    auto connection = std::move(connections_.front());
    connections_.pop_front();
    lock.unlock();
    connection();
    lock.lock();
  }
}

}  // namespace platform::web
