/*
 * Fills and tidies the question card when it loads, and routes OK to didClickYes once the alert
 * has gone.
 */
#include "FTQ/kit/CustomBioYesNoAlertVC.h"

namespace ftq {

void CustomBioYesNoAlertVC::viewDidLoad() {
  uiTitleLabel->setText(alertTitle);
  uicontentLabel->setText(alertContent);
  // The title collapses before the content is checked, so with both empty the card shortens twice
  // and the views below move up by both heights.
  leaveOutWhenEmpty(*uiTitleLabel);
  leaveOutWhenEmpty(*uicontentLabel);
  // The button titles come from the string table, whatever the storyboard gives them.
  okButton->setTitle(localized("BioOk"));
  cancelButton->setTitle(localized("TreatCancel"));
}

void CustomBioYesNoAlertVC::yesClickAction(platform::ui::Object* sender) {
  // An OK tapped again while the alert leaves does nothing, so the presenter hears one yes.
  dismissThenAnswer(delegate, [](CustomAlertDelegate& answer) { answer.didClickYes(); });
}

void CustomBioYesNoAlertVC::registerClass() {
  platform::ui::registerClass<CustomBioYesNoAlertVC>("CustomBioYesNoAlertVC", "ViewController")
      .outlet("okButton", &CustomBioYesNoAlertVC::okButton)
      .outlet("cancelButton", &CustomBioYesNoAlertVC::cancelButton)
      .outlet("uiTitleLabel", &CustomBioYesNoAlertVC::uiTitleLabel)
      .outlet("uicontentLabel", &CustomBioYesNoAlertVC::uicontentLabel)
      .outletCollection("uiBtnCollection", &CustomBioYesNoAlertVC::uiBtnCollection)
      .action("yesClickAction:", &CustomBioYesNoAlertVC::yesClickAction)
      .action("noClickAction:", &CustomBioYesNoAlertVC::noClickAction);
}

}  // namespace ftq
