/*
 * Puts the localized lock heading above the manager's message on the information card.
 */
#include "FTQ/kit/CustomEmailUnlockAlert.h"

namespace ftq {

void CustomEmailUnlockAlert::viewDidLoad() {
  // The base rounds the button and frames the panel first.
  InformationCard::viewDidLoad();
  alertLabel->setText(localized("TreatmentLockTitle"));
  titleLabel->setText(alertContent);
}

void CustomEmailUnlockAlert::registerClass() {
  registerCard<CustomEmailUnlockAlert>("CustomEmailUnlockAlert")
      .outlet("alertLabel", &CustomEmailUnlockAlert::alertLabel);
}

}  // namespace ftq
