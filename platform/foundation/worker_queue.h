#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "main_queue.h"

namespace platform {

// A serial queue on one background thread of its own. Jobs run in the order they were submitted.
// Platform services use it for slow work and post their results back to the main queue.
class WorkerQueue {
 public:
  using Job = std::function<void()>;

  // The name also names the thread (shortened to what the system allows), which shows in debuggers.
  explicit WorkerQueue(std::string name);
  WorkerQueue(const WorkerQueue&) = delete;
  WorkerQueue& operator=(const WorkerQueue&) = delete;
  // Lets the running job finish, drops the jobs that have not started, and joins the thread.
  ~WorkerQueue();

  const std::string& name() const { return name_; }

  void submit(Job job);

  // Runs `work` on this queue, then `onMain` with its result on the main queue.
  template <class R>
  void run(std::function<R()> work, std::function<void(R)> onMain) {
    submit([work = std::move(work), onMain = std::move(onMain)] {
      // shared_ptr: the main-queue task must be copyable even when R is not.
      auto result = std::make_shared<R>(work());
      MainQueue::shared().async([onMain, result] { onMain(std::move(*result)); });
    });
  }

  // Blocks until every job submitted so far has run. For tests and orderly shutdown; never call it from
  // a job of this queue.
  void waitUntilIdle();
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void runJobs();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool jobRunning_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after everything it uses exists
};

}  // namespace platform
