/*
 * Emulates the system's location permission and position from the device profile, on the main
 * thread. A request while the status is undetermined sets the prompt flags in one shared
 * SystemState. It then either schedules the profile's answer on a later main-queue turn or draws a
 * SystemPrompt. system_prompt::answer closes the prompt and, if the status is still undetermined,
 * keeps the answer through changeAuthorization, whose notification every LocationManager observes.
 * Browser positions enter the same state through browser_position::update and reach updating
 * managers through a position notification.
 */
#include "platform/location/location_manager.h"

#include <cmath>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/permission_answers.h"
#include "platform/foundation/system_text.h"
#include "platform/ui/system_prompt.h"

namespace platform::location {
namespace {

// This notification stays inside this file: update posts it, and each manager's position observer
// reports it.
constexpr const char* kPositionChangedNotification = "LocationBrowserPositionChanged";

// The system's side: the prompt on screen and the browser's position. Main thread only.
struct SystemState {
  bool promptShowing = false;
  bool promptAsksForAlways = false;
  // The question as the person sees it, drawn above every screen; none while the profile answers it.
  std::weak_ptr<ui::SystemPrompt> promptShown;
  std::optional<Location> browserFix;
};

// This is a function-local static, so it is built on first use; resetForTesting overwrites it in
// place.
SystemState& state() {
  static SystemState instance;
  return instance;
}

// Any name not listed here, including "notDetermined" itself, gives notDetermined; for example,
// "allow" maps to notDetermined.
AuthorizationStatus statusNamed(std::string_view name) {
  if (name == "restricted") return AuthorizationStatus::restricted;
  if (name == "denied") return AuthorizationStatus::denied;
  if (name == "always") return AuthorizationStatus::authorizedAlways;
  if (name == "whenInUse") return AuthorizationStatus::authorizedWhenInUse;
  return AuthorizationStatus::notDetermined;
}

// The system's words in its location question.
constexpr SystemText kLocationQuestion{"Allow \u201C%@\u201D to use your location?",
                                       "\u201E%@\u201C erlauben, deinen Standort zu verwenden?"};
constexpr SystemText kAllow{"Allow", "Erlauben"};

// Why the application asks, as it says so in its Info values (in the device's language); may be empty.
std::string usageDescription(bool always) {
  const Bundle& bundle = Bundle::main();
  // An "always" request prefers the always-and-when-in-use text and falls back to the when-in-use
  // text when the first is absent.
  if (always) {
    if (auto text = bundle.localizedInfoString("NSLocationAlwaysAndWhenInUseUsageDescription")) return *text;
  }
  return bundle.localizedInfoString("NSLocationWhenInUseUsageDescription").value_or("");
}

void withdrawPrompt() {
  // exchange empties the weak pointer before the prompt is withdrawn, so a second call finds
  // nothing to withdraw.
  if (auto prompt = std::exchange(state().promptShown, {}).lock()) prompt->withdraw();
}

void showPrompt(bool always) {
  // A request in any other status does nothing, and a prompt that is already showing is not opened
  // a second time.
  if (LocationManager::authorizationStatus() != AuthorizationStatus::notDetermined) return;
  SystemState& system = state();
  if (system.promptShowing) return;
  system.promptShowing = true;
  system.promptAsksForAlways = always;
  // An answer given in the settings while the question shows is its answer: it is not asked twice.
  permission_answers::awaitAnswer("location", [](const std::string&) {
    state().promptShowing = false;
    withdrawPrompt();
  });
  const std::string answer = DeviceProfile::current().locationPromptAnswer;
  if (!answer.empty()) {  // the profile answers for the person, who sees no question
    // The answer is deferred to a later main-queue turn, so the request returns before the status
    // changes. Any answer other than "allow" refuses.
    platform::async([answer] { system_prompt::answer(answer == "allow"); });
    return;
  }
  // Only a weak reference is kept. The drawn prompt's choice goes through system_prompt::answer
  // like every other answer.
  system.promptShown = ui::SystemPrompt::show(
      inDeviceLanguage(kLocationQuestion, {ui::applicationDisplayName()}), usageDescription(always),
      {inDeviceLanguage(kDontAllowText), inDeviceLanguage(kAllow)},
      [](bool allowed) { system_prompt::answer(allowed); });
}

}  // namespace

void changeAuthorization(AuthorizationStatus status) {
  // An answer the device cannot keep holds until the application ends, and the person hears so.
  if (!permission_answers::keep("location", profileName(status))) ui::tellAccessAnswerNotKept();
  // Every LocationManager's authorization observer hears this post and asks authorizationStatus
  // for the new value.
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
  // This return is reached only for values outside the enumeration.
  return "notDetermined";
}

bool isValidCoordinate(Coordinate2D coordinate) {
  // isfinite rejects NaN and infinities. For example, (91, 0) fails the latitude bound, while
  // (-90, 180) passes.
  return std::isfinite(coordinate.latitude) && std::isfinite(coordinate.longitude) &&
         std::abs(coordinate.latitude) <= 90 && std::abs(coordinate.longitude) <= 180;
}

LocationManager::LocationManager() {
  auto& center = NotificationCenter::defaultCenter();
  authorizationObserver_ = center.addObserver(kAuthorizationChangedNotification, [this](const Notification&) {
    if (auto listener = delegate.lock()) listener->didChangeAuthorization(*this, authorizationStatus());
  });
  positionObserver_ = center.addObserver(kPositionChangedNotification, [this](const Notification&) {
    // Positions reach the delegate only between startUpdatingLocation and stopUpdatingLocation.
    // location() can still be empty here if authorisation has gone.
    if (!updating_) return;
    auto fix = location();
    auto listener = delegate.lock();
    if (fix && listener) listener->didUpdateLocations(*this, {*fix});
  });
}

AuthorizationStatus LocationManager::authorizationStatus() {
  // A kept answer takes precedence over the profile's locationAuthorization.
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
  // With locationFromBrowser set, the profile's coordinates are ignored, and nothing is known
  // until the page sends a fix.
  if (profile.locationFromBrowser) return state().browserFix;
  if (!profile.latitude || !profile.longitude) return std::nullopt;
  // Both coordinates must be present. The timestamp is the time of the read, so each call gives a
  // fresh one.
  return Location{{*profile.latitude, *profile.longitude}, MainQueue::shared().now()};
}

void LocationManager::startUpdatingLocation() {
  updating_ = true;
  auto fix = location();
  auto listener = delegate.lock();
  // The current fix is reported at once when one is known; later fixes arrive through the position
  // observer.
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
  // With no prompt showing, the answer is ignored, so a deferred profile answer that arrives after
  // a settings answer does nothing.
  if (!system.promptShowing) return;
  system.promptShowing = false;
  withdrawPrompt();
  // This answer now ends the prompt, so the settings callback is no longer needed.
  permission_answers::stopAwaiting("location");
  // The settings may have set the status since the prompt appeared; in that case the prompt's
  // answer is not kept.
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
  // The fix is stored even when no manager is updating, so a later location() call can read it.
  state().browserFix = Location{coordinate, MainQueue::shared().now()};
  NotificationCenter::defaultCenter().post(kPositionChangedNotification);
}

}  // namespace browser_position

void resetForTesting() {
  // The settings callback and the drawn prompt are removed before the state is replaced.
  permission_answers::stopAwaiting("location");
  withdrawPrompt();
  state() = SystemState{};
}

}  // namespace platform::location
