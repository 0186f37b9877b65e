/*
 * Replaces the titled alert's texts with fixed localized ones, and answers OK with the sender's
 * tag while the alert is still leaving.
 */
#include "FTQ/kit/CustomWarningTreatmentVC.h"

namespace ftq {

// TitledAlert::viewDidLoad is not called, so alertTitle and alertContent are never shown and the
// base's empty-label step does not run.
void CustomWarningTreatmentVC::viewDidLoad() {
  uiTitleLabel->setText(localized("TreatWarning"));
  uiContentLabel->setText(localized("TreatWarningContent"));
  cancelButton->setTitle(localized("TreatCancel"));
  okButton->setTitle(localized("BioOk"));
}

void CustomWarningTreatmentVC::clickYes(platform::ui::Object* sender) {
  // Read before the dismissal starts, so the answer carries the tapped button's tag.
  int tag = senderTag(sender);
  dismissAnsweringAtOnce(
      delegate, [tag](CustomAlertDelegate& answer) { answer.didClickWarningTreatmentAlertYes(tag); });
}

void CustomWarningTreatmentVC::registerClass() {
  registerTitled<CustomWarningTreatmentVC>("CustomWarningTreatmentVC")
      .outlet("okButton", &CustomWarningTreatmentVC::okButton)
      .outlet("cancelButton", &CustomWarningTreatmentVC::cancelButton)
      .action("clickYes:", &CustomWarningTreatmentVC::clickYes);
}

}  // namespace ftq
