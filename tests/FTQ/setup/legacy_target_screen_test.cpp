/*
 * Tests for the wizard screen where the user names each target of a new assessment and then builds
 * it. The fixture opens NamingOfTargetVC from a storyboard with a counts record, an optional
 * source assessment and two mode flags, then pushes it. It also reaches into the screen's table
 * rows and name fields. Tests act through the shared driver with taps, typing, return presses and
 * spoken commands, then read the screen's own fields, the navigation stack and the store. Rows and
 * fields can only be looked up after open has pushed the screen. confirmAndBuild must run before
 * plotTable is read, because the build only lands after the clock is advanced.
 */
#include <gmock/gmock.h>

#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/NamingOfTargetVC.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/resources.h"
#include "wizard_fixture.h"

namespace ftq::testing {
namespace {

// Fixture for the target-naming screen; every helper acts on the driver, navigation and delegate
// inherited from WizardTest.
class LegacyTargetScreen : public WizardTest {
 protected:
  // Builds on newAssessmentRecord with the same counts, argument order aside. gpsCode is set so
  // the build test can see it carried, and two subsamples make each plot hold targets × 2 samples,
  // so two targets give 4.
  static AssessmentCreatingData record(int targets, int treatments = 2, int replications = 3) {
    AssessmentCreatingData data = newAssessmentRecord(treatments, replications, targets);
    data.gpsCode = "G1";
    data.noOfSubSamples = "2";
    return data;
  }

  // All fields are assigned before push, so they are already set when the screen loads; the load
  // test reads targetName straight after open. changeMode maps to changeMode and prefill to
  // duplicateModeChange.
  std::shared_ptr<NamingOfTargetVC> open(AssessmentCreatingData data, const std::string& storyboard = "Main",
                                         std::shared_ptr<Assessment> source = nullptr,
                                         bool changeMode = false, bool prefill = false) {
    auto screen = instantiate<NamingOfTargetVC>(storyboard, "NamingOfTargetVC");
    screen->assessmentCreatingData = std::move(data);
    screen->selectedAssessment = std::move(source);
    screen->changeMode = changeMode;
    screen->duplicateModeChange = prefill;
    push(screen);
    return screen;
  }

  // Looks up the cell in section 0. A row the table does not return (for example a number at or
  // past the row count) throws instead of being dereferenced as null. The reference dynamic_cast
  // throws std::bad_cast if the cell is not a TargetCell.
  TargetCell& row(NamingOfTargetVC& screen, int number) {
    auto* cell = screen.uiTargetTable.lock()->cellForRow({0, number});
    if (!cell) throw std::runtime_error("no row " + std::to_string(number));
    return dynamic_cast<TargetCell&>(*cell);
  }

  platform::ui::TextField& nameField(NamingOfTargetVC& screen, int number) {
    return *row(screen, number).uiTargetNameTextField.lock();
  }

  // A field counts as selected only if both the border width equals kHighlightWidth and the border
  // colour is yellow; either one alone is not enough.
  static bool highlighted(const platform::ui::TextField& field) {
    return field.layer().borderWidth == NamingOfTargetVC::kHighlightWidth &&
           field.layer().borderColor == platform::ui::Color::yellow();
  }

  // Taps each field in turn, so each row becomes the selected one before text goes in. An empty
  // string still taps and selects the row without changing its name. ASSERT_TRUE inside this void
  // helper ends only the helper, not the calling test.
  void typeNames(NamingOfTargetVC& screen, const std::vector<std::string>& names) {
    for (std::size_t number = 0; number < names.size(); ++number) {
      auto& field = nameField(screen, static_cast<int>(number));
      ASSERT_TRUE(driver.tap(field));
      driver.type(field, names[number]);  // the screen applies each edit itself
    }
    // One settle after all rows, so the screen's responses to every edit have run before the
    // caller checks anything.
    driver.settle();
  }

  // Confirms, answers yes and lets the two-second build run.
  void confirmAndBuild() {
    ASSERT_TRUE(driver.tap("confirmButton"));
    driver.settle();
    ASSERT_TRUE(driver.tap("yesButton"));
    // Advancing 3 seconds covers the two-second build with room to spare; plotTable or the store
    // is read only after this.
    driver.settle(1);
    driver.advance(3);
    driver.settle();
  }

  // Returns null when the top controller is not a TreatmentTableVC, for example when the build was
  // refused, so callers assert it is non-null first.
  TreatmentTableVC* plotTable() {
    return dynamic_cast<TreatmentTableVC*>(navigation->viewControllers().back().get());
  }

