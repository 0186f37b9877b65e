#pragma once

// Value entry opened as a person opens it: the plot table of the assessment over the home screen, then a
// tap on the plot's cell. The assessment must be dated today (else the plot table asks for the date first).

#include <memory>
#include <string>

#include "FTQ/app/entities.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/plot_grid.h"

namespace ftq::testing {

// The plot table shown on the driver's window; nullptr when the storyboard lacks it.
inline std::shared_ptr<TreatmentTableVC> showPlotTable(platform::ui::TestDriver& driver,
                                                       const std::shared_ptr<Assessment>& assessment) {
  auto storyboard = platform::ui::Storyboard::load("Main");
  auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
      storyboard->instantiateViewController("ZediNavigationVC"));
  auto table =
      std::static_pointer_cast<TreatmentTableVC>(storyboard->instantiateViewController("TreatmentTableVC"));
  table->assessment = assessment;
  navigation->setViewControllers({storyboard->instantiateViewController("HomeVC"), table}, false);
  driver.show(navigation);
  driver.settle();
  return table;
}

// Taps the plot table's cell of the plot; the value entry it opened, or nullptr.
inline TargetFillDataVC* tapPlot(platform::ui::TestDriver& driver, TreatmentTableVC& table,
                                 const std::string& code) {
  scrollToPlot(table, code);
  for (const auto& view : table.myScrollContentView->subviews()) {
    auto* cell = dynamic_cast<platform::ui::Button*>(view.get());
    if (cell != nullptr && cell->currentTitle() == code) driver.tap(*cell);
  }
  driver.settle();
  return driver.visibleAs<TargetFillDataVC>();
}

}  // namespace ftq::testing
