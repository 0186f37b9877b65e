/*
 * Tests for the naming screen, where trial number, order, DAA and date are entered before the
 * counts screen. The fixture stores assessments through storeAssessment and opens the screen
 * through openNaming, in a NamingOfAssState and with an optional source. Fields are found by name
 * with field(). Per-character edits are offered through replaceCharacters and pass through the
 * screen's filters, while setText puts text in directly, so Next's checks see values the filters
 * would refuse. Tests cover the defaults, the docked date picker, the proposed next order, locked
 * fields, the checks made on Next, the confirmation text and what yes does in each state. They
 * also cover refused duplicates and spoken commands.
 */
#include <gmock/gmock.h>

#include "FTQ/kit/AlertScreen.h"
#include "FTQ/kit/CustomYesNoAlertVC.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/device_profile.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "support/defaults_on_small_disk.h"
#include "wizard_fixture.h"

namespace ftq::testing {
namespace {

using platform::ui::TextRange;

// Fixture for the naming screen; openNaming, field, labelText, opener and navigation come from
// WizardTest.
class NamingScreen : public WizardTest {
 protected:
  // Stores an assessment named by trial and order, as the wizard names it.
  std::shared_ptr<Assessment> stored(const std::string& trial, const std::string& order,
                                     std::optional<std::string> identifier = std::nullopt) {
    // Every stored assessment has 2 treatments and 2 replications; the identifier stays unset
    // unless given, and no test here gives one.
    StoredAssessmentPlan plan;
    plan.trialNumber = trial;
    plan.order = order;
    plan.assessmentID = std::move(identifier);
    plan.treatments = 2;
    plan.replications = 2;
    return storeAssessment(delegate, plan);
  }

  // Uses setText, which skips the per-character filters, so values such as "T 1" or "2 " reach
  // Next's checks unchanged.
  void name(const std::string& trial, const std::string& order, const std::string& daa) {
    field("trialNumberField").setText(trial);
    field("orderField").setText(order);
    field("daaField").setText(daa);
  }

  // A failed tap ends only this helper, not the test that called it.
  void tapNext() {
    ASSERT_TRUE(driver.tap("nextButton"));
    driver.settle();
  }

