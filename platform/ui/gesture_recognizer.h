#pragma once

#include <memory>
#include <string>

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

}  // namespace platform::ui
