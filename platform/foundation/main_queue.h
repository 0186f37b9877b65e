#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clock.h"

namespace platform {

class MainQueue;

// A repeating timer on the main queue. It stops when invalidated or when its handle is destroyed.
class Timer {
 public:
  struct State {
    bool valid = true;
    double interval = 0;
    std::function<void()> tick;
  };

  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { invalidate(); }

  void invalidate() { state_->valid = false; }
  bool isValid() const { return state_->valid; }
  double interval() const { return state_->interval; }

 private:
  std::shared_ptr<State> state_;
};

// The one main queue: every screen, store access and alert runs on it. Tasks run ordered by due time,
// then by order of posting. Other threads may post; only the main thread runs tasks.
//
// With the real clock, run() blocks and sleeps until the next task is due. With a virtual clock, nothing
// ever waits: advance(seconds) moves the clock task by task, and runUntilIdle() runs what is due now.
class MainQueue {
 public:
  using Task = std::function<void()>;

  // The process's queue. Starts on the real clock; tests call useVirtualClock().
  static MainQueue& shared();

  explicit MainQueue(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Replaces the clock with a fresh virtual clock, drops every pending task and timer, and makes the
  // calling thread the main thread. Returns the clock for tests that need to read or set it.
  VirtualClock& useVirtualClock(double start = 1'700'000'000.0);
  // Back to real time (drops pending tasks as well).
  void useRealClock();

  double now() const;
  const Clock& clock() const { return *clock_; }

  void async(Task task);
  void asyncAfter(double seconds, Task task);
  // Fires every `interval` seconds until the returned timer is invalidated or destroyed.
  std::unique_ptr<Timer> scheduleRepeating(double interval, std::function<void()> tick);

  // Virtual clock: runs every task due up to now + seconds in due order, moving the clock to each task's
  // due time, and leaves the clock at now + seconds. Real clock: runs due tasks for that long.
  void advance(double seconds);
  // Runs every task that is due now, including tasks those tasks post for now. Does not move the clock.
  void runUntilIdle();
  // Real clock: runs tasks as they fall due until stop() is called, which it looks for between any two
  // tasks (what is still queued then stays queued). A task that throws is written to the
  // console and left; the queue goes on with the next. (advance and runUntilIdle let it through, as
  // tests want to see it.)
  void run();
  void stop();

  // How many tasks have started running so far. Whatever changes the screens runs as a task, so a count
  // that has not moved since a look at them means nothing could have changed. Safe from any thread.
  std::uint64_t tasksStarted() const { return tasksStarted_.load(std::memory_order_acquire); }

  bool isMainThread() const;
  void adoptCurrentThreadAsMain();
  std::size_t pendingTaskCount() const;

 private:
  struct Entry {
    double due;
    std::uint64_t sequence;
    Task task;
  };

  void post(double due, Task task);
  void armTimer(const std::shared_ptr<Timer::State>& state, double due);
  // Pops and runs the earliest task due at or before `upTo`; false when there is none.
  bool runOneDueTask(double upTo);
  // runOneDueTask for what is due now, with an exception of the task told on the console instead of
  // ending the loop.
  bool runOneDueTaskTelling();
  bool stopWasRequested() const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Clock> clock_;
  VirtualClock* virtualClock_ = nullptr;
  std::vector<Entry> entries_;  // a heap ordered by (due, sequence)
  std::uint64_t nextSequence_ = 1;
  std::thread::id mainThread_;
  bool stopRequested_ = false;
  std::atomic<std::uint64_t> tasksStarted_ = 0;
};

// Shorthands for the shared queue.
inline void async(MainQueue::Task task) {
  MainQueue::shared().async(std::move(task));
}
inline void asyncAfter(double seconds, MainQueue::Task task) {
  MainQueue::shared().asyncAfter(seconds, std::move(task));
}

}  // namespace platform
