/*
 * Drives the date alert end to end: each test shows it through a CustomAlertManager over a logging
 * presenter, acts on it through the test driver, and checks the texts, the picker and the answers
 * the presenter logged. Dates are built from Berlin wall-clock text and compared as UTC strings in
 * the same format the presenter logs, so a wrong time zone shows up as an hour off. Dismissal is
 * animated, so tests settle, run until idle or advance the clock before checking that the alert is
 * gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FTQ/kit/CustomDateTreatmentVC.h"
#include "kit_fixture.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"

namespace ftq::testing {
namespace {

using platform::Date;
using platform::DateFormatter;
using platform::ui::kTransitionDuration;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The date alert in a Berlin time zone, so that "the start of the day" is not midnight UTC.
class DateAlert : public KitTest {
 protected:
  DateAlert() {
    platform::DeviceProfile profile;
    profile.timeZone = "Europe/Berlin";
    platform::DeviceProfile::setForTesting(profile);
  }

  // Initialized before the constructor body runs, so the presenter is already on screen when the
  // Berlin profile is set.
  std::shared_ptr<Presenter> presenter = showPresenter();

  CustomDateTreatmentVC& showDate(const std::string& dateContent) {
    CustomAlertManager manager = managerFor(presenter, "Given title", "Given message");
    manager.showDateTreatmentAlert(dateContent);
    driver.settle();
    auto* dateAlert = dynamic_cast<CustomDateTreatmentVC*>(alert());
    EXPECT_NE(dateAlert, nullptr);
    return *dateAlert;
  }

  static Date berlin(const std::string& text) {
    // Dereferences the parsed result, so every text passed here must match the
    // day/month/four-digit-year pattern. Midnight of a March day in Berlin is 23:00 of the
    // previous day in UTC.
    return *DateFormatter("dd/MM/yyyy HH:mm", "en_US", "Europe/Berlin").date(text);
  }
  static std::string utc(Date date) { return DateFormatter("yyyy-MM-dd HH:mm", "en_US", "UTC").string(date); }
};

TEST_F(DateAlert, ShowsItsOwnTextsAndThePickerOnTheGivenDay) {
  // The two-digit year is read as 2024, as the picker check below shows.
  CustomDateTreatmentVC& shown = showDate("05/03/24");
  EXPECT_THAT(driver.textsOnScreen(), Contains(localized("AssDate")));
  EXPECT_THAT(driver.textsOnScreen(), Contains(localized("AssDateCalendar")));
  EXPECT_THAT(driver.textsOnScreen(), Not(Contains("Given title")));
  EXPECT_THAT(driver.textsOnScreen(), Not(Contains("Given message")));
  // The date label holds the text but is hidden once laid out.
  EXPECT_EQ(shown.dateLabel->text(), "05/03/24");
  EXPECT_FALSE(driver.isOnScreen(*shown.dateLabel));
  EXPECT_TRUE(driver.isOnScreen(*shown.backgroundView));
  EXPECT_EQ(shown.datePickerOutlet->date(), berlin("05/03/2024 00:00"));
  EXPECT_EQ(shown.datePickerOutlet->mode(), platform::ui::DatePicker::Mode::date);
  EXPECT_EQ(shown.datePickerOutlet->textColor(), platform::ui::Color::red());
  EXPECT_EQ(shown.cancelButton->currentTitle(), localized("TreatCancel"));
  EXPECT_EQ(shown.dateOKButton->currentTitle(), localized("BioOk"));
}

TEST_F(DateAlert, OkAnswersTheStartOfTheGivenDayAtOnce) {
  showDate("05/03/24");
  ASSERT_TRUE(tap("yesButton"));
  EXPECT_THAT(presenter->answers,
              ElementsAre("didClickCalendarWithSelectedDate " + utc(berlin("05/03/2024 00:00"))));
  // True means the answer reached the presenter while the alert was still presented, before its
  // dismissal ended.
  EXPECT_THAT(presenter->alertStillShownAtAnswer, ElementsAre(true));
  driver.runUntilIdle();
  EXPECT_EQ(alert(), nullptr);
}

TEST_F(DateAlert, TurningThePickerClosesTheAlertAndAnswersThePickedDate) {
  const std::string picks[] = {"06/03/2024 00:00", "01/01/1900 00:00", "31/12/2199 00:00"};
  for (const auto& picked : picks) {
    SCOPED_TRACE(picked);
    // The presenter outlives each pass, so its log is cleared; each pass ends with the alert gone,
    // so the next showDate presents afresh.
    presenter->answers.clear();
    CustomDateTreatmentVC& shown = showDate("05/03/24");
    platform::console::beginCapture();
    ASSERT_TRUE(driver.pickDate(*shown.datePickerOutlet, berlin(picked)));
    auto printed = platform::console::endCapture();
    EXPECT_THAT(presenter->answers, ElementsAre("didClickCalendarWithSelectedDate " + utc(berlin(picked))));
    // For "06/03/2024 00:00" this expects "Selected value 06/03/2024 12:00 AM" on the console.
    EXPECT_THAT(printed, Contains("Selected value " + picked.substr(0, 10) + " 12:00 AM"));
    EXPECT_TRUE(shown.backgroundView->isHidden());
    // Closed animated: still leaving until the transition's time has passed.
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(alert()->isBeingDismissed());
    driver.advance(kTransitionDuration);
    EXPECT_EQ(alert(), nullptr);
  }
}

TEST_F(DateAlert, CancelAnswersNothing) {
  showDate("05/03/24");
  ASSERT_TRUE(tap("noButton"));
  driver.settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_THAT(presenter->answers, IsEmpty());
}

TEST_F(DateAlert, EveryLayoutPassPutsThePickerBackOnTheGivenDate) {
  CustomDateTreatmentVC& shown = showDate("05/03/24");
  // Moves the picker away so that the layout pass has something to undo.
  shown.datePickerOutlet->setDate(berlin("20/07/2024 00:00"));
  shown.view().setNeedsLayout();
  driver.runUntilIdle();
  EXPECT_EQ(shown.datePickerOutlet->date(), berlin("05/03/2024 00:00"));
  // Registering the picker's action again on each pass still sends it once.
  EXPECT_EQ(shown.datePickerOutlet->actions(platform::ui::ControlEvent::valueChanged).size(), 1u);
}

TEST_F(DateAlert, ATextThatIsNoDateLeavesThePickerAndOkAnswersNothing) {
  // Text in another order than the day/month/year form leaves the picker where it was and makes OK
  // close without an answer.
  CustomDateTreatmentVC& shown = showDate("2024-03-05");
  Date before = shown.datePickerOutlet->date();
  shown.view().setNeedsLayout();
  driver.runUntilIdle();
  EXPECT_EQ(shown.datePickerOutlet->date(), before);
  ASSERT_TRUE(tap("yesButton"));
  driver.settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_THAT(presenter->answers, IsEmpty());
}

TEST_F(DateAlert, APresenterWithoutTheAnswerStillSeesTheAlertClose) {
  // SilentPresenter is not a CustomAlertDelegate, so the picked date has no one to go to.
  auto silent = showPresenter<SilentPresenter>();
  CustomAlertManager manager = managerFor(silent);
  manager.showDateTreatmentAlert("05/03/24");
  driver.settle();
  auto* shown = dynamic_cast<CustomDateTreatmentVC*>(alert());
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(driver.pickDate(*shown->datePickerOutlet, berlin("06/03/2024 00:00")));
  driver.settle();
  EXPECT_EQ(alert(), nullptr);
}

}  // namespace
}  // namespace ftq::testing
