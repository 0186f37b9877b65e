/*
 * Sets the card's heading, which shrinks to fit its width, and its message from the manager's
 * title and content.
 */
#include "FTQ/kit/CustomNonAPIInfoAlert.h"

namespace ftq {

void CustomNonAPIInfoAlert::viewDidLoad() {
  InformationCard::viewDidLoad();
  headerTitleLabel->setText(alertTitle);
  // Long headings shrink to fit instead of being cut off.
  headerTitleLabel->setAdjustsFontSizeToFitWidth(true);
  titleLabel->setText(alertContent);
}

void CustomNonAPIInfoAlert::registerClass() {
  registerCard<CustomNonAPIInfoAlert>("CustomNonAPIInfoAlert")
      .outlet("headerTitleLabel", &CustomNonAPIInfoAlert::headerTitleLabel);
}

}  // namespace ftq
