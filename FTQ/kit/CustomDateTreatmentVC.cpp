/*
 * Asks the user to confirm a date, with a picker preset from `dateContent`. OK confirms the given
 * date; turning the picker closes the alert and answers with the picked date. Both paths go
 * through the alert's closing flag, so the delegate hears at most one date. The texts are always
 * the screen's own localized ones.
 */
#include "FTQ/kit/CustomDateTreatmentVC.h"

#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"

namespace ftq {

using platform::ui::Color;

void CustomDateTreatmentVC::viewDidLoad() {
  uiTitleLabel->setText(alertTitle);
  uiContentLabel->setText(alertContent);
  // The date label gets the text and a border, but configureLayout hides it on the first layout
  // pass and leaves the picker in its place.
  dateLabel->setText(dateContent);
  dateLabel->layer().borderWidth = 1;
  dateLabel->layer().borderColor = Color::black();
  // The screen always asks in its own words, whatever the presenter passed.
  uiTitleLabel->setText(localized("AssDate"));
  uiContentLabel->setText(localized("AssDateCalendar"));
  cancelButton->setTitle(localized("TreatCancel"));
  dateOKButton->setTitle(localized("BioOk"));
}

void CustomDateTreatmentVC::viewWillAppear(bool animated) {
  styleButtons();
}

void CustomDateTreatmentVC::viewDidAppear(bool animated) {
  backgroundView->setNeedsLayout();
  backgroundView->layoutIfNeeded();
}

void CustomDateTreatmentVC::viewDidLayoutSubviews() {
  // Runs on every layout pass, so the picker's mode, colour, visibility and preset date are
  // applied again each time.
  configureLayout();
}

void CustomDateTreatmentVC::styleButtons() {
  borderButtons(uiBtnCollection);
}

void CustomDateTreatmentVC::configureLayout() {
  datePickerOutlet->setMode(platform::ui::DatePicker::Mode::date);
  // The handler captures the screen weakly, so the picker's closure does not keep the screen
  // alive.
  std::weak_ptr<CustomDateTreatmentVC> weakSelf = sharedAs<CustomDateTreatmentVC>();
  datePickerOutlet->addTarget(shared_from_this(),
                              "datePickerValueChanged:", platform::ui::ControlEvent::valueChanged,
                              [weakSelf](platform::ui::Object* sender) {
                                if (auto self = weakSelf.lock()) self->datePickerValueChanged(sender);
                              });
  backgroundView->setHidden(false);
  datePickerOutlet->setAttribute("textColor", Color::red());
  datePickerOutlet->setAlpha(1);
  // When `dateContent` does not parse, the picker keeps its own date.
  if (auto date = givenDate()) datePickerOutlet->setDate(*date);
  dateLabel->setHidden(true);
}

void CustomDateTreatmentVC::datePickerValueChanged(platform::ui::Object* sender) {
  // The date is read from the picker outlet, not from `sender`.
  didPickDate(datePickerOutlet->date());
}

void CustomDateTreatmentVC::didPickDate(platform::Date date) {
  platform::console::writeLine("Selected value " +
                               platform::DateFormatter("dd/MM/yyyy hh:mm a").string(date));
  // Closing first means a second value change while the alert leaves returns here, so only the
  // first picked date is answered.
  if (!close(true)) return;
  backgroundView->setHidden(true);
  // The picked date is answered at once, while the alert is still closing.
  if (const auto presenter = delegate.lock()) presenter->didClickCalendarWithSelectedDate(date);
}

void CustomDateTreatmentVC::clickYes(platform::ui::Object* sender) {
  std::optional<platform::Date> date = givenDate();
  // When `dateContent` does not parse, an empty delegate is passed: the alert still closes but no
  // answer runs, so the lambda never dereferences an empty date.
  dismissAnsweringAtOnce(
      date ? delegate : std::weak_ptr<CustomAlertDelegate>(),
      [date](CustomAlertDelegate& answer) { answer.didClickCalendarWithSelectedDate(*date); });
}

std::optional<platform::Date> CustomDateTreatmentVC::givenDate() const {
  // Gives nullopt for text that does not match kDatePattern; both the preset and the OK answer
  // depend on it.
  return platform::DateFormatter(kDatePattern).date(dateContent);
}

void CustomDateTreatmentVC::registerClass() {
  using Screen = CustomDateTreatmentVC;
  // The action names, including "datePickerValueChanged:", must match those the storyboard
  // connects.
  platform::ui::registerClass<Screen>("CustomDateTreatmentVC", "ViewController")
      .outlet("datePickerOutlet", &Screen::datePickerOutlet)
      .outlet("backgroundView", &Screen::backgroundView)
      .outlet("uiTitleLabel", &Screen::uiTitleLabel)
      .outlet("uiContentLabel", &Screen::uiContentLabel)
      .outletCollection("uiBtnCollection", &Screen::uiBtnCollection)
      .outlet("cancelButton", &Screen::cancelButton)
      .outlet("dateOKButton", &Screen::dateOKButton)
      .outlet("dateLabel", &Screen::dateLabel)
      .action("clickYes:", &Screen::clickYes)
      .action("clickNo:", &Screen::clickNo)
      .action("datePickerValueChanged:", &Screen::datePickerValueChanged);
}

}  // namespace ftq
