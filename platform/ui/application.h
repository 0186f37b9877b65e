#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/device.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// The window: the root of what is on screen. The root controller's view and the views of presented
// controllers are its subviews. The system's own views (permission prompts) belong to no controller and
// stay above every screen, also above screens presented after them.
class Window : public View {
 public:
  using View::View;
  std::string_view platformClassName() const override { return "Window"; }
  std::string_view kind() const override { return "window"; }

  void addSystemView(std::shared_ptr<View> view);
  void didAddSubview(View& subview) override;

 private:
  std::vector<std::weak_ptr<View>> systemViews_;
};

// Runs push, pop, present and dismiss one at a time: a request made while a transition runs waits and
// starts, in order, when it has ended.
class TransitionQueue {
 public:
  // `start` begins a transition and returns true when it will call finish() later; false when it
  // completed (or refused) at once.
  void request(std::function<bool()> start);
  // Ends the running transition: `completion` runs first, then the next waiting request starts.
  void finish(const std::function<void()>& completion);
  bool isBusy() const { return busy_; }
  std::size_t waitingCount() const { return waiting_.size(); }
  void clear();

 private:
  void startNext();

  bool busy_ = false;
  std::deque<std::function<bool()>> waiting_;
};

// The URL that opens the application's own page of the system settings (where its access to the camera,
// photos and location is granted).
inline constexpr const char* kOpenSettingsURLString = "app-settings:";

// The one application object: the key window and its root controller, the device's idiom, the Bold Text
// setting, the idle timer and the URLs handed to the system. Everything is injectable for tests.
class Application {
 public:
  static Application& shared();

  // Back to a fresh state: a new empty window, nothing on screen, nothing waiting; the idiom and the Bold
  // Text setting as the device profile has them.
  void reset();

  Window& keyWindow() { return *window_; }
  ViewController* rootViewController() const { return root_.get(); }
  // Puts the controller on screen as the window's root; its appearance ends on the next turn.
  void setRootViewController(std::shared_ptr<ViewController> controller);
  // What the user sees on top: the last controller of the presented chain (inside a navigation
  // controller, its top).
  ViewController* topPresentedViewController() const;
  ViewController* visibleViewController() const;

  UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  // Another idiom, with its usual device held as that idiom is at the start.
  void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
  // The screen in points as the interface is turned now: the idiom's usual screen (usualScreenSize),
  // phones in landscape and tablets in portrait unless told otherwise.
  Size screenSize() const { return screenSize_; }
  void setScreenSize(Size size);
  // The pixels of the device model's screen (the device profile's model), held upright whichever way the
  // interface is turned (the platform's native bounds).
  Rect nativeBounds() const { return Rect(Point{}, nativeSize_); }
  // The orientations the top full-screen controller allows now.
  std::uint32_t supportedInterfaceOrientations() const;

  // How the device is held: at the start a phone lies in landscape left (its interface in landscape
  // right) and a tablet stands upright.
  DeviceOrientation deviceOrientation() const { return deviceOrientation_; }
  // The device turned, or was asked to turn (the platform's key-value request of the device's
  // "orientation"): the did-change notification goes out, and the interface turns with the device when
  // the controller on top allows the orientation that matches it. Turning tells the root controller and
  // every presented one the screen's new size (viewWillTransitionToSize) before the screen takes it.
  void setDeviceOrientation(DeviceOrientation orientation);
  InterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }

  bool isBoldTextEnabled() const { return boldText_; }
  void setBoldTextEnabled(bool enabled) { boldText_ = enabled; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

  // The system opens nothing here: it records each URL (with its options) and answers success.
  void openURL(const std::string& url, std::map<std::string, std::string> options = {},
               std::function<void(bool)> completion = {});
  bool canOpenURL(const std::string& url) const;
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }

  View* firstResponder() const { return firstResponder_; }
  void setFirstResponder(View* view) { firstResponder_ = view; }

  TransitionQueue& transitions() { return transitions_; }
  // Asks for one layout pass of the window on the next turn of the main queue.
  void scheduleLayoutPass();

 private:
  Application();
  // Starts the idiom's device held as it usually is at the start, with the pixels of the model's screen.
  void startDevice(const std::string& model);
  Size screenSizeIn(InterfaceOrientation orientation) const;
  void turnInterfaceToDevice();

  std::shared_ptr<Window> window_;
  std::shared_ptr<ViewController> root_;
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::phone;
  Size screenSize_;
  Size nativeSize_;
  DeviceOrientation deviceOrientation_ = DeviceOrientation::landscapeLeft;
  InterfaceOrientation interfaceOrientation_ = InterfaceOrientation::landscapeRight;
  bool boldText_ = false;
  bool idleTimerDisabled_ = false;
  std::vector<std::string> openedURLs_;
  View* firstResponder_ = nullptr;
  TransitionQueue transitions_;
  bool layoutPassScheduled_ = false;
};

}  // namespace platform::ui
