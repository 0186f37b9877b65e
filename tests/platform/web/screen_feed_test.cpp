#include "platform/web/screen_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace platform::web {
namespace {

using namespace std::chrono_literals;

// A page's wait for the screen after `after`, on a thread of its own as the host serves it; started once
// the feed counts it as waiting.
std::future<ScreenFeed::Answer> waitingPage(ScreenFeed& feed, std::uint64_t after, std::string page) {
  const std::size_t waitingBefore = feed.waitingCount();
  auto answer = std::async(std::launch::async, [&feed, after, page = std::move(page)] {
    return feed.waitForChange(after, std::chrono::steady_clock::now() + 60s, page);
  });
  while (feed.waitingCount() == waitingBefore) std::this_thread::yield();
  return answer;
}

TEST(ScreenFeedTest, AScreenThatAnswersAPagesInputDoesNotAnswerItsWaitAgain) {
  ScreenFeed feed(8);
  feed.publish({1, "first"});
  auto typing = waitingPage(feed, 1, "typing");
  auto watching = waitingPage(feed, 1, "watching");

  feed.publish({2, "after the key"}, "typing");
  EXPECT_EQ(watching.get().snapshot.screen, "after the key");
  feed.publish({3, "after a timer"});
  EXPECT_EQ(typing.get().snapshot.screen, "after a timer");
}

}  // namespace
}  // namespace platform::web
