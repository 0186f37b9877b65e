#pragma once

#include <compare>

namespace platform {

// A moment in time, as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
  // Seconds between 1970-01-01 and the platform's reference date 2001-01-01 (UTC).
  static constexpr double kReferenceDateOffset = 978'307'200.0;

  double secondsSince1970 = 0;

  // The main queue's clock, so tests on the virtual clock see virtual dates.
  static Date now();
  static Date fromReferenceDate(double secondsSince2001) {
    return Date{secondsSince2001 + kReferenceDateOffset};
  }
  double timeIntervalSinceReferenceDate() const { return secondsSince1970 - kReferenceDateOffset; }

  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace platform
