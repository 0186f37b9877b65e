#pragma once

#include <memory>

namespace platform {

// Time source of the main queue. Seconds since 1970-01-01 UTC as a double, like the platform's dates.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

class RealClock final : public Clock {
 public:
  double now() const override;
};

// A clock that only moves when told to; tests advance it instead of sleeping.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double start = 1'700'000'000.0) : now_(start) {}
  double now() const override { return now_; }
  void set(double seconds) { now_ = seconds; }

 private:
  double now_;
};

}  // namespace platform
