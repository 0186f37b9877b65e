/*
 * Runs submitted work on threads that start on demand, up to the cap, and end after sitting idle
 * past the limit. submit queues work and wakes one waiting thread; a thread idle too long moves
 * itself from threads_ to ended_, where the next submit or shutdown joins it.
 */
#include "platform/web/connection_threads.h"

#include <algorithm>
#include <utility>

namespace platform::web {

ConnectionThreads::ConnectionThreads(std::size_t maxThreads, std::size_t maxQueued,
                                     std::chrono::milliseconds idleLimit)
    : maxThreads_(std::max<std::size_t>(maxThreads, 1)), maxQueued_(maxQueued), idleLimit_(idleLimit) {}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

bool ConnectionThreads::submit(std::function<void()> work) {
  joinEnded();
  {
    std::lock_guard lock(mutex_);
    if (shuttingDown_) return false;
    // No idle thread is left for this work: with 2 idle and 2 queued, a third needs a new thread.
    const bool needsThread = queue_.size() >= idleThreads_;
    // Refused at the cap once queued work beyond idle threads reaches maxQueued; needsThread keeps
    // that subtraction from going below zero.
    if (needsThread && threads_.size() >= maxThreads_ && queue_.size() - idleThreads_ >= maxQueued_) {
      return false;
    }
    queue_.push_back(std::move(work));
    if (needsThread && threads_.size() < maxThreads_) {
      std::thread thread([this] { serve(); });
      const auto id = thread.get_id();
      threads_.emplace(id, std::move(thread));
    }
  }
  handedOver_.notify_one();
  return true;
}

void ConnectionThreads::shutdown() {
  std::map<std::thread::id, std::thread> running;
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    // A thread ending on idle now finds no entry in threads_ and is joined below instead.
    running.swap(threads_);
  }
  handedOver_.notify_all();
  for (auto& [id, thread] : running) thread.join();
  joinEnded();
}

std::size_t ConnectionThreads::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ConnectionThreads::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleThreads_;
    const bool handed =
        handedOver_.wait_for(lock, idleLimit_, [this] { return shuttingDown_ || !queue_.empty(); });
    --idleThreads_;
    if (queue_.empty()) {
      if (shuttingDown_) return;  // shutdown joins this thread
      // Woken with the queue already emptied by another thread: wait again.
      if (!handed) break;
      continue;
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // what the work holds goes before the thread counts as idle
    lock.lock();
  }
  // Idle too long: the next submit or shutdown joins this thread.
  auto self = threads_.find(std::this_thread::get_id());
  if (self != threads_.end()) {
    ended_.push_back(std::move(self->second));
    threads_.erase(self);
  }
}

void ConnectionThreads::joinEnded() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(ended_);
  }
  for (auto& thread : ended) thread.join();
}

}  // namespace platform::web
