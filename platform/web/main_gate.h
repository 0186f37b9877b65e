#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/foundation/main_queue.h"

namespace platform::web {

// Thrown by MainGate::await when the gate closes before the work has run.
struct MainGateClosed : std::exception {
  const char* what() const noexcept override { return "the main queue no longer takes this work"; }
};

// A service's way onto the main queue from its own threads. Work posted through the gate runs on the main
// queue only while the gate is open; once close() returns, none runs any more (the service may be gone by
// then) and nobody waits for the main queue. Nothing here waits by polling.
class MainGate : public std::enable_shared_from_this<MainGate> {
 public:
  static std::shared_ptr<MainGate> make() { return std::shared_ptr<MainGate>(new MainGate()); }

  // Runs `work` on the main queue, or `closed` there instead when the gate has closed by then. The work
  // runs outside the gate's lock, so it may close the gate itself.
  void post(std::function<void()> work, std::function<void()> closed) {
    platform::async([gate = shared_from_this(), work = std::move(work), closed = std::move(closed)] {
      if (!gate->enter()) {
        closed();
        return;
      }
      const Leaving leaving{*gate};
      work();
    });
  }

  // Runs `work` on the main queue and waits for what it gives; rethrows what it threw. Throws
  // MainGateClosed when the gate closes first. Never on the main thread.
  template <class Work>
  auto await(Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    struct Call {
      std::optional<Result> result;
      std::exception_ptr error;
      bool finished = false;
    };
    auto call = std::make_shared<Call>();
    // `finished` is written and read under the gate's lock; what the work gave is written before it.
    post(
        [gate = shared_from_this(), call, work = std::move(work)]() mutable {
          try {
            call->result.emplace(work());
          } catch (...) {
            call->error = std::current_exception();
          }
          {
            std::lock_guard lock(gate->mutex_);
            call->finished = true;
          }
          gate->changed_.notify_all();
        },
        [] {});
    std::unique_lock lock(mutex_);
    // Work that has begun is waited for even when the gate closes meanwhile, as close() waits for it.
    changed_.wait(lock, [&] { return call->finished || (!open_ && !running_); });
    if (!call->finished) throw MainGateClosed();
    if (call->error) std::rethrow_exception(call->error);
    return std::move(*call->result);
  }

  // Waits for work running now, and lets no more run. Work of the gate may close it: that work is not
  // waited for, as it is the caller.
  void close() {
    std::unique_lock lock(mutex_);
    open_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !running_ || runningOn_ == std::this_thread::get_id(); });
  }

 private:
  MainGate() = default;

  // Whether work may run now; marks it running when so.
  bool enter() {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    running_ = true;
    runningOn_ = std::this_thread::get_id();
    return true;
  }

  // The end of work that entered, however it ends.
  struct Leaving {
    MainGate& gate;
    ~Leaving() {
      {
        std::lock_guard lock(gate.mutex_);
        gate.running_ = false;
        gate.runningOn_ = {};
      }
      gate.changed_.notify_all();
    }
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;  // guarded by mutex_, as are the two below
  bool running_ = false;
  std::thread::id runningOn_;
};

}  // namespace platform::web