  static std::string localized(const char* key) { return platform::ui::localizedText(key); }
};

// Each row sets before, offers one replacement at range (start, length) and expects after. Trial
// text is upper-cased and capped at 14 characters after expansion: "ß" upper-cases to "SS", so 13
// + 2 = 15 is refused whole while 12 + 2 = 14 is taken. Order takes digits and spaces, up to 2
// characters. DAA takes a minus only at the start and at most 3 characters, so "-12" takes no
// fourth. The date field refuses typing but lets its text be deleted.
TEST_F(NamingScreen, FieldsAcceptOnlyTheirCharactersAndLengths) {
  struct Edit {
    const char* field;
    const char* before;
    TextRange range;
    const char* replacement;
    const char* after;  // the text once the edit was offered
  };
  const Edit edits[] = {
      {"trialNumberField", "", {0, 0}, "ab-1", "AB-1"},
      {"trialNumberField", "ABCDEFGHIJKLMN", {14, 0}, "O", "ABCDEFGHIJKLMN"},
      {"trialNumberField", "", {0, 0}, "ABCDEFGHIJKLMNOPQRST", ""},  // a paste is refused whole, not cut
      {"trialNumberField", "ABCDEFGHIJKLM", {13, 0}, "\u00DF", "ABCDEFGHIJKLM"},  // would show SS: 15
      {"trialNumberField", "ABCDEFGHIJKL", {12, 0}, "\u00DF", "ABCDEFGHIJKLSS"},
      {"trialNumberField", "AB", {1, 1}, "", "A"},
      {"orderField", "", {0, 0}, "1", "1"},
      {"orderField", "1", {1, 0}, " ", "1 "},
      {"orderField", "12", {2, 0}, "3", "12"},
      {"orderField", "", {0, 0}, "a", ""},
      {"orderField", "", {0, 0}, "-", ""},
      {"orderField", "12", {1, 1}, "", "1"},
      {"daaField", "", {0, 0}, "-", "-"},
      {"daaField", "-", {1, 0}, "5", "-5"},
      {"daaField", "-1", {2, 0}, "2", "-12"},
      {"daaField", "-12", {3, 0}, "3", "-12"},
      {"daaField", "5", {1, 0}, "-", "5"},
      {"daaField", "12", {0, 2}, "-", "-"},
      {"daaField", "12", {0, 2}, "", ""},
      {"daaField", "1", {1, 0}, "x", "1"},
      {"dateField", "3/5/24", {6, 0}, "1", "3/5/24"},
      {"dateField", "3/5/24", {0, 6}, "", ""},
  };
  openNaming();
  for (const auto& [name, before, range, replacement, after] : edits) {
    SCOPED_TRACE(std::string(name) + " \"" + before + "\" + \"" + replacement + "\"");
    auto& edited = field(name);
    edited.setText(before);
    edited.replaceCharacters(range, replacement);
    EXPECT_EQ(edited.text(), after);
  }
}

// The device profile is set to German before the screen opens. The date read before opening must
// equal selectedDate exactly, which holds only because the clock did not move during openNaming.
// The date field shows that date in the locale's short style, and focus starts in the trial field.
TEST_F(NamingScreen, ANewAssessmentStartsEmptyButForTodaysDate) {
  platform::DeviceProfile::setForTesting(
      platform::DeviceProfile{.language = "de", .region = "DE", .timeZone = "UTC"});
  const auto opened = platform::Date::now();
  auto naming = openNaming();
  EXPECT_EQ(field("trialNumberField").text(), "");
  EXPECT_EQ(field("orderField").text(), "");
  EXPECT_EQ(naming->selectedDate, opened) << "set when the screen loaded";
  EXPECT_EQ(field("dateField").text(), platform::DateFormatter::shortDateStyle().string(opened));
  EXPECT_EQ(field("dateField").text(), "14.11.23") << "the short style of the device's locale";
  EXPECT_EQ(naming->selectedTxt.get(), &field("trialNumberField"));
}

// Tapping the date field shows the picker in date mode. A picked date sets selectedDate and the
// field text in the short style, and the field gets the yellow border. Today then sets
// selectedDate to the current time.
TEST_F(NamingScreen, TheDateFieldTakesItsDateFromThePickerDockedUnderTheScreen) {
  auto naming = openNaming();
  ASSERT_TRUE(driver.tap("dateField"));
  auto* picker = driver.find<platform::ui::DatePicker>("assessmentDatePicker");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->mode(), platform::ui::DatePicker::Mode::date);
  const auto picked = platform::Date::fromReferenceDate(760'000'000);
  ASSERT_TRUE(driver.pickDate(*picker, picked));
  EXPECT_EQ(naming->selectedDate, picked);
  EXPECT_EQ(field("dateField").text(), platform::DateFormatter::shortDateStyle().string(picked));
  EXPECT_EQ(field("dateField").layer().borderColor, platform::ui::Color::yellow());

