#pragma once

namespace platform::ui {

// Whether the application is in front: it resigns while the system's settings page is shown instead, and
// becomes active again when the person comes back. Each change posts its notification on the default
// centre; a change to the state it is in posts nothing. Main thread; Application::reset() makes it active.
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
bool isApplicationActive();
void resignApplicationActive();
void becomeApplicationActive();
// Active again without telling anyone (what Application::reset() does).
void resetApplicationActive();

// Device pixels per point of the screen: 3 on a phone, 2 on a tablet.
double screenScale();

}  // namespace platform::ui
