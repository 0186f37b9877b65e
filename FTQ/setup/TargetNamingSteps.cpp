/*
 * Shared last steps of the target-naming screens: the overlay shown before a deferred build, the
 * move to the plot table afterwards, and the warning alert both use.
 */
#include "FTQ/setup/TargetNamingSteps.h"

#include <utility>

#include "FTQ/kit/CustomAlertManager.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"

namespace ftq {

// The screen is captured weakly, so a screen closed during the delay is neither kept alive nor
// passed to the build.
void buildAfterOverlay(ScreenBase& screen, double delay, std::function<void(ScreenBase&)> buildThenShow) {
  screen.showProgress(platform::ui::localizedText("creating") + "..");
  std::weak_ptr<ScreenBase> weakScreen = screen.sharedAs<ScreenBase>();
  platform::asyncAfter(delay, [weakScreen, buildThenShow = std::move(buildThenShow)] {
    if (auto self = weakScreen.lock()) buildThenShow(*self);
  });
}

void showAssessmentTable(ScreenBase& screen, const char* plotTableSegue, bool built) {
  // The overlay is hidden before either branch, so neither the warning nor the segue appears
  // beneath it.
  platform::ui::ProgressOverlay::hide(screen.view(), true);
  if (!built) {
    showWarning(screen, platform::ui::localizedText("assessmentNotBuilt"));
    return;
  }
  showWarning(screen, platform::ui::localizedText("assTableIsEstablishedAutosavingFunctionisON"));
  screen.performSegue(plotTableSegue, &screen);
}

void showWarning(platform::ui::ViewController& screen, const std::string& content) {
  CustomAlertManager manager;
  // The alert's delegator is a shared pointer taken from the screen itself.
  manager.delegator = screen.sharedAs<platform::ui::ViewController>();
  manager.alertContent = content;
  manager.alertTitle = "";
  manager.showWarningAlert();
}

}  // namespace ftq
