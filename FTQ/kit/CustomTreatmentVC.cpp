/*
 * Rounds and titles the five buttons of the plot options menu at load, and on any tap sends the
 * tapped button's tag to the presenter after the menu has gone.
 */
#include "FTQ/kit/CustomTreatmentVC.h"

namespace ftq {

void CustomTreatmentVC::viewDidLoad() {
  // Pairs each button with its localization key so that a single loop rounds and titles all five
  // buttons.
  const std::pair<platform::ui::Button*, const char*> titles[] = {
      {movePlotButton.get(), "TreatMovePlot"},    {moveTreatmentButton.get(), "TreatMoveTreatment"},
      {addColumnsButton.get(), "TreatAddColumn"}, {addRowButton.get(), "TreatAddRow"},
      {cancelButton.get(), "TreatCancel"},
  };
  for (const auto& [button, key] : titles) {
    button->layer().cornerRadius = 2;
    button->setTitle(localized(key));
  }
}

void CustomTreatmentVC::buttonIBAction(platform::ui::Object* sender) {
  // The tag is read from the sender before the dismissal and copied into the closure. Cancel's
  // tag, 4, is sent to the delegate as well, and the plot table changes nothing for it.
  int tag = senderTag(sender);
  dismissThenAnswer(delegate, [tag](CustomAlertDelegate& answer) { answer.didClickTreatMentOption(tag); });
}

void CustomTreatmentVC::registerClass() {
  using Screen = CustomTreatmentVC;
  platform::ui::registerClass<Screen>("CustomTreatmentVC", "ViewController")
      .outlet("moveTreatmentButton", &Screen::moveTreatmentButton)
      .outlet("movePlotButton", &Screen::movePlotButton)
      .outlet("addColumnsButton", &Screen::addColumnsButton)
      .outlet("cancelButton", &Screen::cancelButton)
      .outlet("addRowButton", &Screen::addRowButton)
      .outletCollection("uiBtnCollection", &Screen::uiBtnCollection)
      .action("buttonIBAction:", &Screen::buttonIBAction);
}

}  // namespace ftq