  ASSERT_TRUE(driver.tap("todayButton"));
  EXPECT_EQ(naming->selectedDate, platform::Date::now());
}

// Docked under the screen, the date picker leaves Today in reach on the phone held landscape (where the
// keyboard's height would cover it) and on the tablet; a tap on Today then takes today's date.
TEST_F(NamingScreen, TheDockedDatePickerLeavesTodayInReach) {
  using platform::ui::UserInterfaceIdiom;
  // Phone with the Main storyboard and tablet with the iPad storyboard; the idiom is set before
  // opening, so each screen loads for its device.
  struct Case {
    UserInterfaceIdiom idiom;
    const char* storyboard;
  };
  for (const auto& c : {Case{UserInterfaceIdiom::phone, "Main"}, Case{UserInterfaceIdiom::pad, "iPad"}}) {
    SCOPED_TRACE(c.storyboard);
    platform::ui::Application::shared().setUserInterfaceIdiom(c.idiom);
    auto naming = openNaming(NamingOfAssState::createNewAssessment, nullptr, c.storyboard);
    ASSERT_TRUE(driver.tap("dateField"));
    auto* picker = driver.find<platform::ui::DatePicker>("assessmentDatePicker");
    ASSERT_NE(picker, nullptr);
    auto* today = driver.findByAccessibilityId("todayButton");
    ASSERT_NE(today, nullptr);
    // The picker must sit flush with the window's bottom, be at least 100 points tall and not
    // overlap Today. A hit test at Today's centre must return Today itself, so nothing covers it.
    const auto docked = picker->frameInRoot();
    const auto window = platform::ui::Application::shared().keyWindow().bounds();
    EXPECT_DOUBLE_EQ(docked.maxY(), window.maxY()) << "docked at the window's foot";
    EXPECT_GE(docked.height(), 100);
    EXPECT_FALSE(docked.intersects(today->frameInRoot()));
    EXPECT_EQ(platform::ui::Application::shared().keyWindow().hitTest(
                  {today->frameInRoot().midX(), today->frameInRoot().midY()}),
              today);
    ASSERT_TRUE(driver.pickDate(*picker, platform::Date::fromReferenceDate(760'000'000)));
    ASSERT_TRUE(driver.tap(*today));
    EXPECT_EQ(naming->selectedDate, platform::Date::now());
    // Closes the picker and pops the screen, so the next case opens from the same stack.
    ASSERT_TRUE(naming->uiDateTextField.lock()->resignFirstResponder());
    navigation->popViewController(false);
    driver.settle();
  }
}

// Each case stores assessments whose first one, always trial T1, is the duplicate's source. The
// proposal is the next order after the highest one counted. T11 with order 9 makes "T119", which
// contains "T1", so its 9 counts and gives "10". "x" adds nothing, and "3 " is below 7, so the
// next case gives "8". After 99 the proposal is "1", not "100".
TEST_F(NamingScreen, DuplicatesProposeTheNextFreeOrderOfTheTrial) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> stored;  // trial and order
    const char* proposal;
  };
  const Case cases[] = {
      {{{"T1", "7"}, {"T11", "9"}}, "10"},  // T119 contains T1
      {{{"T1", "7"}, {"T1", "x"}, {"T1", "3 "}}, "8"},
      {{{"T1", "99"}}, "1"},
  };
  for (const auto& [assessments, proposal] : cases) {
    SCOPED_TRACE(proposal);
    std::shared_ptr<Assessment> source;
    for (const auto& [trial, order] : assessments) {
      auto made = stored(trial, order);
      if (!source) source = made;
    }
    openNaming(NamingOfAssState::duplicateAssessment, source);
    EXPECT_EQ(field("trialNumberField").text(), "T1");
    EXPECT_EQ(field("orderField").text(), proposal);
    // Deletes every assessment and saves, so later cases do not count earlier cases' orders.
    for (const auto& assessment :
         delegate.managedObjectContext().fetch<Assessment>({Assessment::kEntityName})) {
      delegate.managedObjectContext().deleteObject(assessment);
    }
    EXPECT_TRUE(delegate.saveContext());
  }
}

// In duplicateAndChangeAssessment the source ID is trial plus order, "T1" + "4" = "T14", and the
// order proposed is 5. Taps on trial, order and date start no editing, so their tap results go
// unchecked. Only DAA can be edited and becomes the selected field.
TEST_F(NamingScreen, APlainDuplicateLocksAllButTheDaa) {
  auto source = stored("T1", "4");
  auto naming = openNaming(NamingOfAssState::duplicateAndChangeAssessment, source);
  EXPECT_EQ(naming->toBeDuplicateAssID, "T14");
  EXPECT_EQ(field("orderField").text(), "5");
  for (const char* locked : {"trialNumberField", "orderField", "dateField"}) {
    driver.tap(locked);
    EXPECT_FALSE(field(locked).isEditing()) << locked;
  }
  EXPECT_TRUE(driver.tap("daaField"));
  EXPECT_EQ(naming->selectedTxt.get(), &field("daaField"));
}

