/*
 * Hands out screen snapshots to pages that wait for the next one. `publish` adds to a window of
 * the last 16 snapshots and answers each waiter whose version is no longer the latest. `await`
 * either answers at once or queues a waiter, while `answerOverdue`, `crowdOutOne` and `close` take
 * waiters out by deadline, to make room, or all together. All state sits behind one mutex; each
 * path gathers the `deliver` callbacks under it and calls them only after releasing it, so a
 * callback may call back into the feed without deadlock. `waitUntilSomeoneWaits` blocks whoever
 * refreshes screens until the first waiter arrives.
 */
#include "platform/web/screen_feed.h"

#include <algorithm>
#include <string>
#include <utility>

namespace platform::web {
namespace {

// Screens kept for pages that are behind: enough for a burst of changes between two questions of a page.
constexpr std::size_t kKeptSnapshots = 16;

void deliverAll(std::vector<std::pair<ScreenFeed::Deliver, ScreenFeed::Answer>> deliveries) {
  for (auto& [deliver, answer] : deliveries) deliver(std::move(answer));
}

}  // namespace

// Zero is raised to one, so when `await` finds the queue full, `crowdOutOne` always has a waiter
// to take.
ScreenFeed::ScreenFeed(std::size_t maxWaiting) : maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {}

template <class Picks>
std::vector<ScreenFeed::Delivery> ScreenFeed::takeAnswered(Picks answered) {
  std::vector<Delivery> deliveries;
  std::erase_if(waiters_, [&](Waiter& waiter) {
    if (!answered(waiter)) return false;
    Answer answer;
    // Before any publish (as when `close` runs first), the answer carries an empty snapshot:
    // version 0 and no screen.
    if (!recent_.empty()) answer.snapshot = following(waiter.after);
    deliveries.emplace_back(std::move(waiter.deliver), std::move(answer));
    return true;
  });
  return deliveries;
}

void ScreenFeed::publish(Snapshot snapshot, const std::string& answeredPage) {
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    // Publishing version 5 after 5 or 7 does nothing and wakes no one.
    if (!recent_.empty() && recent_.back().version >= snapshot.version) return;
    // A page waits only while it has the latest screen: the answered page now has this one.
    if (!answeredPage.empty()) {
      for (auto& waiter : waiters_) {
        // Moving the answered page's version to the new one makes the pick below skip it, so its
        // request keeps waiting for the next screen.
        if (waiter.page == answeredPage) waiter.after = snapshot.version;
      }
    }
    recent_.push_back(std::move(snapshot));
    if (recent_.size() > kKeptSnapshots) recent_.pop_front();
    const std::uint64_t latest = recent_.back().version;
    deliveries = takeAnswered([latest](const Waiter& waiter) { return waiter.after != latest; });
  }
  deliverAll(std::move(deliveries));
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

void ScreenFeed::setPageInUse(std::string page) {
  std::lock_guard lock(mutex_);
  pageInUse_ = std::move(page);
}

std::optional<ScreenFeed::Delivery> ScreenFeed::crowdOutOne() {
  // Takes the first, longest-waiting page that isn't the page in use. When every waiter is that
  // page, the oldest is taken anyway; with no page in use, the oldest always is.
  auto longest = std::find_if(waiters_.begin(), waiters_.end(), [this](const Waiter& waiter) {
    return pageInUse_.empty() || waiter.page != pageInUse_;
  });
  if (longest == waiters_.end()) longest = waiters_.begin();
  // A crowded-out page always gets the latest snapshot, not the one following its own, flagged as
  // crowded out.
  Answer answer{recent_.empty() ? Snapshot{} : recent_.back(), true};
  Delivery delivery{std::move(longest->deliver), std::move(answer)};
  waiters_.erase(longest);
  return delivery;
}

void ScreenFeed::await(std::uint64_t after, std::chrono::steady_clock::time_point deadline, std::string page,
                       Deliver deliver) {
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    // Answered at once when closed, when nothing is published, or when the page's version isn't
    // the latest (behind, or from an earlier run).
    if (closed_ || recent_.empty() || recent_.back().version != after) {
      Answer answer;
      if (!recent_.empty()) answer.snapshot = following(after);
      deliveries.emplace_back(std::move(deliver), std::move(answer));
    } else {
      // Room is made before the newcomer is queued, so the newcomer is never the one pushed out.
      if (waiters_.size() >= maxWaiting_) deliveries.push_back(*crowdOutOne());
      waiters_.push_back(Waiter{std::move(page), after, deadline, std::move(deliver)});
      // Notifies only when the queue goes from empty to one waiter, the only change
      // `waitUntilSomeoneWaits` blocks on.
      if (waiters_.size() == 1) someoneWaits_.notify_all();
    }
  }
  deliverAll(std::move(deliveries));
}

void ScreenFeed::answerOverdue(std::chrono::steady_clock::time_point now) {
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    // A deadline equal to `now` counts as passed.
    deliveries = takeAnswered([now](const Waiter& waiter) { return waiter.deadline <= now; });
  }
  deliverAll(std::move(deliveries));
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
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // With `closed_` set, every later `await` takes its first branch and is answered at once.
    deliveries = takeAnswered([](const Waiter&) { return true; });
  }
  someoneWaits_.notify_all();
  deliverAll(std::move(deliveries));
}

bool ScreenFeed::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace platform::web
