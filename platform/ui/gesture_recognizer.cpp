/*
 * Implements the recognisers' entry points on a shared TargetActions list, with every target
 * registered under a single event number. Each concrete gesture reports through transition, which
 * records the state and location and sends the actions. Tap and swipe go straight to ended and
 * then back to possible, so only the ended step sends and the recogniser is ready for the next
 * gesture.
 */
#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {

namespace {
constexpr int kGestureEvent = 0;
}

bool GestureRecognizer::addTarget(const std::shared_ptr<Object>& target, std::string selector,
                                  TargetActions::Action action) {
  return actions_.add(target, std::move(selector), kGestureEvent, std::move(action));
}

void GestureRecognizer::removeTarget(const Object* target, const std::string& selector) {
  actions_.remove(target, selector, kGestureEvent);
}

void GestureRecognizer::transition(State state, Point location) {
  state_ = state;
  location_ = location;
  if (state != State::possible && state != State::failed) actions_.send(kGestureEvent, this);
}

void TapGestureRecognizer::recognizeTap(Point location) {
  if (!isEnabled()) return;
  transition(State::ended, location);
  transition(State::possible, location);
}

void LongPressGestureRecognizer::pressBegan(Point location) {
  if (!isEnabled()) return;
  transition(State::began, location);
}

void LongPressGestureRecognizer::pressEnded() {
  // Ignored unless an accepted pressBegan came first, so a lift with no press under way sends
  // nothing.
  if (state() != State::began && state() != State::changed) return;
  transition(State::ended, location());
  transition(State::possible, location());
}

std::optional<SwipeDirection> swipeDirectionNamed(std::string_view name) {
  if (name == "left") return kSwipeLeft;
  if (name == "right") return kSwipeRight;
  if (name == "up") return kSwipeUp;
  if (name == "down") return kSwipeDown;
  return std::nullopt;
}

bool SwipeGestureRecognizer::recognizeSwipe(SwipeDirection direction, Point location) {
  if (!takes(direction)) return false;
  transition(State::ended, location);
  transition(State::possible, location);
  return true;
}

}  // namespace platform::ui
