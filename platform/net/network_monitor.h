#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/notification_center.h"

namespace platform::net {

enum class NetworkStatus { notReachable, reachableViaWiFi, reachableViaCellular };

// "none", "wifi", "cellular": the device profile's spelling.
std::string_view profileName(NetworkStatus status);

// Whether the general internet can be reached, and how, as the device profile says. The run command, the
// host and tests set the profile; changeNetworkStatus() changes it while the application runs and tells
// everyone who listens.
class NetworkMonitor {
 public:
  // Posted on the default notification centre when the status changes, with the user information
  // kStatusKey = profileName(new status).
  static constexpr const char* kStatusChangedNotification = "NetworkStatusChanged";
  static constexpr const char* kStatusKey = "status";

  // Read afresh on every call: a monitor never holds an old answer.
  NetworkStatus currentStatus() const;
  bool isReachable() const { return currentStatus() != NetworkStatus::notReachable; }

  // Calls `listener` with the new status on every change, on the thread that made it, for as long as the
  // token lives.
  [[nodiscard]] ObserverToken observeChanges(std::function<void(NetworkStatus)> listener) const;
};

// The device's connection changed: the profile in device.json of the container gets the new status (so
// child processes agree), and kStatusChangedNotification goes out when it differs from the old one.
void changeNetworkStatus(NetworkStatus status);

}  // namespace platform::net
