/*
 * Turns the page's JSON input events into actions on the key window's views, through the test
 * driver or the views' own methods. apply reads the event's "type" and hands the event to one
 * handler. Each handler checks its fields with the helpers here, which throw InputError on a
 * missing or mistyped field. It then finds its view by id, by hit test or as the first responder,
 * and answers {"handled": false} when none fits. A long press spans two events: beginLongPress
 * keeps weak references to the recogniser and the view, and endLongPress reads and clears them.
 */
#include "platform/web/input_router.h"

#include <cmath>
#include <limits>

#include "platform/foundation/bounded_json.h"
#include "platform/foundation/date_formatter.h"
#include "platform/map/map_view.h"
#include "platform/ui/application.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace platform::web {
namespace {

using nlohmann::json;
namespace ui = platform::ui;

// The one answer for an event that no view took, returned as is by every handler.
const json kNotHandled = {{"handled", false}};

ui::Window& window() {
  return ui::Application::shared().keyWindow();
}

// A member that is present but null passes here and is refused by the caller's own type check.
const json& field(const json& event, const char* name) {
  auto it = event.find(name);
  if (it == event.end()) throw InputError(std::string("the event has no \"") + name + "\"");
  return *it;
}

std::string stringField(const json& event, const char* name) {
  const json& value = field(event, name);
  if (!value.is_string()) throw InputError(std::string("\"") + name + "\" is not a text");
  return value.get<std::string>();
}

// A pair of numbers: [x, y] or [section, row].
std::pair<double, double> numberPair(const json& event, const char* name) {
  const json& value = field(event, name);
  // Exactly two members, both numbers: [1, "2"] and [1, 2, 3] are both refused.
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
    throw InputError(std::string("\"") + name + "\" is not a pair of numbers");
  }
  return {value[0].get<double>(), value[1].get<double>()};
}

// A pair of whole numbers that an int holds (a section and a row).
std::pair<int, int> wholeNumberPair(const json& event, const char* name) {
  auto [first, second] = numberPair(event, name);
  // 3.0 passes and 2.5 fails the trunc test; 3e10 fails the range test. NaN fails because
  // trunc(NaN) == NaN is false. The range test keeps the cast below defined.
  auto whole = [](double number) {
    return std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
           number <= std::numeric_limits<int>::max();
  };
  if (!whole(first) || !whole(second))
    throw InputError(std::string("\"") + name + "\" is not a pair of whole numbers in range");
  return {static_cast<int>(first), static_cast<int>(second)};
}

ui::Point pointField(const json& event, const char* name) {
  auto [x, y] = numberPair(event, name);
  return {x, y};
}

// Walks the key window's whole tree and keeps the first view that forEachInTree visits with the
// id, so a later view with the same id is never chosen; nullptr when none has it.
ui::View* viewWithId(const std::string& id) {
  ui::View* found = nullptr;
  window().forEachInTree([&](ui::View& view) {
    if (found == nullptr && view.id() == id) found = &view;
  });
  return found;
}

// The view the event names, as T; nullptr when it has gone from the screen or is of another kind.
template <class T>
T* targetView(const json& event) {
  return dynamic_cast<T*>(viewWithId(stringField(event, "view")));
}

// The view a finger at `point` (window coordinates) touches; nullptr for the bare window.
ui::View* viewAt(ui::Point point) {
  // hitTest gives back the window itself when no view of it lies under the point.
  ui::View* hit = window().hitTest(point);
  return hit == &window() ? nullptr : hit;
}

ui::Point pointInView(const ui::View& view, ui::Point windowPoint) {
  // Window point to the view's own coordinates: its offset from the frame's origin, plus the
  // bounds' origin. For a frame at (10, 100) with bounds origin (0, 40), the window point (30,
  // 150) gives (20, 90).
  ui::Rect frame = view.frameInRoot();
  ui::Rect bounds = view.bounds();
  return {bounds.x() + windowPoint.x - frame.x(), bounds.y() + windowPoint.y - frame.y()};
}

