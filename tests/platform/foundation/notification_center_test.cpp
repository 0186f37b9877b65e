/*
 * Checks that observers registered with NotificationCenter receive each posted notification
 * through their callbacks. An observer stays registered only while the ObserverToken returned for
 * it is alive and active. Observers may also be removed or added while a post is being delivered.
 * The fixture tests share one center and a log string that the callbacks append to, so each
 * expected log records both which observers ran and in what order.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

class NotificationCenterTest : public ::testing::Test {
 protected:
  NotificationCenter center;
  std::string log;
};

TEST_F(NotificationCenterTest, DeliversByNameInRegistrationOrderWithUserInfo) {
  auto first = center.addObserver(
      "Saved", [&](const Notification& note) { log += "1:" + *note.userInfo.at("entity").string() + " "; });
  auto other = center.addObserver("Deleted", [&](const Notification&) { log += "x "; });
  auto second = center.addObserver("Saved", [&](const Notification& note) { log += "2:" + note.name + " "; });
  // An empty name receives every post. Here it runs after the two Saved observers registered
  // before it, and the Deleted observer is not called at all.
  auto everything = center.addObserver("", [&](const Notification& note) { log += "*" + note.name + " "; });

  center.post("Saved", {{"entity", "Plot"}});
  EXPECT_EQ(log, "1:Plot 2:Saved *Saved ");
}

TEST_F(NotificationCenterTest, DestroyingOrResettingTheTokenRemovesTheObserver) {
  int calls = 0;
  {
    auto token = center.addObserver("Tick", [&](const Notification&) { ++calls; });
    center.post("Tick");
  }
  center.post("Tick");
  EXPECT_EQ(calls, 1);

  auto token = center.addObserver("Tick", [&](const Notification&) { ++calls; });
  // Moving a token moves the registration with it: the moved-from token goes inactive, so
  // destroying it later must not remove the observer.
  ObserverToken moved = std::move(token);
  EXPECT_FALSE(token.isActive());
  EXPECT_TRUE(moved.isActive());
  center.post("Tick");
  EXPECT_EQ(calls, 2);
  moved.reset();
  center.post("Tick");
  EXPECT_EQ(calls, 2);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
  std::optional<ObserverToken> later;
  ObserverToken self;
  auto first = center.addObserver("Go", [&](const Notification&) {
    log += "first ";
    later.reset();  // removes the third observer before its turn
    self.reset();   // and the second removes itself while it runs next
  });
  self = center.addObserver("Go", [&](const Notification&) { log += "second "; });
  later = center.addObserver("Go", [&](const Notification&) { log += "third "; });
  center.post("Go");
  // Only first ran, so removals made inside a callback apply to the rest of that same post,
  // including the observer that would have run next.
  EXPECT_EQ(log, "first ");

  auto added = center.addObserver("Go", [&](const Notification&) { log += "added "; });
  center.post("Go");
  // The removals outlast the post, and an observer added between posts runs after the remaining
  // first.
  EXPECT_EQ(log, "first first added ");
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryWaitsForTheNextPost) {
  std::optional<ObserverToken> added;
  auto adder = center.addObserver("Go", [&](const Notification&) {
    if (!added) added = center.addObserver("Go", [&](const Notification&) { log += "new "; });
  });
  // An observer added from inside a callback is not called during the post that added it, so the
  // log stays empty until the next post.
  center.post("Go");
  EXPECT_EQ(log, "");
  center.post("Go");
  EXPECT_EQ(log, "new ");
}

TEST(NotificationCenterLifetime, TokenMayOutliveItsCentre) {
  ObserverToken token;
  {
    NotificationCenter center;
    token = center.addObserver("x", [](const Notification&) {});
  }
  // Once the centre is destroyed, the token it handed out reports inactive.
  EXPECT_FALSE(token.isActive());
  token.reset();  // must not touch the dead centre
}

}  // namespace
}  // namespace platform
