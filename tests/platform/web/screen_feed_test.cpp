/*
 * Tests ScreenFeed on its own, with no server. Snapshots are published under rising versions, and
 * a page awaits a screen newer than a version it names; each wait is answered through its Deliver
 * callback. A publish may name the page whose input brought it, and that page's wait is left for
 * the next publish. Waits also end at their deadline through answerOverdue, or when the feed
 * closes, and a wait made after closing is answered at once.
 */
#include "platform/web/screen_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::web {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Snapshot snapshotOf(std::uint64_t version, std::string screen) {
  return {version, std::make_shared<const std::string>(std::move(screen))};
}

// What a waiting page was answered, once it is.
struct WaitingPage {
  // Held by shared_ptr so that the Deliver lambda the feed keeps writes into the same optional the
  // test reads, even after waitingPage returns the struct by value.
  std::shared_ptr<std::optional<ScreenFeed::Answer>> answer = std::make_shared<std::optional<ScreenFeed::Answer>>();

  ScreenFeed::Deliver deliver() const {
    return [answer = answer](ScreenFeed::Answer given) { *answer = std::move(given); };
  }
  // Shows "(not answered)" so that a failed EXPECT_EQ names an unanswered wait instead of
  // dereferencing an empty optional.
  std::string screen() const { return *answer ? *(*answer)->snapshot.screen : "(not answered)"; }
};

WaitingPage waitingPage(ScreenFeed& feed, std::uint64_t after, std::string page, Clock::time_point deadline) {
  WaitingPage waiting;
  feed.await(after, deadline, std::move(page), waiting.deliver());
  return waiting;
}

TEST(ScreenFeedTest, AScreenThatAnswersAPagesInputDoesNotAnswerItsWaitAgain) {
  ScreenFeed feed(8);
  feed.publish(snapshotOf(1, "first"));
  const auto later = Clock::now() + 60s;
  auto typing = waitingPage(feed, 1, "typing", later);
  auto watching = waitingPage(feed, 1, "watching", later);
  EXPECT_EQ(feed.waitingCount(), 2u);

  // Version 2 came from the typing page's own input, so only watching is answered; typing waits on
  // until version 3.
  feed.publish(snapshotOf(2, "after the key"), "typing");
  EXPECT_EQ(watching.screen(), "after the key");
  EXPECT_FALSE(*typing.answer);
  feed.publish(snapshotOf(3, "after a timer"));
  EXPECT_EQ(typing.screen(), "after a timer");
  // Every page is sent the one buffer of a screen.
  auto more = waitingPage(feed, 2, "", later);
  // Compares the shared_ptrs themselves: both answers point at one string, not at equal copies.
  EXPECT_EQ((*more.answer)->snapshot.screen, (*typing.answer)->snapshot.screen);
}

TEST(ScreenFeedTest, APageIsAnsweredWithTheScreenAsItIsAtItsDeadlineOrWhenTheFeedCloses) {
  ScreenFeed feed(8);
  feed.publish(snapshotOf(1, "first"));
  const auto now = Clock::now();
  auto soon = waitingPage(feed, 1, "soon", now + 1s);
  auto later = waitingPage(feed, 1, "later", now + 60s);
  // now + 2s is past soon's deadline (now + 1s) but not later's (now + 60s), so only soon is
  // answered.
  feed.answerOverdue(now + 2s);
  EXPECT_EQ(soon.screen(), "first");
  EXPECT_FALSE(*later.answer);
  feed.close();
  EXPECT_EQ(later.screen(), "first");
  EXPECT_EQ(feed.waitingCount(), 0u);
  EXPECT_EQ(waitingPage(feed, 1, "after the end", now + 60s).screen(), "first") << "answered at once";
}

}  // namespace
}  // namespace platform::web
