/*
 * Registers the acknowledgement alert, whose Yes closes it without animation and sends nothing.
 */
#include "FTQ/kit/CustomYesOnlyAlertVC.h"

namespace ftq {

void CustomYesOnlyAlertVC::registerClass() {
  registerTitled<CustomYesOnlyAlertVC>("CustomYesOnlyAlertVC")
      .action("clickYes:", &CustomYesOnlyAlertVC::clickYes);
}

}  // namespace ftq
