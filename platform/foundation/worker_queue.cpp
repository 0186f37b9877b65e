/*
 * A single background thread takes jobs from a deque in submission order. submit and the
 * destructor wake it through one condition variable, and the same variable wakes waitUntilIdle
 * when a job ends or the queue stops.
 */
#include "worker_queue.h"

#include <pthread.h>

namespace platform {

WorkerQueue::WorkerQueue(std::string name) : name_(std::move(name)), thread_([this] { runJobs(); }) {}

WorkerQueue::~WorkerQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Jobs that have not started are dropped here, so they are destroyed on the destroying thread,
    // not on the worker.
    jobs_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void WorkerQueue::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void WorkerQueue::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || (jobs_.empty() && !jobRunning_); });
}

void WorkerQueue::runJobs() {
  // Linux limits thread names to 15 bytes.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    jobRunning_ = true;
    // The lock is released while the job runs, so submit can queue more work and waitUntilIdle
    // keeps seeing jobRunning_ set.
    lock.unlock();
    job();
    job = nullptr;  // the job's captures die on this thread, before the queue counts as idle
    lock.lock();
    jobRunning_ = false;
    changed_.notify_all();
  }
}

}  // namespace platform
