#include "FTQ/setup/TargetNamingSteps.h"

#include <utility>

#include "FTQ/kit/CustomAlertManager.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"

namespace ftq {

void buildThenOpenPlotTable(ScreenBase& screen, double delay, const char* plotTableSegue,
                            std::function<std::shared_ptr<Assessment>()> build) {
  auto overlay = platform::ui::ProgressOverlay::forView(screen.view());
  if (!overlay) overlay = platform::ui::ProgressOverlay::show(screen.view(), true);
  overlay->setText(platform::ui::localizedText("creating") + "..");
  std::weak_ptr<ScreenBase> weakScreen = screen.sharedAs<ScreenBase>();
  platform::asyncAfter(delay, [weakScreen, plotTableSegue, build = std::move(build)] {
    // `build` belongs to the screen: it runs only while the screen is held here.
    auto self = weakScreen.lock();
    if (!self) return;
    const bool built = build() != nullptr;
    platform::ui::ProgressOverlay::hide(self->view(), true);
    if (!built) {
      showWarning(*self, platform::ui::localizedText("assessmentNotBuilt"));
      return;
    }
    showWarning(*self, platform::ui::localizedText("assTableIsEstablishedAutosavingFunctionisON"));
    self->performSegue(plotTableSegue, self.get());
  });
}

void showWarning(platform::ui::ViewController& screen, const std::string& content) {
  CustomAlertManager manager;
  manager.delegator = screen.sharedAs<platform::ui::ViewController>();
  manager.alertContent = content;
  manager.alertTitle = "";
  manager.showWarningAlert();
}

}  // namespace ftq
