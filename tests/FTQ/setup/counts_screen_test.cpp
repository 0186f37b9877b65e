/*
 * Drives the counts screen of the new-assessment wizard through the WizardTest driver, tapping its
 * keys, labels and buttons and feeding it spoken words. The screen holds three counts, treatments,
 * replications and targets; the selected one is framed yellow, and the keypad types into it.
 * Confirming checks the counts and shows them in an alert. The alert's yes opens the target naming
 * screen with the record. The three ways in (new, duplicate with changes, change of targets)
 * decide which counts may be edited and which flags the next screen gets.
 */
#include <gmock/gmock.h>

#include "FTQ/kit/CustomAssessmentConditionAlertVC.h"
#include "platform/ui/button.h"
#include "platform/ui/resources.h"
#include "wizard_fixture.h"

namespace ftq::testing {
namespace {

class CountsScreen : public WizardTest {
 protected:
  // Taps one keypad button per character, named "key" plus the character, so "04" taps key0 and
  // then key4.
  void press(const std::string& keys) {
    for (char key : keys) ASSERT_TRUE(driver.tap(std::string("key") + key)) << key;
  }
  void tapCount(const char* count) { ASSERT_TRUE(driver.tap(count)) << count; }
  std::vector<std::string> counts() const {
    return {labelText("treatmentCount"), labelText("repetitionCount"), labelText("targetCount")};
  }
  // The frame colour of a count: yellow marks the selected one, black the others.
  platform::ui::Color borderOf(const char* count) const {
    return driver.find<platform::ui::Label>(count)->layer().borderColor;
  }
  void confirmAndAccept() {
    ASSERT_TRUE(driver.tap("confirmButton"));
    driver.settle();
    ASSERT_TRUE(driver.tap("yesButton"));
    driver.settle();
  }
};

// A count takes at most two digits. Reselecting a count makes the next key replace it rather than
// extend it.
TEST_F(CountsScreen, ThePadTypesTwoDigitsIntoTheSelectedCount) {
  auto screen = openCounts(newAssessmentRecord());
  EXPECT_EQ(borderOf("treatmentCount"), platform::ui::Color::yellow());
  press("123");
  EXPECT_EQ(labelText("treatmentCount"), "12") << "the third digit is ignored";
  tapCount("treatmentCount");
  press("5");
  EXPECT_EQ(labelText("treatmentCount"), "5") << "the first key after a selection replaces";

  ASSERT_TRUE(driver.tap("nextKey"));
  press("04");
  ASSERT_TRUE(driver.tap("nextKey"));
  press("3");
  ASSERT_TRUE(driver.tap("nextKey"));  // past the targets: nothing selected
  for (const char* count : {"treatmentCount", "repetitionCount", "targetCount"}) {
    EXPECT_EQ(borderOf(count), platform::ui::Color::black()) << count;
  }
  press("9");
  EXPECT_EQ(counts(), (std::vector<std::string>{"5", "04", "3"})) << "the pad is inert there";
  ASSERT_TRUE(driver.tap("prevKey"));
  EXPECT_EQ(borderOf("targetCount"), platform::ui::Color::yellow());
  // Past the last count the index is 3, so prevKey lands on the targets at 2.
  EXPECT_EQ(screen->selectIndex, 2);
}

TEST_F(CountsScreen, ConfirmRefusesMissingOrZeroCounts) {
  // A count of "0" or "00" is as invalid as an empty one. Each case must leave the record's
  // treatment count unset.
  const std::vector<std::string> invalid[] = {
      {"", "4", "3"}, {"0", "4", "3"}, {"10", "00", "3"}, {"10", "4", ""}};
  auto screen = openCounts(newAssessmentRecord());
  for (const auto& labels : invalid) {
    SCOPED_TRACE(labels[0] + "|" + labels[1] + "|" + labels[2]);
    for (std::size_t i = 0; i < labels.size(); ++i) screen->labelCollection[i]->setText(labels[i]);
    ASSERT_TRUE(driver.tap("confirmButton"));
    driver.settle();
    EXPECT_NE(driver.findByText(platform::ui::localizedText("PleaseFILLEachFIELDMandatory")), nullptr);
    driver.advance(3);
    driver.settle();
    EXPECT_EQ(screen->assessment->totalNumberOfTreatment, std::nullopt);
  }
}

TEST_F(CountsScreen, ConfirmShowsTheCountsAndYesOpensTheTargetsWithTheRecord) {
  auto screen = openCounts(newAssessmentRecord());
  // The typed "05" is shown and stored as "5", so the leading zero is dropped on confirm.
  press("05");
  ASSERT_TRUE(driver.tap("nextKey"));
  press("4");
  ASSERT_TRUE(driver.tap("nextKey"));
  press("3");
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle();
  auto* alert = dynamic_cast<CustomAssessmentConditionAlertVC*>(driver.visibleViewController());
  ASSERT_NE(alert, nullptr);
  EXPECT_NE(driver.findByText("5"), nullptr);
  EXPECT_EQ(screen->assessment->totalNumberOfTreatment, "5");

  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  auto* targets = dynamic_cast<NamingOfTargetVCNew*>(driver.visibleViewController());
  ASSERT_NE(targets, nullptr);
  auto expected = newAssessmentRecord();
  expected.totalNumberOfTreatment = "5";
  expected.Repetition = "4";
  expected.noOfAssTarget = "3";
  EXPECT_EQ(targets->assessmentCreatingData, expected);
  EXPECT_FALSE(targets->changeMode);
  EXPECT_FALSE(targets->duplicateModeChange);

  // Confirming logs an analytics event named after the target count.
  auto events = platform::telemetry::AnalyticsClient::loggedEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "Target_Per_Assesment_3");
  EXPECT_EQ(events.back().parameters.at("category"), "Assesment");
  EXPECT_EQ(events.back().parameters.at("value"), 0);
}

TEST_F(CountsScreen, TheThreeWaysInShowAndHandOnWhatTheyWereGiven) {
  StoredAssessmentPlan plan;
  plan.trialNumber = "T9";
  plan.order = "2";
  plan.daa = "30";
  plan.gpsCode = "50.1 , 8.6";
  plan.treatments = 6;
  plan.replications = 4;
  auto source = storeAssessment(delegate, plan);
  AssessmentCreatingData fromSource = newAssessmentRecord();
  fromSource.totalNumberOfTreatment = "6";
  fromSource.Repetition = "4";
  fromSource.noOfAssTarget = "1";

  {
    SCOPED_TRACE("duplicate with changes");
    // The last argument opens the screen in duplicate-with-changes mode. The counts start from the
    // record given.
    auto screen = openCounts(fromSource, false, source, true);
    EXPECT_EQ(counts(), (std::vector<std::string>{"6", "4", "1"}));
    confirmAndAccept();
    auto* targets = dynamic_cast<NamingOfTargetVCNew*>(driver.visibleViewController());
    ASSERT_NE(targets, nullptr);
    EXPECT_TRUE(targets->duplicateModeChange);
    EXPECT_EQ(targets->selectedAssessment, source);
    EXPECT_EQ(targets->assessmentCreatingData->trialNumber, "AB") << "the new name stays";
  }
  {
    SCOPED_TRACE("change of targets");
    fromSource.title = "T9_ASS2_30DAA";
    fromSource.gpsCode = "";
    // Opened for a change of targets, only the target count is editable. Tapping the treatment
    // count and pressing prevKey leave the targets selected.
    auto screen = openCounts(fromSource, true, source);
    EXPECT_EQ(labelText("screenTitle"), platform::ui::localizedText("Change the Target"));
    EXPECT_EQ(driver.find<platform::ui::Label>("treatmentCount")->textColor(),
              platform::ui::Color::lightGray());
    EXPECT_EQ(borderOf("targetCount"), platform::ui::Color::yellow());
    tapCount("treatmentCount");
    ASSERT_TRUE(driver.tap("prevKey"));
    press("7");
    EXPECT_EQ(counts(), (std::vector<std::string>{"6", "4", "7"})) << "only the targets change";
    tapCount("targetCount");
    EXPECT_EQ(labelText("targetCount"), "") << "tapping the targets count empties it";
    press("2");
    confirmAndAccept();
    auto* targets = dynamic_cast<NamingOfTargetVCNew*>(driver.visibleViewController());
    ASSERT_NE(targets, nullptr);
    EXPECT_TRUE(targets->changeMode);
    EXPECT_EQ(targets->selectedAssessment, source);
    const auto& record = *targets->assessmentCreatingData;
    EXPECT_EQ(record.title, "T9_ASS2_30DAA");
    EXPECT_EQ(record.noOfAssTarget, "2");
    EXPECT_EQ(record.totalNumberOfTreatment, "6");
    EXPECT_EQ(record.trialNumber, "T9");
    EXPECT_EQ(record.assessmentOrder, "2");
    EXPECT_EQ(record.daaNumber, "30");
    EXPECT_EQ(record.gpsCode, "50.1 , 8.6") << "the stored position is kept";
  }
}

TEST_F(CountsScreen, SpokenWordsSelectAndFillTheCounts) {
  struct Spoken {
    const char* word;
    const char* text;
    bool answer;
    int position;  // selected afterwards
    std::vector<std::string> counts;
  };
  // Each step gives a word or a dictated text, then the expected return value, the selected index
  // afterwards and the three counts. Dictated text keeps only its last two digits. A word past the
  // targets selects nothing. Delete drops one digit, while clear empties the count.
  const Spoken sequence[] = {
      {"target", "", true, 2, {"", "", ""}},
      {"", "row 1 2 3", false, 2, {"", "", "23"}},
      {"treatment", "", true, 0, {"", "", "23"}},
      {"", "8", false, 0, {"8", "", "23"}},
      {"subsample", "", true, 3, {"8", "", "23"}},
      {"", "7", false, 3, {"8", "", "23"}},  // nothing is selected there
      {"previous", "", true, 2, {"8", "", "23"}},
      {"delete", "", false, 2, {"8", "", "2"}},
      {"clear", "", true, 2, {"8", "", ""}},
  };
  auto screen = openCounts(newAssessmentRecord());
  for (const auto& [word, text, answer, position, expected] : sequence) {
    SCOPED_TRACE(std::string(word) + "|" + text);
    EXPECT_EQ(screen->speechRecognized(word, text), answer);
    EXPECT_EQ(screen->selectIndex, position);
    EXPECT_EQ(counts(), expected);
  }
}

}  // namespace
}  // namespace ftq::testing
