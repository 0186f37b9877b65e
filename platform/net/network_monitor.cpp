/*
 * Maps the device profile's network status text to NetworkStatus and back, reads the current
 * status from the profile on every call, and turns status-change notifications into listener
 * calls. changeNetworkStatus writes the new status to device.json in the container before it
 * updates the in-memory profile and posts kStatusChangedNotification, so a failed write leaves
 * both the profile and the listeners unchanged.
 */
#include "platform/net/network_monitor.h"

#include "platform/foundation/console.h"
#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/device_profile.h"

namespace platform::net {
namespace {

// Any other name, including "none", an empty value or a misspelling, reads as notReachable.
NetworkStatus statusNamed(std::string_view name) {
  if (name == "wifi") return NetworkStatus::reachableViaWiFi;
  if (name == "cellular") return NetworkStatus::reachableViaCellular;
  return NetworkStatus::notReachable;
}

}  // namespace

std::string_view profileName(NetworkStatus status) {
  switch (status) {
    case NetworkStatus::reachableViaWiFi:
      return "wifi";
    case NetworkStatus::reachableViaCellular:
      return "cellular";
    case NetworkStatus::notReachable:
      return "none";
  }
  // Reached only for a value outside the three enumerators.
  return "none";
}

NetworkStatus NetworkMonitor::currentStatus() const {
  return statusNamed(DeviceProfile::current().networkStatus);
}

ObserverToken NetworkMonitor::observeChanges(std::function<void(NetworkStatus)> listener) const {
  return NotificationCenter::defaultCenter().addObserver(
      kStatusChangedNotification, [listener = std::move(listener)](const Notification& notification) {
        auto status = notification.userInfo.find(kStatusKey);
        // A notification without the key, or with a value that is not a string, is ignored rather
        // than reported as notReachable.
        if (status == notification.userInfo.end() || !status->second.string()) return;
        listener(statusNamed(*status->second.string()));
      });
}

void changeNetworkStatus(NetworkStatus status) {
  DeviceProfile profile = DeviceProfile::current();
  // When nothing changes, nothing is written and no notification goes out, so listeners hear only
  // real transitions.
  if (statusNamed(profile.networkStatus) == status) return;
  profile.networkStatus = std::string(profileName(status));
  std::filesystem::path root = Container::current().root();
  createPrivateDirectoriesBelow(root, {});
  if (!profile.writeFile(root / "device.json")) {
    console::writeLine("Network status: the device profile cannot be written; the change is lost");
    return;
  }
  DeviceProfile::updateCurrent(profile);
  NotificationCenter::defaultCenter().post(NetworkMonitor::kStatusChangedNotification,
                                           {{NetworkMonitor::kStatusKey, std::string(profileName(status))}});
}

}  // namespace platform::net
