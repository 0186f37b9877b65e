/*
 * Shows the assessment's name and registers the label and background view for the storyboard.
 */
#include "FTQ/kit/CustomGPSConfirmAlertVC.h"

namespace ftq {

void CustomGPSConfirmAlertVC::viewWillAppear(bool animated) {
  // Set on each appearance rather than at load, so a name given before a later appearance is
  // shown.
  uiAssessmentLabel->setText(alertAssessmentName);
}

void CustomGPSConfirmAlertVC::registerClass() {
  platform::ui::registerClass<CustomGPSConfirmAlertVC>("CustomGPSConfirmAlertVC", "ViewController")
      .outlet("uiAssessmentLabel", &CustomGPSConfirmAlertVC::uiAssessmentLabel)
      .outlet("uiBackGView", &CustomGPSConfirmAlertVC::uiBackGView);
}

}  // namespace ftq
