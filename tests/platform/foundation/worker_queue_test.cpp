/*
 * Checks the worker queue's three behaviours. Jobs run in the order they were submitted, on a
 * thread that is not the caller's. run() hands a worker's result to a callback that waits for the
 * main queue to turn. Destroying the queue lets the job already running finish and drops the
 * queued ones unrun. The tests synchronise through waitUntilIdle, futures and a shared_ptr deleter
 * rather than through sleeps.
 */
#include "platform/foundation/worker_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "support/fresh_container.h"

namespace platform {
namespace {

TEST(WorkerQueue, RunsJobsInOrderOffTheMainThread) {
  WorkerQueue queue("test.order");
  std::vector<int> order;  // touched only by the worker until waitUntilIdle returns
  // Starts true and is cleared by any job seen on the test thread or outside the queue; it is
  // atomic because the worker writes it and the test thread reads it.
  std::atomic<bool> ranOnWorker = true;
  const auto mainThread = std::this_thread::get_id();
  for (int i = 0; i < 100; ++i) {
    queue.submit([&, i] {
      order.push_back(i);
      // isCurrent must hold inside every job and must not hold on the test thread, which is
      // checked after the loop.
      if (std::this_thread::get_id() == mainThread || !queue.isCurrent()) ranOnWorker = false;
    });
  }
  queue.waitUntilIdle();
  // ASSERT stops the test here so the loop below never indexes past a short vector.
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(ranOnWorker);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(WorkerQueue, RunDeliversTheResultOnTheMainQueue) {
  FreshContainer container;
  WorkerQueue queue("test.result");
  std::unique_ptr<std::string> received;
  bool onMain = false;
  queue.run<std::unique_ptr<std::string>>([] { return std::make_unique<std::string>("parsed"); },
                                          [&](std::unique_ptr<std::string> result) {
                                            received = std::move(result);
                                            onMain = MainQueue::shared().isMainThread();
                                          });
  queue.waitUntilIdle();
  // waitUntilIdle only drains the worker; the delivery callback waits on the main queue, so
  // nothing has arrived until runUntilIdle turns it.
  EXPECT_EQ(received, nullptr);  // not before the main queue turns
  MainQueue::shared().runUntilIdle();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(*received, "parsed");
  EXPECT_TRUE(onMain);
}

TEST(WorkerQueue, DestructorFinishesTheRunningJobAndDropsTheRest) {
  std::promise<void> started;
  std::promise<void> release;
  bool firstFinished = false;
  bool secondRan = false;
  {
    WorkerQueue queue("test.stop");
    // The first job blocks on the shared future until release is set, so it is still running when
    // the queue's destructor begins.
    queue.submit([&, released = release.get_future().share()] {
      started.set_value();
      released.wait();
      firstFinished = true;
    });
    // The first job is released only when the destructor drops this one (and so its captures).
    std::shared_ptr<void> releaseWhenDropped(nullptr, [&](void*) { release.set_value(); });
    queue.submit([&, releaseWhenDropped] { secondRan = true; });
    // Dropping the test's own reference leaves the queued second job as the only owner, so its
    // deleter sets release exactly when that job is discarded.
    releaseWhenDropped.reset();
    // Waiting until the first job has started makes the destructor find it running rather than
    // still queued.
    started.get_future().wait();
  }
  EXPECT_TRUE(firstFinished);
  // The first job got to finish only because dropping the second one released it; secondRan
  // staying false shows the dropped job never ran.
  EXPECT_FALSE(secondRan);
}

}  // namespace
}  // namespace platform
