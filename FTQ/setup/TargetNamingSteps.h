#pragma once

#include <functional>
#include <memory>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// The last step both target-naming screens take: the assessment is built (or rebuilt) and the plot table
// opens with it.

// Shows the "creating.." overlay over `screen`. `delay` seconds later, while the screen is still there,
// `build` makes the assessment (none when it could not) and the overlay goes: the plot table opens through
// `plotTableSegue` under the notice that autosaving is on, or a warning says that nothing was built (the
// store and the screen stay as they were, for another try).
void buildThenOpenPlotTable(ScreenBase& screen, double delay, const char* plotTableSegue,
                            std::function<std::shared_ptr<Assessment>()> build);

// The application's short warning over `screen`, closing by itself.
void showWarning(platform::ui::ViewController& screen, const std::string& content);

}  // namespace ftq
