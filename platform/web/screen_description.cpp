/*
 * Turns the live view tree into JSON for the page and finds what changed between two such
 * descriptions. `describeScreen` wraps `describeView` of the key window with idiom, language,
 * region and screen size. `describeView` recurses through the subviews, converting each property
 * with `toJson` and adding gesture and editing hints; for the subview a scroll view last zoomed,
 * it keeps only the children near the viewport. `changedViews` walks an older and a newer
 * description side by side and returns the outermost nodes that differ. The comparison reads an
 * "id" on every subview, and `at()` throws if one is missing.
 */
#include "platform/web/screen_description.h"

#include <optional>

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/device_profile.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace platform::web {
namespace {

using nlohmann::json;
namespace ui = platform::ui;

// The browser keyboard that comes closest to the field's keyboard (the HTML "inputmode").
std::string_view inputModeFor(ui::KeyboardType type) {
  // Keyboards with no closer browser match fall back to "text"; numbersAndPunctuation shares
  // "decimal" with decimalPad.
  switch (type) {
    case ui::KeyboardType::numberPad:
      return "numeric";
    case ui::KeyboardType::decimalPad:
    case ui::KeyboardType::numbersAndPunctuation:
      return "decimal";
    case ui::KeyboardType::phonePad:
      return "tel";
    case ui::KeyboardType::emailAddress:
      return "email";
    case ui::KeyboardType::url:
      return "url";
    default:
      return "text";
  }
}

// How a picker of that mode shows its date: in the device's locale and time zone, in the region's own
// order and words.
DateFormatter displayFormatterFor(ui::DatePicker::Mode mode) {
  // The templates let the formatter pick the locale's own order and words. The countdown uses a
  // fixed pattern, so a picker at 1:05 shows "1 h 05 min" in every locale.
  switch (mode) {
    case ui::DatePicker::Mode::time:
      return DateFormatter::fromTemplate("jm");
    case ui::DatePicker::Mode::date:
      return DateFormatter::fromTemplate("yMMMd");
    case ui::DatePicker::Mode::countDownTimer:
      return DateFormatter("H 'h' mm 'min'");
    default:
      return DateFormatter::fromTemplate("yMMMdjm");
  }
}

// Unlisted modes count as "dateAndTime", the same fallback `displayFormatterFor` uses, so the mode
// name and the text shown agree.
std::string_view modeName(ui::DatePicker::Mode mode) {
  switch (mode) {
    case ui::DatePicker::Mode::time:
      return "time";
    case ui::DatePicker::Mode::date:
      return "date";
    case ui::DatePicker::Mode::countDownTimer:
      return "countDownTimer";
    default:
      return "dateAndTime";
  }
}

// Only enabled recognizers are listed, and a recognizer that is none of the three kinds is left
// out.
json describeGestures(const ui::View& view) {
  json gestures = json::array();
  for (const auto& recognizer : view.gestureRecognizers()) {
    if (!recognizer->isEnabled()) continue;
    if (auto* press = dynamic_cast<const ui::LongPressGestureRecognizer*>(recognizer.get())) {
      gestures.push_back({{"kind", "longPress"}, {"minimumPressDuration", press->minimumPressDuration()}});
    } else if (dynamic_cast<const ui::TapGestureRecognizer*>(recognizer.get()) != nullptr) {
      gestures.push_back({{"kind", "tap"}});
    } else if (auto* swipe = dynamic_cast<const ui::SwipeGestureRecognizer*>(recognizer.get())) {
      json directions = json::array();
      // `direction()` is a bit mask: a swipe for left and up lists ["left", "up"], always in this
      // fixed order.
      for (auto [bit, name] : {std::pair{ui::kSwipeLeft, "left"}, std::pair{ui::kSwipeRight, "right"},
                               std::pair{ui::kSwipeUp, "up"}, std::pair{ui::kSwipeDown, "down"}}) {
        if (swipe->direction() & bit) directions.push_back(name);
      }
      gestures.push_back({{"kind", "swipe"}, {"directions", directions}});
    }
  }
  return gestures;
}

// What the page needs beyond the drawn properties to edit the view.
void addEditingHints(const ui::View& view, json& out) {
  if (auto* field = dynamic_cast<const ui::TextField*>(&view)) {
    out["inputMode"] = inputModeFor(field->keyboardType());
  } else if (auto* picker = dynamic_cast<const ui::DatePicker*>(&view)) {
    out["dateMode"] = modeName(picker->mode());
    // "dateText" is for showing, in the device's locale. "dateValue" uses en_US_POSIX and a fixed
    // year-month-dayThour:minute pattern, so its form never depends on the region.
    out["dateText"] = displayFormatterFor(picker->mode()).string(picker->date());
    out["dateValue"] = DateFormatter("yyyy-MM-dd'T'HH:mm", "en_US_POSIX").string(picker->date());
  }
  // Kept apart from the chain above, so a view that is both a scroll view and one of the types
  // above gets both sets of hints.
  if (auto* scroll = dynamic_cast<const ui::ScrollView*>(&view)) {
    out["scrollEnabled"] = scroll->isScrollEnabled();
  }
}

}  // namespace

json toJson(const ui::AttributeValue& value) {
  // Objects and arrays are filled directly: a screen holds thousands of these values, and a braced list
  // of JSON values builds each entry twice.
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, ui::Color>) {
          return v.hex();
        } else if constexpr (std::is_same_v<T, ui::Font>) {
          json font(json::value_t::object);
          auto& fields = font.get_ref<json::object_t&>();
          fields.emplace("bold", v.bold);
          // "italic" is written only when true, so a plain font's object has no such key.
          if (v.italic) fields.emplace("italic", true);
          fields.emplace("name", v.name);
          fields.emplace("size", v.size);
          return font;
        } else if constexpr (std::is_same_v<T, ui::Point>) {
          return json::array_t{json(v.x), json(v.y)};
        } else if constexpr (std::is_same_v<T, ui::Size>) {
          return json::array_t{json(v.width), json(v.height)};
        } else if constexpr (std::is_same_v<T, ui::Rect>) {
          return json::array_t{json(v.x()), json(v.y()), json(v.width()), json(v.height())};
        } else {
          // Every remaining alternative of the variant must be a type json builds directly; adding
          // one it can't build stops this line from compiling.
          return v;
        }
      },
      value);
}