// With "T12" stored (trial T1, order 2), each row sets trial and order, taps Next and expects
// either a warning key or the yes/no confirmation. An empty trial or order is mandatory. "T" with
// "12" joins to the same "T12". Trailing or inner spaces, as in "2 " or "T 1" with " 2", are
// refused as the same ID too. Only "T1" with "3" gets through.
TEST_F(NamingScreen, NextChecksTheFieldsAndTheStoredNamesBeforeItAsks) {
  stored("T1", "2");
  struct Case {
    const char* trial;
    const char* order;
    const char* warning;  // key of the warning, or nullptr when the confirmation comes
  };
  const Case cases[] = {
      {"", "3", "PleaseFILLEachFIELDMandatory"}, {"T1", "", "PleaseFILLEachFIELDMandatory"},
      {"T1", "2", "existsameAssessmentID"},      {"T", "12", "existsameAssessmentID"},  // also identifier T12
      {"T1", "2 ", "existsameAssessmentID"},  // would share T1's layout keys
      {"T 1", " 2", "existsameAssessmentID"},    {"T1", "3", nullptr},
  };
  openNaming();
  for (const auto& [trial, order, warning] : cases) {
    SCOPED_TRACE(std::string(trial) + "|" + order);
    name(trial, order, "");
    tapNext();
    if (warning) {
      EXPECT_NE(driver.findByText(localized(warning)), nullptr);
      // Warnings close on their own after a few seconds; advancing 3 clears this one before the
      // next case taps Next.
      driver.advance(3);  // the notice closes itself
      driver.settle();
    } else {
      EXPECT_NE(dynamic_cast<CustomYesNoAlertVC*>(driver.visibleViewController()), nullptr);
    }
  }
}

// The text reads trial + "_Ass " + order, then "Assessment date:" + the date field's text, then
// the DAA + " days after application". An empty DAA leaves the leading space. Switching the
// profile to Chinese changes that last line to the expected localized string.
TEST_F(NamingScreen, TheConfirmationShowsNameDateAndDaysInTheDevicesLanguage) {
  auto naming = openNaming();
  name("T1", "3", "14");
  field("dateField").setText("3/5/24");
  EXPECT_EQ(naming->confirmationText(), "T1_Ass 3\nAssessment date:3/5/24\n14 days after application");
  field("daaField").setText("");
  EXPECT_EQ(naming->confirmationText().substr(naming->confirmationText().rfind('\n')),
            "\n days after application");
  platform::DeviceProfile::setForTesting(platform::DeviceProfile{.language = "zh", .region = "CN"});
  EXPECT_EQ(naming->confirmationText().substr(naming->confirmationText().rfind('\n')),
            "\n \u7528\u836F\u540E \u5929");
}

// Yes pushes NumberOfAssementAttributeVC with a record whose title joins trial and order ("AB" +
// "7" = "AB7") and whose date is selectedDate. gpsCode is an empty string rather than absent.
// There is no source and no duplicate mode, and the treatment count label starts empty.
TEST_F(NamingScreen, YesOpensTheCountsScreenWithTheRecord) {
  auto naming = openNaming();
  name("AB", "7", "-3");
  tapNext();
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  auto* counts = dynamic_cast<NumberOfAssementAttributeVC*>(driver.visibleViewController());
  ASSERT_NE(counts, nullptr);
  AssessmentCreatingData expected;
  expected.title = "AB7";
  expected.date = naming->selectedDate;
  expected.trialNumber = "AB";
  expected.assessmentOrder = "7";
  expected.daaNumber = "-3";
  expected.gpsCode = "";
  EXPECT_EQ(counts->assessment, expected);
  EXPECT_FALSE(counts->duplicateModeChange);
  EXPECT_EQ(counts->selectedAssessment, nullptr);
  EXPECT_EQ(labelText("treatmentCount"), "");
}

