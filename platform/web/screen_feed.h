#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::web {

// The drawn screen at one moment, with a number that changes exactly when the drawing does.
struct Snapshot {
  std::uint64_t version = 0;
  std::string screen;  // the screen's description as JSON text
};

// The drawn screens, shared by every page that waits for the next one. A waiting page costs one entry here
// and the thread that serves its request; no work on the main thread. A page is answered with the screen
// that follows the one it has, so that a page a few screens behind sees each of them (a screen may carry
// something meant to be handed over once) and catches up; further behind, it gets the latest. At most
// `maxWaiting` pages wait at once: when one more comes, the page that has waited longest is answered with
// the latest screen (and told so), rather than the newcomer being refused. A screen that answers a page's
// own input reaches that page with the answer; its waiting request is not answered with it again. Safe from
// any thread.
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

  // Waits until the latest snapshot's version differs from `after`, until `deadline`, until crowded out
  // or until close(). Answers with the snapshot after version `after` when it is kept, else the latest.
  // `page` names the waiting page (may be empty). Expects a snapshot to have been published.
  Answer waitForChange(std::uint64_t after, std::chrono::steady_clock::time_point deadline,
                       std::string page = {});

  // Blocks while no page waits; false once closed. For whoever refreshes the screen for the waiting pages.
  bool waitUntilSomeoneWaits();
  std::size_t waitingCount() const;

  // Answers every waiting page and every later one at once.
  void close();
  bool isClosed() const;

 private:
  // Each waiting page is woken on its own: a page joining or leaving wakes nobody else, since with many
  // pages waiting a wake-up of all of them would keep the processor from the main thread.
  struct Waiter {
    std::string page;
    std::uint64_t after = 0;  // the version the page has
    std::condition_variable wake;
    bool crowdedOut = false;
  };

  // The snapshot a page that has version `after` sees next.
  const Snapshot& following(std::uint64_t after) const;

  void wakeEveryWaiter();

  mutable std::mutex mutex_;
  std::condition_variable someoneWaits_;
  std::size_t maxWaiting_;
  std::deque<Snapshot> recent_;                  // the latest last
  std::deque<std::shared_ptr<Waiter>> waiters_;  // the longest waiting first
  bool closed_ = false;
};

}  // namespace platform::web
