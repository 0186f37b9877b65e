/*
 * Fills a titled alert's labels once at load, leaves out any that are empty, and borders the
 * buttons before every appearance.
 */
#include "FTQ/kit/TitledAlert.h"

namespace ftq {

void TitledAlert::viewDidLoad() {
  uiTitleLabel->setText(alertTitle);
  uiContentLabel->setText(alertContent);
  leaveOutWhenEmpty(*uiTitleLabel);
  leaveOutWhenEmpty(*uiContentLabel);
}

void TitledAlert::viewWillAppear(bool animated) {
  borderButtons(uiBtnCollection);
}

}  // namespace ftq
