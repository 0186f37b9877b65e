/*
 * Drives the assessment-card menu. Each item funnels through dismissThenSend, which copies the
 * selected card and, through the weak delegate, calls the matching CustomAlertDelegate member on
 * it once the menu has gone. The two duplicate items also log an analytics event, but only while
 * the menu is not already closing, so a second tap during the dismissal neither logs nor answers
 * again. CustomLongBPressAlertVC reuses this menu, its layout and its answers, but its duplicate
 * items skip both the closing check and the logging.
 */
#include "FTQ/kit/CustomLongPressAlertVC.h"

#include "FTQ/app/AnalyticsHelper.h"

namespace ftq {

void CustomLongPressAlertVC::viewDidLoad() {
  uiTitleLabel->setText(alertTitle);
}

void CustomLongPressAlertVC::viewWillAppear(bool animated) {
  // Styled on each appearance rather than once at load.
  styleMenuButtons();
}

void CustomLongPressAlertVC::styleMenuButtons() {
  // The borders go on first; then every title is centred.
  borderButtons(uiBtnCollection);
  for (const auto& button : uiBtnCollection) {
    button->titleLabel().setTextAlignment(platform::ui::TextAlignment::center);
  }
}

void CustomLongPressAlertVC::dismissThenSend(CellAnswer answer) {
  // The shared pointer to the card is copied into the closure when the item is tapped, so the
  // answer names the card the menu was opened for even if selectedCell changes while the menu
  // leaves. The member pointer chooses which delegate call is made, and its bool result is
  // dropped.
  dismissThenAnswer(delegate, [answer, cell = selectedCell](CustomAlertDelegate& receiver) { (receiver.*answer)(cell); });
}

void CustomLongPressAlertVC::clickOpen(platform::ui::Object* sender) {
  dismissThenSend(&CustomAlertDelegate::didClickOpen);
}

void CustomLongPressAlertVC::clickDuplicate(platform::ui::Object* sender) {
  // Taps that arrive while the menu is leaving return here, before the event is logged or an
  // answer is queued.
  if (isClosing()) return;
  AnalyticsHelper::logEvent("Treatment", "Duplicate_Without_Change", 0);
  dismissThenSend(&CustomAlertDelegate::didClickDuplicate);
}

void CustomLongPressAlertVC::clickDuplicateAndChange(platform::ui::Object* sender) {
  if (isClosing()) return;
  AnalyticsHelper::logEvent("Treatment", "Duplicate_With_Change", 0);
  dismissThenSend(&CustomAlertDelegate::didClickDuplicateAndChange);
}

void CustomLongPressAlertVC::changeTarget(platform::ui::Object* sender) {
  dismissThenSend(&CustomAlertDelegate::didClickChangeTarget);
}

void CustomLongPressAlertVC::clickSendEmail(platform::ui::Object* sender) {
  dismissThenSend(&CustomAlertDelegate::didClickSendEmail);
}

void CustomLongPressAlertVC::clickDelete(platform::ui::Object* sender) {
  dismissThenSend(&CustomAlertDelegate::didClickDelete);
}

void CustomLongPressAlertVC::registerClass() {
  using Screen = CustomLongPressAlertVC;
  // Each selector ends in a colon because its member takes the sender; clickCancel is the only
  // action that sends no answer.
  platform::ui::registerClass<Screen>("CustomLongPressAlertVC", "ViewController")
      .outlet("uiTitleLabel", &Screen::uiTitleLabel)
      .outletCollection("uiBtnCollection", &Screen::uiBtnCollection)
      .action("clickOpen:", &Screen::clickOpen)
      .action("clickDuplicate:", &Screen::clickDuplicate)
      .action("clickDuplicateAndChange:", &Screen::clickDuplicateAndChange)
      .action("changeTarget:", &Screen::changeTarget)
      .action("clickSendEmail:", &Screen::clickSendEmail)
      .action("clickDelete:", &Screen::clickDelete)
      .action("clickCancel:", &Screen::clickCancel);
}

// Unlike the base menu, this item neither checks isClosing nor logs an event.
void CustomLongBPressAlertVC::clickDuplicate(platform::ui::Object* sender) {
  dismissThenSend(&CustomAlertDelegate::didClickDuplicate);
}

void CustomLongBPressAlertVC::clickDuplicateAndChange(platform::ui::Object* sender) {
  dismissThenSend(&CustomAlertDelegate::didClickDuplicateAndChange);
}

void CustomLongBPressAlertVC::registerClass() {
  // Names CustomLongPressAlertVC as its parent and adds no outlets or actions of its own.
  platform::ui::registerClass<CustomLongBPressAlertVC>("CustomLongBPressAlertVC", "CustomLongPressAlertVC");
}

}  // namespace ftq