// In duplicateAssessment, the source T2/1 gives the proposal order 2 and so the title "T22". The
// record takes the source's counts: 2 treatments and 2 replications from the stored plan, with 1
// target and 1 subsample. The source is handed on with duplicateModeChange set, and the count
// labels already show the carried values.
TEST_F(NamingScreen, ADuplicateWithChangesCarriesTheSourcesCounts) {
  auto source = stored("T2", "1");
  openNaming(NamingOfAssState::duplicateAssessment, source);
  tapNext();
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  auto* counts = dynamic_cast<NumberOfAssementAttributeVC*>(driver.visibleViewController());
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->assessment->title, "T22");
  EXPECT_EQ(counts->assessment->totalNumberOfTreatment, "2");
  EXPECT_EQ(counts->assessment->Repetition, "2");
  EXPECT_EQ(counts->assessment->noOfAssTarget, "1");
  EXPECT_EQ(counts->assessment->noOfSubSamples, "1");
  EXPECT_EQ(counts->selectedAssessment, source);
  EXPECT_TRUE(counts->duplicateModeChange);
  EXPECT_EQ(labelText("treatmentCount"), "2");
  EXPECT_EQ(labelText("targetCount"), "1");
}

// In duplicateAndChangeAssessment, yes copies the source behind a "creating..." overlay. The copy
// is written only after a second has passed, under the ID "T32" with the new DAA. The navigation
// stack then returns to the opener.
TEST_F(NamingScreen, YesOnAPlainDuplicateCopiesBehindTheOverlayAndReturns) {
  auto source = stored("T3", "1");
  auto naming = openNaming(NamingOfAssState::duplicateAndChangeAssessment, source);
  field("daaField").setText("21");
  tapNext();
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.runUntilIdle();
  auto* overlay = platform::ui::ProgressOverlay::forView(naming->view()).get();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->text(), localized("creating") + "...");
  // One stored assessment here is the source alone; the copy is not there yet.
  EXPECT_EQ(delegate.managedObjectContext().count({Assessment::kEntityName}), 1u) << "not before a second";

  driver.advance(1.0);
  driver.settle();
  auto copies = delegate.managedObjectContext().fetch<Assessment>(
      {Assessment::kEntityName, platform::store::Predicate::equals("assessmentID", std::string("T32"))});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->daaNumber(), "21");
  EXPECT_EQ(driver.navigationStack().back(), opener.get()) << "back where the duplicate was asked for";
}

// A plain duplicate that cannot be made is refused with a message: stored target definitions that cannot
// be read, or a copy's plot layout the full settings file cannot take. Nothing is written and the
// application goes on.
TEST_F(NamingScreen, APlainDuplicateThatCannotBeMadeIsRefusedWithAMessage) {
  // The defaults file is put on a 256 KiB disk so the second case can fill it. GTEST_SKIP returns
  // from the whole test body, so if the disk cannot be mounted the first case has already run and
  // the rest are skipped.
  SmallDisk defaultsDisk(256 * 1024);
  struct Refusal {
    const char* name;
    std::function<void(Assessment& source)> prepare;
    const char* message;
    const char* consoleLine;  // the start of a line the refusal writes, if any
  };
  const Refusal refusals[] = {
      {"unreadable target definitions",
       [this](Assessment& source) {
         // Overwrites the source's stored target archive with bytes it cannot be unarchived from,
         // then saves so the duplicate reads them back.
         source.setTargetArrayData(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
         EXPECT_TRUE(delegate.saveContext());
       },
       "targetDefinitionsUnreadable", "Unarchive Error - Can't encode data: "},
      {"no room for the copy's plot layout",
       [&](Assessment&) {
         // Moves the defaults onto the small disk and fills it, so writing the copy's plot layout
         // to the defaults fails.
         putDefaultsOn(defaultsDisk);
         defaultsDisk.fill();
       },
       "DuplicateNotSaved", nullptr},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    if (std::string(refusal.message) == "DuplicateNotSaved" && !defaultsDisk.mounted())
      GTEST_SKIP() << defaultsDisk.whyNotMounted();
    StoredAssessmentPlan plan;
    plan.trialNumber = "T3";
    plan.order = "1";
    plan.treatments = 2;
    plan.replications = 2;
    // Gives the source a stored plot layout, so the copy has one to write to the defaults.
    plan.layout = StoredLayout{2, 2, {"102", "101", "202", "201"}, {2, 1, 2, 1}};
    auto source = storeAssessment(delegate, plan);
    refusal.prepare(*source);
    // Snapshots of the store count and of all defaults, taken before the attempt; the checks after
    // the attempt compare against them to prove nothing was written.
    const auto assessmentsBefore = delegate.managedObjectContext().count({Assessment::kEntityName});
    const auto defaultsBefore = platform::UserDefaults::standard().dictionaryRepresentation();
    auto naming = openNaming(NamingOfAssState::duplicateAndChangeAssessment, source);
    field("daaField").setText("21");
    tapNext();
    ASSERT_TRUE(driver.tap("yesButton"));
    // Console capture spans only the deferred copy work, so only lines it writes are checked
    // against consoleLine.
    platform::console::beginCapture();
    driver.runUntilIdle();
    driver.advance(1.0);
    driver.settle();
    const auto lines = platform::console::endCapture();
    EXPECT_NE(driver.findByText(localized(refusal.message)), nullptr);
    if (refusal.consoleLine != nullptr) {
      EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith(refusal.consoleLine)));
    }
    EXPECT_EQ(delegate.managedObjectContext().count({Assessment::kEntityName}), assessmentsBefore);
    EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryRepresentation(), defaultsBefore);
    // Per-case cleanup waits out the notice, pops the screen, deletes the source and frees the
    // disk. This puts each refusal back at the same starting point.
    driver.advance(SelfClosingNotice::kNoticeDuration);  // the warning closes itself
    driver.settle();
    navigation->popViewController(false);
    driver.settle();
    delegate.managedObjectContext().deleteObject(source);
    EXPECT_TRUE(delegate.saveContext());
    defaultsDisk.release();
  }
}

