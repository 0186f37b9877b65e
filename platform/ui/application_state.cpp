/*
 * Keeps the active flag in a function-local static that starts true and is shared by every caller.
 * Resigning or becoming active changes it only when it differs, and only then posts the
 * notification, while resetApplicationActive sets it without posting. screenScale reads the idiom
 * from Application.
 */
#include "platform/ui/application_state.h"

#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"

namespace platform::ui {
namespace {

bool& active() {
  static bool state = true;
  return state;
}

}  // namespace

bool isApplicationActive() {
  return active();
}

void resignApplicationActive() {
  if (!active()) return;
  active() = false;
  NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
}

void becomeApplicationActive() {
  if (active()) return;
  active() = true;
  NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void resetApplicationActive() {
  active() = true;
}

double screenScale() {
  return Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::phone ? 3 : 2;
}

}  // namespace platform::ui
