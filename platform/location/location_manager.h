#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/notification_center.h"

namespace platform::location {

// The platform's numbering, which applications compare against.
enum class AuthorizationStatus {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorizedAlways = 3,
  authorizedWhenInUse = 4,
};
bool isAuthorized(AuthorizationStatus status);
// The device profile's spelling: "notDetermined", "restricted", "denied", "always", "whenInUse".
std::string_view profileName(AuthorizationStatus status);

struct Coordinate2D {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const Coordinate2D&, const Coordinate2D&) = default;
};
// Finite, latitude within ±90 and longitude within ±180.
bool isValidCoordinate(Coordinate2D coordinate);

struct Location {
  Coordinate2D coordinate;
  double timestamp = 0;  // seconds since 1970, on the main queue's clock
};

class LocationManager;

// Optional answers of a location manager's delegate.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void didChangeAuthorization(LocationManager& manager, AuthorizationStatus status) {}
  virtual void didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) {}
};

// Asks for the permission to use the device's position and reads the position. The status, the answer
// to the system's prompt and the position come from the device profile:
// - a request while the status is not determined shows the system's prompt (one at a time). The profile's
//   "locationPromptAnswer" answers it on a later turn of the main queue, unseen; else the person does, at
//   the question drawn above every screen in the device's language (ui::SystemPrompt), or a test through
//   system_prompt::answer. The answer is kept with the device's other access answers
//   (platform::permission_answers), so it is asked once; a request in any other status does nothing. The
//   profile's "locationAuthorization" stands until an answer is kept.
// - the position is the profile's "location", or the browser's real one when the profile says
//   "locationFromBrowser" and the page has sent it. It is known only while the application is authorised.
// Everything runs on the main thread.
class LocationManager {
 public:
  // Posted on the default notification centre when the kept answer changes the status.
  static constexpr const char* kAuthorizationChangedNotification = "LocationAuthorizationChanged";

  LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  static AuthorizationStatus authorizationStatus();

  void requestWhenInUseAuthorization();
  void requestAlwaysAuthorization();

  // The last known position; nothing while not authorised or when the device knows none.
  std::optional<Location> location() const;

  // While updating, the delegate hears every new position (the browser's, as it comes).
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdatingLocation() const { return updating_; }

  std::weak_ptr<LocationManagerDelegate> delegate;

 private:
  ObserverToken authorizationObserver_;
  ObserverToken positionObserver_;
  bool updating_ = false;
};

// The answer as the system's settings page changes it: kept, and every manager's delegate hears of it.
// Any answer but "not determined" also ends the system's prompt if it is showing. An answer the device
// cannot keep (its storage full) holds until the application ends, and the system says so above the
// screens. Main thread.
void changeAuthorization(AuthorizationStatus status);

// The system's location prompt, drawn by the platform above the application's screens (or answered by the
// profile).
namespace system_prompt {
// Whether a prompt waits for its answer, and whether it asks for "always".
bool isShowing();
bool asksForAlways();
// The person's answer: allowed gives "when in use" (or "always" when it asked so), refused "denied". The
// drawn question goes. Ignored when no prompt is showing.
void answer(bool allowed);
}  // namespace system_prompt

// What the browser host knows of the person's real position.
namespace browser_position {
// Whether the page should ask its browser for the position now: the profile says so and the application
// may use it.
bool isWanted();
// The page's answer; invalid coordinates are ignored. Updating managers hear of it.
void update(Coordinate2D coordinate);
}  // namespace browser_position

// Forgets the prompt and the browser's position.
void resetForTesting();

}  // namespace platform::location
