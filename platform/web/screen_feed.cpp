#include "platform/web/screen_feed.h"

#include <algorithm>
#include <utility>

namespace platform::web {

ScreenFeed::ScreenFeed(std::size_t maxWaiting) : maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {}

void ScreenFeed::publish(Snapshot snapshot) {
  {
    std::lock_guard lock(mutex_);
    // Snapshots are taken on the main thread in version order, but may arrive here out of it.
    if (latest_ && latest_->version >= snapshot.version) return;
    latest_ = std::move(snapshot);
  }
  changed_.notify_all();
}

std::optional<Snapshot> ScreenFeed::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

ScreenFeed::Answer ScreenFeed::waitForChange(std::uint64_t after,
                                             std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  auto waiter = std::make_shared<Waiter>();
  if (waiters_.size() >= maxWaiting_) {
    waiters_.front()->crowdedOut = true;
    waiters_.pop_front();
  }
  waiters_.push_back(waiter);
  changed_.notify_all();
  changed_.wait_until(lock, deadline,
                      [&] { return closed_ || waiter->crowdedOut || !latest_ || latest_->version != after; });
  std::erase(waiters_, waiter);
  return {latest_.value_or(Snapshot{}), waiter->crowdedOut};
}

bool ScreenFeed::waitUntilSomeoneWaits() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !waiters_.empty(); });
  return !closed_;
}

std::size_t ScreenFeed::waitingCount() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void ScreenFeed::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool ScreenFeed::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace platform::web
