/*
 * Puts the warning text in its label each time the notice is about to appear; the closing is left
 * to the notice base.
 */
#include "FTQ/kit/CustomWarningAlertVC.h"

namespace ftq {

void CustomWarningAlertVC::viewWillAppear(bool animated) {
  uiContextLabel->setText(alertContent);
}

void CustomWarningAlertVC::registerClass() {
  platform::ui::registerClass<CustomWarningAlertVC>("CustomWarningAlertVC", "ViewController")
      .outlet("uiContextLabel", &CustomWarningAlertVC::uiContextLabel);
}

}  // namespace ftq
