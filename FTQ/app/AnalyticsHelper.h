#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ftq {

// The one way screens log analytics events: every event carries the parameters "category" (text) and
// "value" (a number, or null when absent). Categories: "Assesment", "GPS", "TrialLocation", "Treatment",
// "PhotoManagement".
class AnalyticsHelper {
 public:
  AnalyticsHelper() = delete;
  static void logEvent(const std::string& category, const std::string& name, std::optional<std::int64_t> value);
};

}  // namespace ftq
