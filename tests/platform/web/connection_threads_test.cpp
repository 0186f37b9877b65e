/*
 * Checks a pool that runs submitted work on a bounded number of threads and queues a bounded
 * number of jobs beyond them. Submit refuses work once both are full, and refuses everything after
 * shutdown. Threads left idle past the idle limit end, and a new thread starts when work comes
 * again.
 */
#include "platform/web/connection_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace platform::web {
namespace {

using namespace std::chrono_literals;

// Waits (at most a generous bound) until `condition` holds.
template <class Condition>
bool eventually(Condition condition) {
  // The 30-second bound makes a stuck pool fail the test instead of hanging it, and yield keeps
  // the spin from starving the pool's threads.
  const auto bound = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ConnectionThreadsTest, WorkBeyondTheThreadsAndTheQueueIsRefusedAndTheRestRuns) {
  // Two threads and a queue of one. The ten-minute idle limit keeps both threads alive for the
  // whole test.
  ConnectionThreads threads(2, 1, 10min);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  auto work = [&] {
    ++started;
    released.wait();
    ++finished;
  };
  EXPECT_TRUE(threads.submit(work));
  EXPECT_TRUE(threads.submit(work));
  // Both threads must be busy first, or the third job could go to a free thread instead of the
  // queue.
  ASSERT_TRUE(eventually([&] { return started == 2; }));
  EXPECT_TRUE(threads.submit(work)) << "one waits in the queue";
  // Two running plus one queued fills every place, so this fourth job is refused.
  EXPECT_FALSE(threads.submit(work)) << "the queue is full";
  EXPECT_EQ(threads.threadCount(), 2u);
  release.set_value();
  // The total is three because the refused job never runs.
  ASSERT_TRUE(eventually([&] { return finished == 3; }));
  EXPECT_TRUE(threads.submit([] {}));
  threads.shutdown();
  EXPECT_FALSE(threads.submit([] {}));
}

TEST(ConnectionThreadsTest, IdleThreadsEnd) {
  // The 1 ms idle limit lets every thread end soon after its job.
  ConnectionThreads threads(8, 8, 1ms);
  std::atomic<int> finished = 0;
  for (int i = 0; i < 8; ++i) threads.submit([&] { ++finished; });
  ASSERT_TRUE(eventually([&] { return finished == 8; }));
  EXPECT_TRUE(eventually([&] { return threads.threadCount() == 0; }));
  // A thread is started again when work comes.
  std::promise<void> ran;
  EXPECT_TRUE(threads.submit([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace platform::web
