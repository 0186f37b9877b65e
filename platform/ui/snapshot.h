#pragma once

#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

// The view tree under `root` as JSON, for a renderer: each view's properties (View::properties) with
// colours as "#RRGGBBAA", fonts as {"name", "size", "bold"}, frames as [x, y, width, height], and its
// subviews in drawing order under "subviews".
std::string snapshotJson(View& root);

}  // namespace platform::ui