// Spoken commands select fields and fill them; the answers tell the voice controller whether a command was
// taken. (Recognition never runs in the application; the screen's table is still kept.)
TEST_F(NamingScreen, SpokenWordsSelectAndFillTheFields) {
  // Steps run in order on one screen, and each row gives the word or dictated text, the expected
  // answer and the three fields afterwards. Selecting a field by word and "clear" answer true,
  // while dictation and "delete" answer false. Dictated trial text loses its spaces but keeps its
  // case ("AB 12 c" gives "AB12c"). Order keeps digits, and "take 1 2 3" ends as "23". Dictation
  // with no digits leaves DAA empty.
  struct Spoken {
    const char* word;
    const char* text;
    bool answer;
    const char* trial;  // the fields afterwards
    const char* order;
    const char* daa;
  };
  const Spoken sequence[] = {
      {"trial", "", true, "", "", ""},  // "TRIAL NUMBER" contains TRIAL
      {"", "AB 12 c", false, "AB12c", "", ""},
      {"order", "", true, "AB12c", "", ""},
      {"", "take 1 2 3", false, "AB12c", "23", ""},
      {"daa", "", true, "AB12c", "23", ""},
      {"", "-14", false, "AB12c", "23", "-14"},
      {"delete", "", false, "AB12c", "23", "-1"},
      {"clear", "", true, "AB12c", "23", ""},
      {"", "no digits", false, "AB12c", "23", ""},
  };
  auto naming = openNaming();
  for (const auto& [word, text, answer, trial, order, daa] : sequence) {
    SCOPED_TRACE(std::string(word) + "|" + text);
    EXPECT_EQ(naming->speechRecognized(word, text), answer);
    EXPECT_EQ(field("trialNumberField").text(), trial);
    EXPECT_EQ(field("orderField").text(), order);
    EXPECT_EQ(field("daaField").text(), daa);
  }
  EXPECT_EQ(naming->selectedTxt.get(), &field("daaField"));
  // "date" answers true and brings up the date picker.
  EXPECT_TRUE(naming->speechRecognized("date", ""));
  EXPECT_NE(driver.find<platform::ui::DatePicker>("assessmentDatePicker"), nullptr);
}

}  // namespace
}  // namespace ftq::testing
