#pragma once

#include <functional>
#include <memory>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// The last steps both target-naming screens take: the assessment is built (or rebuilt) behind the
// "creating.." overlay, then the plot table opens with it.

// Shows the "creating.." overlay over `screen`; `delay` seconds later, while the screen is still there,
// runs `buildThenShow` (the screen's build, then its showAssessmentTable()).
void buildAfterOverlay(ScreenBase& screen, double delay, std::function<void(ScreenBase&)> buildThenShow);

// Hides the overlay; when `built`, opens the plot table through `plotTableSegue` under the notice that
// autosaving is on; otherwise a warning says that nothing was built (the store and the screen stay as they
// were, for another try).
void showAssessmentTable(ScreenBase& screen, const char* plotTableSegue, bool built);

// The application's short warning over `screen`, closing by itself.
void showWarning(platform::ui::ViewController& screen, const std::string& content);

}  // namespace ftq
