/*
 * Runs the process's tasks in order of due time, using a binary heap of entries guarded by one
 * mutex. Any thread may post; posting wakes a thread that is waiting in run or advance. Repeating
 * timers re-post themselves through weak references to their shared state. A virtual clock is
 * moved forward to each task's due time instead of waiting.
 */
#include "main_queue.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "platform/foundation/console.h"

namespace platform {

double RealClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace {
// Heap order: the entry that should run first is at the front.
struct LaterFirst {
  template <class E>
  bool operator()(const E& a, const E& b) const {
    // std heaps keep the greatest element at the front, so "later is greater" puts the earliest
    // due first, and the lower sequence first on a tie: due 3 comes before due 5, and sequence 7
    // before 9.
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
  }
};
}  // namespace

MainQueue& MainQueue::shared() {
  static MainQueue queue;
  return queue;
}

MainQueue::MainQueue(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), mainThread_(std::this_thread::get_id()) {}

VirtualClock& MainQueue::useVirtualClock(double start) {
  auto clock = std::make_shared<VirtualClock>(start);
  std::lock_guard lock(mutex_);
  virtualClock_ = clock.get();
  clock_ = std::move(clock);
  // Pending timer ticks are dropped too, so timers made before this call never fire again.
  entries_.clear();
  mainThread_ = std::this_thread::get_id();
  return *virtualClock_;
}

void MainQueue::useRealClock() {
  std::lock_guard lock(mutex_);
  virtualClock_ = nullptr;
  clock_ = std::make_shared<RealClock>();
  entries_.clear();
}

double MainQueue::now() const {
  std::lock_guard lock(mutex_);
  return clock_->now();
}

void MainQueue::post(double due, Task task) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{due, nextSequence_++, std::move(task)});
    std::push_heap(entries_.begin(), entries_.end(), LaterFirst{});
  }
  // Notified after the lock is released, so a waiting thread can take the mutex at once.
  wake_.notify_all();
}

void MainQueue::async(Task task) {
  post(now(), std::move(task));
}

void MainQueue::asyncAfter(double seconds, Task task) {
  // A negative delay is treated as zero.
  post(now() + std::max(0.0, seconds), std::move(task));
}

void MainQueue::armTimer(const std::shared_ptr<Timer::State>& state, double due) {
  // The weak reference lets a destroyed Timer end the chain. Each next due time comes from the
  // scheduled one, not from when the tick ran, so ticks do not drift.
  post(due, [this, weak = std::weak_ptr<Timer::State>(state), due] {
    auto state = weak.lock();
    if (!state || !state->valid) return;
    // Re-arm first, so a tick that invalidates the timer still wins.
    armTimer(state, due + state->interval);
    auto tick = state->tick;  // the tick may destroy the timer that owns the state
    tick();
  });
}

std::unique_ptr<Timer> MainQueue::scheduleRepeating(double interval, std::function<void()> tick) {
  auto state = std::make_shared<Timer::State>();
  // Never below 1 ms, so an interval of 0 cannot post ticks at one instant without end.
  state->interval = std::max(interval, 1e-3);
  state->tick = std::move(tick);
  armTimer(state, now() + state->interval);
  return std::make_unique<Timer>(std::move(state));
}

bool MainQueue::runOneDueTask(double upTo) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (entries_.empty() || entries_.front().due > upTo) return false;
    std::pop_heap(entries_.begin(), entries_.end(), LaterFirst{});
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    // A virtual clock jumps forward to the task's due time and never goes back.
    if (virtualClock_ && entry.due > virtualClock_->now()) virtualClock_->set(entry.due);
    task = std::move(entry.task);
  }
  tasksStarted_.fetch_add(1, std::memory_order_acq_rel);
  // Runs outside the lock, so the task may post or run queue calls itself.
  task();
  return true;
}

void MainQueue::runUntilIdle() {
  while (runOneDueTask(now())) {
  }
}

void MainQueue::advance(double seconds) {
  // Virtual clock at 100, advance(10), tasks due at 103 and 107: the clock goes to 103, then to
  // 107, then is set to 110. A task due at 112 stays queued.
  const double target = now() + std::max(0.0, seconds);
  if (virtualClock_) {
    while (runOneDueTask(target)) {
    }
    std::lock_guard lock(mutex_);
    if (virtualClock_->now() < target) virtualClock_->set(target);
    return;
  }
  while (now() < target) {
    runUntilIdle();
    std::unique_lock lock(mutex_);
    // Waits until the earlier of the next due time and the target; a post wakes it early.
    double next = entries_.empty() ? target : std::min(target, entries_.front().due);
    double wait = next - clock_->now();
    if (wait > 0) wake_.wait_for(lock, std::chrono::duration<double>(wait));
  }
  runUntilIdle();
}

void MainQueue::run() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = false;
    mainThread_ = std::this_thread::get_id();
  }
  for (;;) {
    // A stop is looked for between any two tasks: work that keeps coming never holds the loop.
    while (!stopWasRequested() && runOneDueTaskTelling()) {
    }
    std::unique_lock lock(mutex_);
    if (stopRequested_) return;
    if (entries_.empty()) {
      wake_.wait(lock);
    } else {
      double wait = entries_.front().due - clock_->now();
      // The wait is capped at an hour, after which the clock is read again.
      if (wait > 0) wake_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)));
    }
    if (stopRequested_) return;
  }
}

bool MainQueue::stopWasRequested() const {
  std::lock_guard lock(mutex_);
  return stopRequested_;
}

bool MainQueue::runOneDueTaskTelling() {
  try {
    return runOneDueTask(now());
  } catch (const std::exception& failure) {
    console::writeLine(std::string("A task of the main queue failed and was left: ") + failure.what());
  } catch (...) {
    console::writeLine("A task of the main queue failed and was left.");
  }
  // After a task throws, true keeps the inner loop running on to the next task.
  return true;
}

void MainQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
}

bool MainQueue::isMainThread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == mainThread_;
}

void MainQueue::adoptCurrentThreadAsMain() {
  std::lock_guard lock(mutex_);
  mainThread_ = std::this_thread::get_id();
}

std::size_t MainQueue::pendingTaskCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace platform
