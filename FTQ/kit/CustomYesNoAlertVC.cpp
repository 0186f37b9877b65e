/*
 * Sends didClickYes through the weak delegate once the alert has gone; the registration adds only
 * the Yes action.
 */
#include "FTQ/kit/CustomYesNoAlertVC.h"

namespace ftq {

void CustomYesNoAlertVC::clickYes(platform::ui::Object* sender) {
  dismissThenAnswer(delegate, [](CustomAlertDelegate& answer) { answer.didClickYes(); });
}

void CustomYesNoAlertVC::registerClass() {
  registerTitled<CustomYesNoAlertVC>("CustomYesNoAlertVC").action("clickYes:", &CustomYesNoAlertVC::clickYes);
}

}  // namespace ftq