  // Counts every Assessment fetched from the delegate's context. Tests expect 0 after a refused
  // build and 1 after a build or a rebuild.
  std::size_t storedAssessments() {
    return delegate.managedObjectContext()
        .fetch<Assessment>(platform::store::FetchRequest{"Assessment"})
        .size();
  }
};

// Runs the same checks for both storyboards, resetting navigation at the start of each pass. Index
// and tag are 0-based, while the label is 1-based: row 0 shows "Target 1". Only row 0 is
// highlighted and focused at load.
TEST_F(LegacyTargetScreen, LoadsFromEitherStoryboardWithOneNamedRowPerTargetAndTheFirstSelected) {
  for (const std::string storyboard : {"Main", "iPad"}) {
    SCOPED_TRACE(storyboard);
    navigation.reset();
    auto screen = open(record(3), storyboard);
    ASSERT_NE(screen->uiTargetTable.lock(), nullptr);
    ASSERT_NE(screen->uiNextBtn.lock(), nullptr);
    ASSERT_NE(screen->uiBackBtn.lock(), nullptr);
    ASSERT_NE(screen->uiMenuBtn.lock(), nullptr);
    EXPECT_EQ(screen->targetName, (std::vector<std::string>{"", "", ""}));
    ASSERT_EQ(screen->uiTargetTable.lock()->numberOfRows(0), 3);
    for (int number : {0, 1, 2}) {
      auto& cell = row(*screen, number);
      EXPECT_EQ(cell.index, number);
      EXPECT_EQ(cell.delegate.lock(), screen);
      auto& field = *cell.uiTargetNameTextField.lock();
      EXPECT_EQ(field.tag(), number);
      EXPECT_EQ(field.layer().cornerRadius, 3);
      EXPECT_EQ(cell.uiTargetLabel.lock()->text(), "Target " + std::to_string(number + 1));
      EXPECT_EQ(highlighted(field), number == 0) << number;
    }
    EXPECT_EQ(screen->selectIndex, 0);
    EXPECT_TRUE(nameField(*screen, 0).isFirstResponder());
  }
}

// Creates the cell by its registered class name, with no storyboard or nib, so every outlet is
// still null. Of the registry's outlet names, 16 are scrollViewObject or end in Button or Field.
TEST_F(LegacyTargetScreen, TheCollectionRowCellIsMadeByItsRegisteredNameWithEveryOutletEmpty) {
  auto object = platform::ui::ClassRegistry::shared().create("NamingTargetCollCell");
  auto* cell = dynamic_cast<NamingTargetCollCell*>(object.get());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->scrollViewObject.lock(), nullptr);
  EXPECT_EQ(cell->subSampleField.lock(), nullptr);
  const auto outlets = platform::ui::ClassRegistry::shared().allOutletNames("NamingTargetCollCell");
  EXPECT_EQ(std::count_if(outlets.begin(), outlets.end(),
                          [](const std::string& name) {
                            return name == "scrollViewObject" || name.ends_with("Button") ||
                                   name.ends_with("Field");
                          }),
            16);
}

// Typing "ab" into row 1 shows "AB" and also stores "AB" at targetName[1], leaving the other rows
// empty. Return moves focus to the next row, but on the last row it keeps the focus.
TEST_F(LegacyTargetScreen, TypingUpperCasesIntoTheFieldAndTheRowsNameAndReturnMovesToTheNextRow) {
  auto screen = open(record(3));
  auto& second = nameField(*screen, 1);
  ASSERT_TRUE(driver.tap(second));
  EXPECT_EQ(screen->selectIndex, 1);
  EXPECT_TRUE(highlighted(second));
  EXPECT_FALSE(highlighted(nameField(*screen, 0))) << "the earlier selection is cleared";
  driver.type(second, "ab");  // the screen applies each edit itself
  EXPECT_EQ(second.text(), "AB");
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"", "AB", ""}));

  driver.pressReturn(second);
  driver.settle();
  EXPECT_TRUE(nameField(*screen, 2).isFirstResponder());
  driver.pressReturn(nameField(*screen, 2));
  driver.settle();
  EXPECT_TRUE(nameField(*screen, 2).isFirstResponder()) << "the last row keeps the focus";
}

