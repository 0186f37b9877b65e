// The gate by which the host's threads post work to the main queue, with the main queue on a thread of its
// own as in the host.

#include "platform/web/main_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "platform/foundation/main_queue.h"
#include "support/bounded_wait.h"

namespace platform::web {
namespace {

class MainGateTest : public ::testing::Test {
 protected:
  MainGateTest() {
    std::promise<void> ready;
    mainThread_ = std::thread([&ready] {
      platform::MainQueue::shared().useVirtualClock();
      ready.set_value();
      platform::MainQueue::shared().run();
    });
    ready.get_future().wait();
  }

  ~MainGateTest() override {
    platform::MainQueue::shared().async([] { platform::MainQueue::shared().stop(); });
    // A main thread caught in a deadlock is left behind: the test has failed, and the others go on.
    if (finished_) {
      mainThread_.join();
    } else {
      mainThread_.detach();
    }
  }

  // Waits until `condition` holds; a main queue that never gets there fails the test instead of hanging it.
  template <class Condition>
  void expectSoon(Condition condition, const std::string& what) {
    try {
      waitUntil(condition, what, std::chrono::seconds(10));
      finished_ = true;
    } catch (const std::runtime_error& stuck) {
      ADD_FAILURE() << stuck.what();
    }
  }

  std::shared_ptr<MainGate> gate_ = MainGate::make();
  std::thread mainThread_;
  bool finished_ = false;
};

// A service may end itself from its own work on the main queue: the work that closes the gate goes on to
// its end, and nothing posted after it runs.
TEST_F(MainGateTest, WorkMayCloseTheGateItRunsThrough) {
  std::atomic<int> closedItself = 0;
  std::atomic<int> laterRan = 0;
  std::atomic<int> laterRefused = 0;
  gate_->post(
      [this, &closedItself] {
        gate_->close();
        ++closedItself;
      },
      [] {});
  gate_->post([&laterRan] { ++laterRan; }, [&laterRefused] { ++laterRefused; });
  expectSoon([&] { return laterRefused + laterRan > 0; },
             "the work after the one that closed the gate is done");
  EXPECT_EQ(closedItself, 1);
  EXPECT_EQ(laterRan, 0);
  EXPECT_EQ(laterRefused, 1);
}

// Closing from another thread waits for the work running now; once close() has returned, no work runs and
// a waiter is told the gate closed.
TEST_F(MainGateTest, CloseWaitsForTheWorkRunningAndLetsNoMoreRun) {
  std::promise<void> working;
  std::promise<void> letGo;
  std::atomic<bool> workEnded = false;
  gate_->post(
      [&] {
        working.set_value();
        letGo.get_future().wait();
        workEnded = true;
      },
      [] {});
  working.get_future().wait();
  // Whether the work had ended when close() returned.
  auto closing = std::async(std::launch::async, [&] {
    gate_->close();
    return workEnded.load();
  });
  letGo.set_value();
  EXPECT_TRUE(closing.get());
  EXPECT_THROW(gate_->await([] { return 1; }), MainGateClosed);
  finished_ = true;
}

}  // namespace
}  // namespace platform::web
