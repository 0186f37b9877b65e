#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::web {

// The drawn screen at one moment, with a number that changes exactly when the drawing does.
struct Snapshot {
  std::uint64_t version = 0;
  // What a page is sent for it, as JSON text: one buffer, shared by every page it is sent to.
  std::shared_ptr<const std::string> screen;
};

// The drawn screens, shared by every page that waits for the next one. A waiting page costs one entry here
// (and its connection a socket); no thread and no work on the main thread. A page is answered with the screen
// that follows the one it has, so that a page a few screens behind sees each of them (a screen may carry
// something meant to be handed over once) and catches up; further behind, it gets the latest. At most
// `maxWaiting` pages wait at once: when one more comes, the page that has waited longest is answered with
// the latest screen (and told so), rather than the newcomer being refused. The page in use (the one the
// last input came from) keeps its place: however many others come, it sees the answer to its own touches
// at once. A screen that answers a page's own input reaches that page with the answer; its waiting
// request is not answered with it again. Safe from any thread.
class ScreenFeed {
 public:
  struct Answer {
    Snapshot snapshot;
    // True when the page was answered early because more pages wait than the feed keeps.
    bool crowdedOut = false;
  };

  explicit ScreenFeed(std::size_t maxWaiting);

  // Publish snapshots in the order of their versions; one whose version is already here is dropped.
  // Waiting pages are answered, except the page named `answeredPage` (may be empty): the snapshot answers
  // that page's input, and its wait goes on for the next one.
  void publish(Snapshot snapshot, const std::string& answeredPage = {});
  // The latest snapshot published; nullopt before the first.
  std::optional<Snapshot> latest() const;

  // Calls `deliver` once the latest snapshot's version differs from `after` (at once, on this thread, when
  // it differs already), when crowded out, at `deadline` (see answerOverdue) or on close(), with the snapshot
  // after version `after` when it is kept, else the latest. `page` names the waiting page (may be empty).
  // `deliver` is called on the thread that publishes, closes or answers the overdue, outside the feed's
  // lock. Expects a snapshot to have been published.
  using Deliver = std::function<void(Answer)>;
  void await(std::uint64_t after, std::chrono::steady_clock::time_point deadline, std::string page, Deliver deliver);
  // Answers the pages whose deadline has passed with the latest snapshot.
  void answerOverdue(std::chrono::steady_clock::time_point now);
  // The page the person uses now, which is never crowded out; empty for none.
  void setPageInUse(std::string page);

  // Blocks while no page waits; false once closed. For whoever refreshes the screen for the waiting pages.
  bool waitUntilSomeoneWaits();
  std::size_t waitingCount() const;

  // Answers every waiting page and every later one at once.
  void close();
  bool isClosed() const;

 private:
  struct Waiter {
    std::string page;
    std::uint64_t after = 0;  // the version the page has
    std::chrono::steady_clock::time_point deadline;
    Deliver deliver;
  };
  using Delivery = std::pair<Deliver, Answer>;

  // The snapshot a page that has version `after` sees next.
  const Snapshot& following(std::uint64_t after) const;

  // Takes the waiters that `answered` picks from the queue, with what each is answered.
  template <class Picks>
  std::vector<Delivery> takeAnswered(Picks answered);
  // Takes the page that has waited longest, other than the page in use, to make room for one more.
  std::optional<Delivery> crowdOutOne();

  mutable std::mutex mutex_;
  std::condition_variable someoneWaits_;
  std::size_t maxWaiting_;
  std::deque<Snapshot> recent_;                  // the latest last
  std::deque<Waiter> waiters_;  // the longest waiting first
  bool closed_ = false;
  std::string pageInUse_;
};

}  // namespace platform::web