// A fully empty name brings up the mandatory-field notice and no confirmation prompt, and nothing
// is stored. Advancing 3 seconds lets that notice close. A name of two spaces passes the check and
// the confirmation appears, so the check tests for emptiness without trimming.
TEST_F(LegacyTargetScreen, AnEmptyNameIsRefusedWhileBlanksCountAsAName) {
  auto screen = open(record(2));
  typeNames(*screen, {"WEEDS", ""});
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle();
  EXPECT_NE(driver.findByText(platform::ui::localizedText("PleaseFILLEachFIELDMandatory")), nullptr);
  EXPECT_EQ(driver.findByText(platform::ui::localizedText("copyToAllPlotOrTreatmentEstablishTheAssessTable")),
            nullptr);
  driver.advance(3);
  driver.settle();
  EXPECT_EQ(storedAssessments(), 0u);

  typeNames(*screen, {"WEEDS", "  "});
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle();
  EXPECT_NE(driver.findByText(platform::ui::localizedText("copyToAllPlotOrTreatmentEstablishTheAssessTable")),
            nullptr);
}

// Two targets, with the record's default of 2 treatments and 3 replications. Plots are made
// treatment by treatment: the code is replication × 100 + treatment, and plotNo is the treatment.
// For example, treatment 2, replication 3 gives code "302" with plot number "2".
TEST_F(LegacyTargetScreen, BuildStoresNamesAndPlotsTreatmentByTreatmentAndOpensThePlotTable) {
  auto screen = open(record(2));
  typeNames(*screen, {"WEEDS", "PESTS"});
  confirmAndBuild();
  auto* table = plotTable();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->fromCreatingMode);
  ASSERT_NE(table->assessment, nullptr);
  const Assessment& built = *table->assessment;
  // "AB7" and "G1" come from the record: newAssessmentRecord supplies the title, and the fixture's
  // record supplies the GPS code.
  EXPECT_EQ(built.assessmentID(), "AB7");
  EXPECT_EQ(built.numberOfTarget(), "2");
  EXPECT_EQ(built.gpsCode(), "G1");
  std::vector<std::string> names;
  for (const auto& target : targetNamesInOrder(built)) names.push_back(target->targetName().value_or(""));
  EXPECT_EQ(names, (std::vector<std::string>{"WEEDS", "PESTS"}));

  std::vector<std::string> codes, plotNumbers;
  for (const auto& plot : plotsInCreationOrder(built)) {
    codes.push_back(plot->treatmentNumber().value_or(""));
    plotNumbers.push_back(plot->plotNo().value_or(""));
    EXPECT_EQ(samplesInOrder(*plot).size(), 4u) << "two targets of two subsamples";
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"101", "201", "301", "102", "202", "302"}));
  EXPECT_EQ(plotNumbers, (std::vector<std::string>{"1", "1", "1", "2", "2", "2"}));
  EXPECT_EQ(storedAssessments(), 1u);
}

// A repetition count of "0" makes the build fail. The assessmentNotBuilt message shows and the
// screen stays on top with no assessment and nothing stored. The typed names survive, so the user
// can try again.
TEST_F(LegacyTargetScreen, IncompleteCountsStoreNothingAndKeepTheNamesForAnotherTry) {
  auto data = record(1);
  data.Repetition = "0";
  auto screen = open(data);
  typeNames(*screen, {"WEEDS"});
  confirmAndBuild();
  EXPECT_NE(driver.findByText(platform::ui::localizedText("assessmentNotBuilt")), nullptr);
  EXPECT_EQ(navigation->viewControllers().back(), screen);
  EXPECT_EQ(screen->assessment, nullptr);
  EXPECT_EQ(storedAssessments(), 0u);
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"WEEDS"}));
}

// Overwrites the source's stored target archive, then opens with the source and prefill set and
// change mode off.
TEST_F(LegacyTargetScreen, ADamagedArchiveOfTheSourceAssessmentDoesNotStopTheBuild) {
  StoredAssessmentPlan plan;
  auto source = storeAssessment(delegate, plan);
  source->setTargetArrayData(Data{0x00, 0x01, 0x02});
  EXPECT_TRUE(delegate.saveContext());
  auto screen = open(record(1), "Main", source, false, true);
  // The name shown comes from the source even though its archive was overwritten.
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"EC ABUTH"})) << "names taken from the source";
  confirmAndBuild();
  auto* table = plotTable();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->assessment, nullptr);
  // One target times the record's two subsamples gives 2 samples in the first plot.
  EXPECT_EQ(samplesInOrder(*plotsInCreationOrder(*table->assessment)[0]).size(), 2u)
      << "the carried subsample count";
}

