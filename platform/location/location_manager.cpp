#include "platform/location/location_manager.h"

#include <cmath>

#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/permission_answers.h"

namespace platform::location {
namespace {

constexpr const char* kPositionChangedNotification = "LocationBrowserPositionChanged";

// The system's side: the prompt on screen and the browser's position. Main thread only.
struct SystemState {
  bool promptShowing = false;
  bool promptAsksForAlways = false;
  std::optional<Location> browserFix;
};

SystemState& state() {
  static SystemState instance;
  return instance;
}

AuthorizationStatus statusNamed(std::string_view name) {
  if (name == "restricted") return AuthorizationStatus::restricted;
  if (name == "denied") return AuthorizationStatus::denied;
  if (name == "always") return AuthorizationStatus::authorizedAlways;
  if (name == "whenInUse") return AuthorizationStatus::authorizedWhenInUse;
  return AuthorizationStatus::notDetermined;
}

void showPrompt(bool always) {
  if (LocationManager::authorizationStatus() != AuthorizationStatus::notDetermined) return;
  SystemState& system = state();
  if (system.promptShowing) return;
  system.promptShowing = true;
  system.promptAsksForAlways = always;
  // An answer given in the settings while the question shows is its answer: it is not asked twice.
  permission_answers::awaitAnswer("location", [](const std::string&) { state().promptShowing = false; });
  const std::string answer = DeviceProfile::current().locationPromptAnswer;
  if (answer.empty()) return;  // the person answers
  platform::async([answer] { system_prompt::answer(answer == "allow"); });
}

}  // namespace

void changeAuthorization(AuthorizationStatus status) {
  permission_answers::keep("location", profileName(status));
  NotificationCenter::defaultCenter().post(LocationManager::kAuthorizationChangedNotification,
                                           {{"status", std::string(profileName(status))}});
}

bool isAuthorized(AuthorizationStatus status) {
  return status == AuthorizationStatus::authorizedAlways ||
         status == AuthorizationStatus::authorizedWhenInUse;
}

std::string_view profileName(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::notDetermined:
      return "notDetermined";
    case AuthorizationStatus::restricted:
      return "restricted";
    case AuthorizationStatus::denied:
      return "denied";
    case AuthorizationStatus::authorizedAlways:
      return "always";
    case AuthorizationStatus::authorizedWhenInUse:
      return "whenInUse";
  }
  return "notDetermined";
}

bool isValidCoordinate(Coordinate2D coordinate) {
  return std::isfinite(coordinate.latitude) && std::isfinite(coordinate.longitude) &&
         std::abs(coordinate.latitude) <= 90 && std::abs(coordinate.longitude) <= 180;
}

LocationManager::LocationManager() {
  auto& center = NotificationCenter::defaultCenter();
  authorizationObserver_ = center.addObserver(kAuthorizationChangedNotification, [this](const Notification&) {
    if (auto listener = delegate.lock()) listener->didChangeAuthorization(*this, authorizationStatus());
  });
  positionObserver_ = center.addObserver(kPositionChangedNotification, [this](const Notification&) {
    if (!updating_) return;
    auto fix = location();
    auto listener = delegate.lock();
    if (fix && listener) listener->didUpdateLocations(*this, {*fix});
  });
}

AuthorizationStatus LocationManager::authorizationStatus() {
  if (auto kept = permission_answers::kept("location")) return statusNamed(*kept);
  return statusNamed(DeviceProfile::current().locationAuthorization);
}

void LocationManager::requestWhenInUseAuthorization() {
  showPrompt(false);
}

void LocationManager::requestAlwaysAuthorization() {
  showPrompt(true);
}

std::optional<Location> LocationManager::location() const {
  if (!isAuthorized(authorizationStatus())) return std::nullopt;
  const DeviceProfile profile = DeviceProfile::current();
  if (profile.locationFromBrowser) return state().browserFix;
  if (!profile.latitude || !profile.longitude) return std::nullopt;
  return Location{{*profile.latitude, *profile.longitude}, MainQueue::shared().now()};
}

void LocationManager::startUpdatingLocation() {
  updating_ = true;
  auto fix = location();
  auto listener = delegate.lock();
  if (fix && listener) listener->didUpdateLocations(*this, {*fix});
}

void LocationManager::stopUpdatingLocation() {
  updating_ = false;
}

namespace system_prompt {

bool isShowing() {
  return state().promptShowing;
}

bool asksForAlways() {
  return state().promptAsksForAlways;
}

void answer(bool allowed) {
  SystemState& system = state();
  if (!system.promptShowing) return;
  system.promptShowing = false;
  permission_answers::stopAwaiting("location");
  if (LocationManager::authorizationStatus() != AuthorizationStatus::notDetermined) return;
  if (!allowed) return changeAuthorization(AuthorizationStatus::denied);
  changeAuthorization(system.promptAsksForAlways ? AuthorizationStatus::authorizedAlways
                                        : AuthorizationStatus::authorizedWhenInUse);
}

}  // namespace system_prompt

namespace browser_position {

bool isWanted() {
  return DeviceProfile::current().locationFromBrowser && isAuthorized(LocationManager::authorizationStatus());
}

void update(Coordinate2D coordinate) {
  if (!isValidCoordinate(coordinate)) return;
  state().browserFix = Location{coordinate, MainQueue::shared().now()};
  NotificationCenter::defaultCenter().post(kPositionChangedNotification);
}

}  // namespace browser_position

void resetForTesting() {
  permission_answers::stopAwaiting("location");
  state() = SystemState{};
}

}  // namespace platform::location
