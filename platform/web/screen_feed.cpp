#include "platform/web/screen_feed.h"

#include <algorithm>
#include <utility>

namespace platform::web {
namespace {

// Screens kept for pages that are behind: enough for a burst of changes between two questions of a page.
constexpr std::size_t kKeptSnapshots = 16;

}  // namespace

ScreenFeed::ScreenFeed(std::size_t maxWaiting) : maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {}

void ScreenFeed::publish(Snapshot snapshot, const std::string& answeredPage) {
  {
    std::lock_guard lock(mutex_);
    if (!recent_.empty() && recent_.back().version >= snapshot.version) return;
    // A page waits only while it has the latest screen: the answered page now has this one.
    if (!answeredPage.empty()) {
      for (const auto& waiter : waiters_) {
        if (waiter->page == answeredPage) waiter->after = snapshot.version;
      }
    }
    recent_.push_back(std::move(snapshot));
    if (recent_.size() > kKeptSnapshots) recent_.pop_front();
    wakeEveryWaiter();
  }
}

void ScreenFeed::wakeEveryWaiter() {
  for (const auto& waiter : waiters_) waiter->wake.notify_one();
}

std::optional<Snapshot> ScreenFeed::latest() const {
  std::lock_guard lock(mutex_);
  if (recent_.empty()) return std::nullopt;
  return recent_.back();
}

const Snapshot& ScreenFeed::following(std::uint64_t after) const {
  // Versions here follow each other without a gap; a page of an earlier run of the host may be ahead.
  if (after + 1 < recent_.front().version || after >= recent_.back().version) return recent_.back();
  return recent_[after + 1 - recent_.front().version];
}

ScreenFeed::Answer ScreenFeed::waitForChange(std::uint64_t after,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::string page) {
  std::unique_lock lock(mutex_);
  auto waiter = std::make_shared<Waiter>();
  waiter->page = std::move(page);
  waiter->after = after;
  if (waiters_.size() >= maxWaiting_) {
    waiters_.front()->crowdedOut = true;
    waiters_.front()->wake.notify_one();
    waiters_.pop_front();
  }
  waiters_.push_back(waiter);
  if (waiters_.size() == 1) someoneWaits_.notify_all();
  waiter->wake.wait_until(lock, deadline, [&] {
    return closed_ || waiter->crowdedOut || recent_.empty() || recent_.back().version != waiter->after;
  });
  std::erase(waiters_, waiter);
  if (recent_.empty()) return {};
  return {waiter->crowdedOut ? recent_.back() : following(waiter->after), waiter->crowdedOut};
}

bool ScreenFeed::waitUntilSomeoneWaits() {
  std::unique_lock lock(mutex_);
  someoneWaits_.wait(lock, [&] { return closed_ || !waiters_.empty(); });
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
    wakeEveryWaiter();
  }
  someoneWaits_.notify_all();
}

bool ScreenFeed::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace platform::web