// The two stored targets get indices "10" and "9". Ordered as numbers, "9" comes first, so the PE
// target shows in row 0 ahead of EC. A name joins the first word of each definition string: "PE
// Phytotoxicity Estimation" with "N-A = Not Applicable" gives "PE N-A". The third row has no
// stored name, so it becomes the selected row.
TEST_F(LegacyTargetScreen, ChangeModeShowsTheStoredNamesInIndexOrderAndRebuildsWithTheValuesCarried) {
  StoredAssessmentPlan plan;
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
                  targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 2, 1)};
  // Stored sample values of plot "101", keyed by treatment code and sample index; the rebuilt
  // first plot must show them as listed at the end of the test.
  plan.values[{"101", 0}] = "11";
  plan.values[{"101", 1}] = "21";
  plan.values[{"101", 2}] = "12";
  auto old = storeAssessment(delegate, plan);
  for (const auto& target : old->assToTargetName()) {
    // Stored out of order, and "10" after "9" as numbers.
    target->setTargetIndex(target->targetIndex() == "0" ? "10" : "9");
  }
  EXPECT_TRUE(delegate.saveContext());

  // Three targets, 3 treatments and 2 replications give 6 plots. The empty typed names leave rows
  // 0 and 1 as loaded, and only row 2 gets "NEW".
  auto data = record(3, 3, 2);
  data.trialNumber = "T1";
  data.assessmentOrder = "1";
  auto screen = open(data, "Main", old, true);
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"PE N-A", "EC ABUTH", ""}));
  EXPECT_EQ(screen->selectIndex, 2) << "the first row without a stored name";
  EXPECT_TRUE(highlighted(nameField(*screen, 2)));

  typeNames(*screen, {"", "", "NEW"});
  confirmAndBuild();
  auto* table = plotTable();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->assessment, nullptr);
  // The rebuild is a new object. Its sample positions that had no stored value read as empty
  // strings rather than absent ("?" would show absence). A single stored assessment afterwards
  // means the old one was removed.
  EXPECT_NE(table->assessment, old);
  const auto plots = plotsInCreationOrder(*table->assessment);
  ASSERT_EQ(plots.size(), 6u);
  std::vector<std::string> values;
  for (const auto& sample : samplesInOrder(*plots[0])) values.push_back(sample->sampleValue().value_or("?"));
  EXPECT_EQ(values, (std::vector<std::string>{"11", "21", "", "12", "", ""}));
  EXPECT_EQ(storedAssessments(), 1u) << "the old tree is gone";
}

// Each move taps a row, speaks a command and expects the new selected row and the row left behind
// (deSelectIndex). "previous" from row 0 goes to row 3 and "next" from row 3 goes to row 0, so
// both wrap round the four rows; both commands return true.
TEST_F(LegacyTargetScreen, SpokenPreviousAndNextWrapRoundTheRows) {
  struct Move {
    const char* command;
    int from;
    int selected;
    int unhighlighted;
  };
  const Move moves[] = {{"previous", 0, 3, 0}, {"next", 3, 0, 3}, {"next", 1, 2, 1}, {"previous", 2, 1, 2}};
  auto screen = open(record(4));
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  for (const auto& move : moves) {
    SCOPED_TRACE(std::string(move.command) + " from " + std::to_string(move.from));
    ASSERT_TRUE(driver.tap(nameField(*screen, move.from)));
    EXPECT_TRUE(screen->speechRecognized(speechWord(*keys, move.command), ""));
    EXPECT_EQ(screen->selectIndex, move.selected);
    EXPECT_EQ(screen->deSelectIndex, move.unhighlighted);
    EXPECT_TRUE(highlighted(nameField(*screen, move.selected)));
    EXPECT_FALSE(highlighted(nameField(*screen, move.unhighlighted)));
    // Lets any timed work started by the command finish before the next tap.
    driver.advance(2);
    driver.settle();
  }
}

// Dictated text goes into the selected field and into targetName as spoken, "Weeds", with no
// upper-casing as typing gets, and the call returns false. "delete" removes the last character of
// the field and also returns false. "clear" empties the field and returns true. Neither command
// changes targetName, which keeps "Weeds".
TEST_F(LegacyTargetScreen, DictationFillsTheSelectedRowWhileClearAndDeleteOnlyEditItsField) {
  auto screen = open(record(2));
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  ASSERT_TRUE(driver.tap(nameField(*screen, 1)));
  EXPECT_FALSE(screen->speechRecognized("", "Weeds"));
  EXPECT_EQ(nameField(*screen, 1).text(), "Weeds");
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"", "Weeds"}));

  EXPECT_FALSE(screen->speechRecognized(speechWord(*keys, "delete"), ""));
  EXPECT_EQ(nameField(*screen, 1).text(), "Weed");
  EXPECT_TRUE(screen->speechRecognized(speechWord(*keys, "clear"), ""));
  EXPECT_EQ(nameField(*screen, 1).text(), "");
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"", "Weeds"})) << "the stored name stays";
  driver.advance(2);
  driver.settle();
}

}  // namespace
}  // namespace ftq::testing