namespace {

// The part of a zoomed view worth drawing: what its scroll view shows, and as much again on every side so
// that a drag shows content at once while the next description is on its way.
std::optional<ui::Rect> drawnPartOfZoomedView(const ui::View& view) {
  // Only the subview the scroll view last zoomed is trimmed; any other view gets nullopt and keeps
  // all of its children.
  const auto* scroller = dynamic_cast<const ui::ScrollView*>(view.superview());
  if (scroller == nullptr || scroller->lastZoomedSubview() != &view) return std::nullopt;
  const ui::Rect shown = scroller->viewport();
  const double scale = view.scale();
  // Maps the viewport into the view's own unscaled space. For example, viewport (100, 50, 300,
  // 200), frame origin (0, 0) and scale 2 give (50, 25, 150, 100). The return then widens that to
  // (-100, -75, 450, 300), one extra width and height on each side.
  const ui::Rect inView((shown.x() - view.frame().x()) / scale, (shown.y() - view.frame().y()) / scale,
                        shown.width() / scale, shown.height() / scale);
  return ui::Rect(inView.x() - inView.width(), inView.y() - inView.height(), 3 * inView.width(),
                  3 * inView.height());
}

}  // namespace

json describeView(const ui::View& view) {
  json out = json::object();
  auto& properties = out.get_ref<json::object_t&>();
  // Properties go in first, so the "gestures", editing-hint and "subviews" keys written after them
  // replace any property of the same name.
  for (auto& [name, value] : view.properties()) properties.insert_or_assign(std::move(name), toJson(value));
  out["gestures"] = describeGestures(view);
  addEditingHints(view, out);
  json subviews = json::array();
  // A zoomed view (a large field of cells) describes only the subviews near what is shown.
  const auto drawn = drawnPartOfZoomedView(view);
  for (const auto& child : view.subviews()) {
    // Children outside the drawn area are left out, so this view's subview list, and with it the
    // ids `changedViews` compares, changes as the person scrolls.
    if (drawn && !drawn->intersects(child->frame())) continue;
    subviews.push_back(describeView(*child));
  }
  out["subviews"] = std::move(subviews);
  return out;
}

namespace {

// The size check catches a key that only `before` has; together with finding each key of `now` in
// `before`, it proves both have the same keys.
bool sameOwnProperties(const json& before, const json& now) {
  if (before.size() != now.size()) return false;
  for (auto property = now.begin(); property != now.end(); ++property) {
    if (property.key() == "subviews") continue;
    const auto earlier = before.find(property.key());
    if (earlier == before.end() || *earlier != property.value()) return false;
  }
  return true;
}

// Ids are compared position by position, so the same children in a new order count as a change.
bool sameSubviewIds(const json& before, const json& now) {
  const json& earlier = before.at("subviews");
  const json& later = now.at("subviews");
  if (earlier.size() != later.size()) return false;
  for (std::size_t i = 0; i < later.size(); ++i) {
    if (earlier[i].at("id") != later[i].at("id")) return false;
  }
  return true;
}

void collectChangedViews(const json& before, const json& now, json& changed) {
  // A node that differs is sent whole, and its children are not visited. Otherwise the children
  // are compared pairwise by index, which the equal id lists make line up.
  if (!sameOwnProperties(before, now) || !sameSubviewIds(before, now)) {
    changed.push_back(now);
    return;
  }
  const json& earlier = before.at("subviews");
  const json& later = now.at("subviews");
  for (std::size_t i = 0; i < later.size(); ++i) collectChangedViews(earlier[i], later[i], changed);
}

}  // namespace

json changedViews(const json& before, const json& now) {
  json changed = json::array();
  collectChangedViews(before, now, changed);
  return changed;
}

// Language and region come from the current device profile; the first responder is sent as its id,
// or null when there is none.
json describeScreen(ui::Application& application) {
  ui::Size size = application.screenSize();
  const ui::View* responder = application.firstResponder();
  const DeviceProfile device = DeviceProfile::current();
  return {
      {"idiom", application.userInterfaceIdiom() == ui::UserInterfaceIdiom::pad ? "pad" : "phone"},
      {"language", device.language},
      {"region", device.region},
      {"screen", json::array({size.width, size.height})},
      {"window", describeView(application.keyWindow())},
      {"firstResponder", responder != nullptr ? json(responder->id()) : json(nullptr)},
  };
}

}  // namespace platform::web
