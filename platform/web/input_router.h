#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/test_driver.h"

namespace platform::web {

// An input event the router cannot read (unknown type, missing or mistyped field).
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The page's events and its other bodies nest a few levels; a text nested far deeper is refused before it
// is built, so that no copy, comparison or print of it can run out of stack.
inline constexpr int kMaxJsonNesting = 64;

// Reads a JSON text the page sent. Throws InputError when it is not JSON or nests deeper than
// kMaxJsonNesting.
nlohmann::json parseInputJson(std::string_view text);

// Feeds the page's touches and keys to the live screens, on the main thread. Points are in window
// coordinates; the touched view is the one the window's hit test finds, as a finger would. Events:
//   {"type": "tap", "point": [x, y]}            or {"type": "tap", "view": id}
//                                                the view's touch begins and ends (see TestDriver::tap)
//   {"type": "longPressBegan", "point": [x, y]}, then {"type": "longPressEnded"}
//                                                the view's touch begins, and is cancelled as the
//                                                recogniser takes it (or ends when the finger lifts)
//   {"type": "swipe", "point": [x, y], "direction": "left" | "right" | "up" | "down"}  where the stroke began
//   {"type": "typeText", "text": "..."}           into the first responder, character by character
//   {"type": "deleteBackward"}, {"type": "return"}, {"type": "dismissKeyboard"}
//   {"type": "moveCaret", "direction": "left" | "right" | "up" | "down" | "lineStart" | "lineEnd" |
//    "textStart" | "textEnd" | "pageUp" | "pageDown"}  in the text view that edits (TextView::moveCaret)
//   {"type": "pickDate", "view": id, "value": "yyyy-MM-ddTHH:mm"} in the device's time zone
//   {"type": "scroll", "view": id, "offset": [x, y]}  kept within the content
//   {"type": "select", "view": id, "indexPath": [section, row]}  a table row or collection item
//   {"type": "zoom", "view": id, "scale": s}      a pinch: kept within the scroll view's zoom limits
//   {"type": "mapCamera", "view": id, "latitude": a, "longitude": o, "zoom": z}
//                                                a map dragged, pinched, wheeled or double-tapped: its
//                                                camera moves there (within the map's limits)
//   {"type": "deviceOrientation", "orientation": "portrait" | "portraitUpsideDown" | "landscapeLeft" |
//    "landscapeRight" | "faceUp" | "faceDown"}  the device turned: the interface turns with it where
//                                                the screen on top allows (Application::setDeviceOrientation)
// Each answers {"handled": bool} and, where a view was reached, {"view": id}.
class InputRouter {
 public:
  nlohmann::json apply(const nlohmann::json& event);

 private:
  nlohmann::json tap(const nlohmann::json& event);
  nlohmann::json beginLongPress(const nlohmann::json& event);
  nlohmann::json endLongPress();
  nlohmann::json swipe(const nlohmann::json& event);
  nlohmann::json typeText(const std::string& text);
  nlohmann::json deleteBackward();
  nlohmann::json moveCaret(const std::string& direction);
  nlohmann::json pressReturn();
  nlohmann::json dismissKeyboard();
  nlohmann::json pickDate(const nlohmann::json& event);
  nlohmann::json scroll(const nlohmann::json& event);
  nlohmann::json select(const nlohmann::json& event);
  nlohmann::json zoom(const nlohmann::json& event);
  nlohmann::json moveMap(const nlohmann::json& event);
  nlohmann::json turnDevice(const std::string& orientation);

  platform::ui::TestDriver driver_;
  // The recogniser a long press began on and the view the finger is on, until the finger lifts.
  std::weak_ptr<platform::ui::LongPressGestureRecognizer> pressing_;
  std::weak_ptr<platform::ui::View> pressedView_;
};

}  // namespace platform::web
