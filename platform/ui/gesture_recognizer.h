#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"
#include "platform/ui/object.h"
#include "platform/ui/target_action.h"

namespace platform::ui {

class View;

// Recognises a gesture on its view and sends its actions. The host (browser or test driver) feeds it
// touches through the gesture's own entry points.
class GestureRecognizer : public Object {
 public:
  enum class State { possible, began, changed, ended, cancelled, failed };

  std::string_view platformClassName() const override { return "GestureRecognizer"; }

  // Actions take the recogniser as sender. The same (target, selector) is added once.
  bool addTarget(const std::shared_ptr<Object>& target, std::string selector, TargetActions::Action action);
  void removeTarget(const Object* target, const std::string& selector);
  const TargetActions& targetActions() const { return actions_; }

  View* view() const { return view_; }
  void setView(View* view) { view_ = view; }
  State state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  Point location() const { return location_; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

 protected:
  // Moves to `state` and sends the actions (every state but possible and failed sends).
  void transition(State state, Point location);

 private:
  TargetActions actions_;
  View* view_ = nullptr;
  State state_ = State::possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  Point location_;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  std::string_view platformClassName() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps; }
  // A completed tap: the gesture ends at once and its actions run.
  void recognizeTap(Point location);

 private:
  int tapsRequired_ = 1;
};

// Sends its actions when the press has lasted long enough (began) and again when it lifts (ended).
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  std::string_view platformClassName() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  void pressBegan(Point location);
  void pressEnded();

 private:
  double minimumPressDuration_ = 0.5;
};

// The directions a swipe goes, as a mask: a recogniser may take several.
enum SwipeDirection : unsigned {
  kSwipeRight = 1 << 0,
  kSwipeLeft = 1 << 1,
  kSwipeUp = 1 << 2,
  kSwipeDown = 1 << 3,
};
// "left", "right", "up", "down"; nothing for another name.
std::optional<SwipeDirection> swipeDirectionNamed(std::string_view name);

// A quick stroke of a finger in one of its directions (right by default).
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  std::string_view platformClassName() const override { return "SwipeGestureRecognizer"; }
  unsigned direction() const { return direction_; }
  void setDirection(unsigned directions) { direction_ = directions; }
  bool takes(SwipeDirection direction) const { return isEnabled() && (direction_ & direction) != 0; }
  // A completed swipe: when the recogniser takes that direction, the gesture ends at once and its actions
  // run. Answers whether it took the swipe.
  bool recognizeSwipe(SwipeDirection direction, Point location);

 private:
  unsigned direction_ = kSwipeRight;
};

}  // namespace platform::ui
