/*
 * Sets the mail offer's button titles and, on OK, sends the lock answer to the presenter through
 * the weak delegate.
 */
#include "FTQ/kit/CustomEmailAlert.h"

namespace ftq {

void CustomEmailAlert::viewDidLoad() {
  TitledAlert::viewDidLoad();
  cancelButton->setTitle(localized("TreatCancel"));
  dateOKButton->setTitle(localized("BioOk"));
}

void CustomEmailAlert::clickYes(platform::ui::Object* sender) {
  dismissAnsweringAtOnce(delegate, [](CustomAlertDelegate& answer) { answer.didClickAssessmentLock(); });
}

void CustomEmailAlert::registerClass() {
  // Adds this alert's two buttons and its OK action to the outlets and decline that every titled
  // alert registers.
  registerTitled<CustomEmailAlert>("CustomEmailAlert")
      .outlet("cancelButton", &CustomEmailAlert::cancelButton)
      .outlet("dateOKButton", &CustomEmailAlert::dateOKButton)
      .action("clickYes:", &CustomEmailAlert::clickYes);
}

}  // namespace ftq
