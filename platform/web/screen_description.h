#pragma once

#include <nlohmann/json.hpp>

#include "platform/ui/application.h"
#include "platform/ui/view.h"

namespace platform::web {

// What the page draws, read from the live view tree on the main thread. Values become JSON as the page
// reads them: colours "#RRGGBBAA", fonts {"name", "size", "bold"}, rectangles [x, y, width, height], points
// [x, y], sizes [width, height], an unset value null.
nlohmann::json toJson(const platform::ui::AttributeValue& value);

// One view and its subtree: every property the view describes under its own name, plus "subviews" in
// drawing order, "gestures" ([{"kind": "tap" | "longPress", "minimumPressDuration"}]) and what the page
// needs to edit it (keyboard of a text field, the date of a picker as text, whether a scroll view scrolls).
nlohmann::json describeView(const platform::ui::View& view);

// The whole screen: {"idiom": "phone" | "pad", "screen": [width, height], "window": <view>,
// "firstResponder": <view id> | null}.
nlohmann::json describeScreen(platform::ui::Application& application);

// What changed between two descriptions of one window, for a page that shows `before`: the outermost views
// of `now` whose own properties or whose subviews (by id) differ from `before`, each whole with its
// subviews. Putting each in place of the view of its id in `before` gives `now`; nothing changed gives [].
nlohmann::json changedViews(const nlohmann::json& before, const nlohmann::json& now);

}  // namespace platform::web
