/*
 * Tests MainQueue, whose tasks run in order of due time and then of posting. Nested delays count
 * from the running task's due time. Repeating timers stop by invalidate, by destruction, or from
 * within their own tick. Tasks posted from another thread run on the main thread, and every
 * started task is counted. The fixture puts each queue on a VirtualClock starting at 1000.0, so
 * advance() and runUntilIdle() drive time step by step and now() can be compared exactly. The last
 * tests cover run(): it reports a task that throws and carries on, and it ends at stop() even
 * while tasks are still queued.
 */
#include "platform/foundation/main_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/foundation/console.h"

namespace platform {
namespace {

class MainQueueTest : public ::testing::Test {
 protected:
  MainQueue queue;
  // Initialised after queue because of declaration order. The clock starts at 1000.0.
  VirtualClock& clock = queue.useVirtualClock(1000.0);
  std::string log;
};

TEST_F(MainQueueTest, RunsByDueTimeThenByPostingOrder) {
  queue.asyncAfter(2.0, [&] { log += "c"; });
  queue.async([&] { log += "a"; });
  queue.asyncAfter(1.0, [&] { log += "b1"; });
  queue.asyncAfter(1.0, [&] { log += "b2"; });
  // runUntilIdle runs only the tasks already due, so the delayed ones wait.
  queue.runUntilIdle();
  EXPECT_EQ(log, "a");
  queue.advance(1.0);
  EXPECT_EQ(log, "ab1b2");
  // 1001.999 is still short of the 1002.0 due time of "c", and the last 0.001 reaches it.
  queue.advance(0.999);
  EXPECT_EQ(log, "ab1b2");
  queue.advance(0.001);
  EXPECT_EQ(log, "ab1b2c");
  EXPECT_DOUBLE_EQ(clock.now(), 1002.0);
}

TEST_F(MainQueueTest, TaskSeesItsOwnDueTimeAndNestedDelaysCountFromThere) {
  double seenAt = 0;
  queue.asyncAfter(1.0, [&] {
    seenAt = queue.now();
    queue.asyncAfter(1.0, [&] { log += "nested"; });
  });
  // The clock reaches 1001.5, but the task reports 1001.0, its own due time. The nested task is
  // therefore due at 1002.0 and does not run until the next 0.5.
  queue.advance(1.5);
  EXPECT_DOUBLE_EQ(seenAt, 1001.0);
  EXPECT_EQ(log, "");
  queue.advance(0.5);
  EXPECT_EQ(log, "nested");
}

TEST_F(MainQueueTest, RepeatingTimerFiresUntilInvalidatedOrDestroyed) {
  int ticks = 0;
  auto timer = queue.scheduleRepeating(1.0, [&] { ++ticks; });
  // 3.5 seconds give ticks at 1001, 1002 and 1003.
  queue.advance(3.5);
  EXPECT_EQ(ticks, 3);
  timer->invalidate();
  queue.advance(5.0);
  EXPECT_EQ(ticks, 3);

  auto second = queue.scheduleRepeating(1.0, [&] { ++ticks; });
  queue.advance(1.0);
  EXPECT_EQ(ticks, 4);
  // Destroying the timer stops it just as invalidate does.
  second.reset();
  queue.advance(5.0);
  EXPECT_EQ(ticks, 4);
}

TEST_F(MainQueueTest, TimerMayDestroyItselfFromItsTick) {
  int ticks = 0;
  std::unique_ptr<Timer> timer;
  timer = queue.scheduleRepeating(1.0, [&] {
    // The timer is destroyed inside its own tick, on the second call. That must neither crash nor
    // tick again.
    if (++ticks == 2) timer.reset();
  });
  queue.advance(10.0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(MainQueueTest, PostsFromAnotherThreadRunOnTheMainThread) {
  bool ranOnMain = false;
  std::thread worker([&] { queue.async([&] { ranOnMain = queue.isMainThread(); }); });
  worker.join();
  queue.runUntilIdle();
  EXPECT_TRUE(ranOnMain);
}

TEST_F(MainQueueTest, CountsEveryTaskAsItStartsTimerTicksIncluded) {
  const auto before = queue.tasksStarted();
  std::uint64_t seenInside = 0;
  queue.async([&] { seenInside = queue.tasksStarted(); });
  // The timer is created but not yet due, so runUntilIdle starts only the posted task. Advancing 3
  // seconds adds three ticks, for before + 4.
  auto timer = queue.scheduleRepeating(1.0, [] {});
  queue.runUntilIdle();
  EXPECT_EQ(seenInside, before + 1) << "a task counts itself once it runs";
  EXPECT_EQ(queue.tasksStarted(), before + 1) << "a task posted for later counts only when it runs";
  queue.advance(3.0);
  EXPECT_EQ(queue.tasksStarted(), before + 4);
}

// The application's loop outlives a task that throws: the failure is told, the later tasks run.
TEST_F(MainQueueTest, TheLoopTellsATaskThatThrowsAndGoesOn) {
  // One std::exception and one non-exception value are thrown, and each yields one logged line.
  queue.async([] { throw std::runtime_error("database or disk is full"); });
  queue.async([] { throw 42; });
  queue.async([&] { log += "after;"; });
  queue.async([&] { queue.stop(); });
  console::beginCapture();
  // run() keeps going until stop() is called from inside a task.
  queue.run();
  const auto lines = console::endCapture();
  EXPECT_EQ(log, "after;");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("database or disk is full"), std::string::npos) << lines[0];
  EXPECT_EQ(queue.pendingTaskCount(), 0u);
}

// A stop is honoured between tasks, not only once the queue runs dry: work that keeps coming (a flood of
// requests, each posting its answer) never keeps the application from ending when told.
TEST_F(MainQueueTest, RunEndsAtAStopWhileWorkIsStillQueued) {
  constexpr int kEndlessEnough = 10'000;
  int ran = 0;
  std::function<void()> busy = [&] {
    if (++ran < kEndlessEnough) queue.async(busy);
  };
  queue.async(busy);
  queue.async(busy);
  // Trace: busy, busy and stop start in that order. Each busy posts one more busy behind stop, so
  // stop runs third with ran at 2, and the two reposted tasks stay pending.
  queue.async([&] { queue.stop(); });
  queue.run();
  EXPECT_LT(ran, 10) << "the loop went on after the stop";
  EXPECT_GT(queue.pendingTaskCount(), 0u);
}

}  // namespace
}  // namespace platform