json reached(const ui::View& view, bool handled) {
  return {{"handled", handled}, {"view", view.id()}};
}

// Runs the edit on the first responder when it is a text field or a text view, and answers whether the
// edit was taken.
template <class FieldEdit, class ViewEdit>
json editFirstResponder(FieldEdit editField, ViewEdit editView) {
  // With no first responder both casts yield nullptr and the event is not handled. "accepted"
  // tells apart a responder that was reached from an edit it took.
  ui::View* responder = ui::Application::shared().firstResponder();
  bool accepted = false;
  if (auto* field = dynamic_cast<ui::TextField*>(responder)) {
    accepted = editField(*field);
  } else if (auto* view = dynamic_cast<ui::TextView*>(responder)) {
    accepted = editView(*view);
  } else {
    return kNotHandled;
  }
  json result = reached(*responder, true);
  result["accepted"] = accepted;
  return result;
}

}  // namespace

json parseInputJson(std::string_view text) {
  // The depth is checked first, so a text that is both too deep and malformed gets the depth
  // message.
  auto parsed = parseJsonNestedAtMost(text, kMaxJsonNesting);
  if (parsed.tooDeep) {
    throw InputError("the body nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  if (parsed.value.is_discarded()) throw InputError("the body is not JSON");
  return std::move(parsed.value);
}

json InputRouter::apply(const json& event) {
  // Every handler reads its fields from an object, so any other JSON value is refused here.
  if (!event.is_object()) throw InputError("the event is not an object");
  const std::string type = stringField(event, "type");
  // Types match exactly and case-sensitively; members a handler does not read are ignored.
  if (type == "tap") return tap(event);
  if (type == "longPressBegan") return beginLongPress(event);
  if (type == "longPressEnded") return endLongPress();
  if (type == "swipe") return swipe(event);
  if (type == "typeText") return typeText(stringField(event, "text"));
  if (type == "deleteBackward") return deleteBackward();
  if (type == "moveCaret") return moveCaret(stringField(event, "direction"));
  if (type == "return") return pressReturn();
  if (type == "dismissKeyboard") return dismissKeyboard();
  if (type == "pickDate") return pickDate(event);
  if (type == "scroll") return scroll(event);
  if (type == "select") return select(event);
  if (type == "zoom") return zoom(event);
  if (type == "mapCamera") return moveMap(event);
  if (type == "deviceOrientation") return turnDevice(stringField(event, "orientation"));
  throw InputError("unknown event type \"" + type + "\"");
}

json InputRouter::turnDevice(const std::string& name) {
  const auto orientation = ui::deviceOrientationNamed(name);
  // An unknown name changes nothing on the device.
  if (!orientation) throw InputError("unknown device orientation \"" + name + "\"");
  ui::Application::shared().setDeviceOrientation(*orientation);
  return {{"handled", true}};
}

json InputRouter::tap(const json& event) {
  // When both "view" and "point" are given, the view named wins, and the point only places the
  // caret.
  ui::View* view =
      event.contains("view") ? viewWithId(stringField(event, "view")) : viewAt(pointField(event, "point"));
  if (view == nullptr) return kNotHandled;
  // A tap may take its own view off the screen for good (a system prompt's answer).
  auto keepAlive = view->shared_from_this();
  // Where the finger touches the text, before the tap can scroll it.
  const std::optional<ui::Point> inView =
      event.contains("point") ? std::optional(pointInView(*view, pointField(event, "point"))) : std::nullopt;
  // The driver's answer stands unless the view is an editable text view, where becoming first
  // responder decides it.
  bool handled = driver_.tap(*view);
  // A finger on an editable text view puts the caret there, which the driver's tap leaves out.
  if (auto* textView = dynamic_cast<ui::TextView*>(view); textView != nullptr && textView->isEditable()) {
    if (inView) textView->placeCaretAt(*inView);
    handled = textView->becomeFirstResponder();
  }
  return reached(*view, handled);
}

json InputRouter::beginLongPress(const json& event) {
  ui::Point point = pointField(event, "point");
  ui::View* touched = viewAt(point);
  if (touched == nullptr) return kNotHandled;
  auto keepAlive = touched->shared_from_this();
  // Walks from the touched view up through its superviews. The first enabled long-press
  // recogniser, on the nearest view that has one, takes the press. The answer names the view that
  // owns it, which may be an ancestor.
  for (ui::View* v = touched; v != nullptr; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto press = std::dynamic_pointer_cast<ui::LongPressGestureRecognizer>(recognizer);
      if (!press || !press->isEnabled()) continue;
      // Kept weakly: a recogniser or view that leaves the screen before the finger lifts is not
      // held, and endLongPress then finds it expired.
      pressing_ = press;
      pressedView_ = std::static_pointer_cast<ui::View>(keepAlive);
      touched->touchesBegan();
      // The touch begins before the recogniser sees it, as with a finger. The point is in the
      // touched view's coordinates even when the recogniser belongs to an ancestor.
      press->pressBegan(pointInView(*touched, point));
      // The recogniser takes the touch over: the view's own touch is cancelled, unless it lets it through.
      if (press->cancelsTouchesInView()) touched->touchesCancelled();
      return reached(*v, true);
    }
  }
  // The view was reached, but nothing on it or above it takes a long press.
  return reached(*touched, false);
}

json InputRouter::endLongPress() {
  auto press = pressing_.lock();
  auto view = pressedView_.lock();
  // Cleared before anything else, so a second "longPressEnded", or one with no press begun,
  // answers not handled.
  pressing_.reset();
  pressedView_.reset();
  if (!press) return kNotHandled;
  press->pressEnded();
  // The view's touch ends only when the recogniser did not cancel it at the start, so it gets one
  // end: cancelled or ended.
  if (view && !press->cancelsTouchesInView()) view->touchesEnded();
  return {{"handled", true}};
}

json InputRouter::swipe(const json& event) {
  const std::string name = stringField(event, "direction");
  // The direction is checked before the hit test, so a bad direction throws even where no view
  // lies under the point.
  auto direction = ui::swipeDirectionNamed(name);
  if (!direction) throw InputError("\"" + name + "\" is not a swipe direction");
  ui::View* view = viewAt(pointField(event, "point"));
  if (view == nullptr) return kNotHandled;
  // A swipe may turn away the very page it began on.
  auto keepAlive = view->shared_from_this();
  return reached(*view, driver_.swipe(*view, *direction));
}

json InputRouter::typeText(const std::string& text) {
  return editFirstResponder([&](ui::TextField& field) { return driver_.type(field, text); },
                            [&](ui::TextView& view) { return driver_.type(view, text); });
}

json InputRouter::deleteBackward() {
  // A text field deletes through the driver; a text view deletes on its own.
  return editFirstResponder([&](ui::TextField& field) { return driver_.deleteBackward(field); },
                            [](ui::TextView& view) { return view.deleteBackward(); });
}

json InputRouter::moveCaret(const std::string& name) {
  const auto move = ui::caretMoveNamed(name);
  if (!move) throw InputError("\"" + name + "\" is not a way to move the caret");
  // Only a text view moves its caret; a text field as first responder leaves the event not
  // handled. The direction is checked first, so a bad one throws either way.
  auto* view = dynamic_cast<ui::TextView*>(ui::Application::shared().firstResponder());
  if (view == nullptr) return kNotHandled;
  return reached(*view, view->moveCaret(*move));
}

json InputRouter::pressReturn() {
  ui::View* responder = ui::Application::shared().firstResponder();
  if (auto* textField = dynamic_cast<ui::TextField*>(responder)) {
    driver_.pressReturn(*textField);
    return reached(*responder, true);
  }
  // A text view takes the return key as a new line.
  if (dynamic_cast<ui::TextView*>(responder) != nullptr) return typeText("\n");
  return kNotHandled;
}

json InputRouter::dismissKeyboard() {
  ui::View* responder = ui::Application::shared().firstResponder();
  if (responder == nullptr) return kNotHandled;
  // "handled" is whether the responder gave up being first responder.
  return reached(*responder, responder->resignFirstResponder());
}

json InputRouter::pickDate(const json& event) {
  // A missing "view" or bad "value" throws even when the picker has gone. The fixed POSIX locale
  // keeps the reading of the text independent of the device's language.
  auto* picker = targetView<ui::DatePicker>(event);
  std::string value = stringField(event, "value");
  auto date = DateFormatter("yyyy-MM-dd'T'HH:mm", "en_US_POSIX").date(value);
  if (!date) throw InputError("\"" + value + "\" is not a date and time");
  if (picker == nullptr) return kNotHandled;
  return reached(*picker, driver_.pickDate(*picker, *date));
}

json InputRouter::scroll(const json& event) {
  auto* view = targetView<ui::ScrollView>(event);
  ui::Point wanted = pointField(event, "offset");
  if (view == nullptr) return kNotHandled;
  // A disabled or off-screen scroll view is reached but does not move.
  if (!view->isScrollEnabled() || !driver_.isOnScreen(*view)) return reached(*view, false);
  // A scroll in the page is the person's drag coming to rest there.
  view->endDragging(wanted);
  json result = reached(*view, true);
  // The offset is read back from the view, so the page sees where it came to rest, which may
  // differ from the one asked for.
  result["offset"] = {view->contentOffset().x, view->contentOffset().y};
  return result;
}

json InputRouter::zoom(const json& event) {
  auto* view = targetView<ui::ScrollView>(event);
  const json* scale = event.contains("scale") ? &event.at("scale") : nullptr;
  // The scale is checked before the view's absence counts, so a bad scale throws even for a view
  // that has gone.
  if (scale == nullptr || !scale->is_number()) throw InputError("\"scale\" is not a number");
  if (view == nullptr) return kNotHandled;
  // A scroll view with no zoomed view has nothing to scale.
  if (!driver_.isOnScreen(*view) || view->zoomedView() == nullptr) return reached(*view, false);
  view->setZoomScale(scale->get<double>());
  json result = reached(*view, true);
  result["scale"] = view->zoomScale();
  return result;
}

json InputRouter::select(const json& event) {
  // The index path is checked first; a view that is neither a table nor a collection, or has gone,
  // is not handled.
  auto [section, row] = wholeNumberPair(event, "indexPath");
  ui::IndexPath path{section, row};
  ui::View* view = viewWithId(stringField(event, "view"));
  if (auto* table = dynamic_cast<ui::TableView*>(view))
    return reached(*table, driver_.selectRow(*table, path));
  if (auto* collection = dynamic_cast<ui::CollectionView*>(view))
    return reached(*collection, driver_.selectItem(*collection, path));
  return kNotHandled;
}

json InputRouter::moveMap(const json& event) {
  auto number = [&](const char* name) {
    const json* value = event.contains(name) ? &event.at(name) : nullptr;
    if (value == nullptr || !value->is_number()) throw InputError(std::string("\"") + name + "\" is not a number");
    return value->get<double>();
  };
  // A braced list is evaluated left to right, so a bad latitude is reported before a bad longitude
  // or zoom.
  const platform::map::CameraPosition wanted{{number("latitude"), number("longitude")}, number("zoom")};
  auto* map = targetView<platform::map::MapView>(event);
  if (map == nullptr) return kNotHandled;
  if (!driver_.isOnScreen(*map)) return reached(*map, false);
  map->setCamera(wanted);
  json result = reached(*map, true);
  const auto camera = map->camera();
  // Read back after setCamera, as [latitude, longitude, zoom], so the page sees the camera the
  // map's limits allowed.
  result["camera"] = {camera.target.latitude, camera.target.longitude, camera.zoom};
  return result;
}

}  // namespace platform::web
