/*
 * Drives the plot table screen end to end in a fresh container. Each test stores an assessment
 * through the fixture's delegate, pushes the table from a storyboard over the home screen, and
 * then taps, speaks or calls the table's methods while the test driver settles the interface. The
 * layout the table draws is kept in the user defaults under the assessment's key title and is read
 * back through PlotLayoutStore, while plots, samples, the lock, the date and the position live in
 * the managed object context. Tests therefore check the screen, the defaults and the context side
 * by side. useDevice decides the location answer and mail account each test sees, and spoken
 * commands are handed straight to speechRecognized.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomDateTreatmentVC.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/kit/CustomEmailAlert.h"
#include "FTQ/kit/CustomEmailUnlockAlert.h"
#include "FTQ/kit/CustomGPSConfirmAlertVC.h"
#include "FTQ/kit/CustomTreatmentVC.h"
#include "FTQ/kit/CustomWarningTreatmentVC.h"
#include "FTQ/kit/CustomYesNoAlertVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/plots/DataQualityCheckVC.h"
#include "FTQ/plots/HexColor.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/shell/HomeVC.h"
#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/permission_answers.h"
#include "platform/foundation/user_defaults.h"
#include "platform/location/location_manager.h"
#include "platform/mail/mail_compose_view_controller.h"
#include "platform/mail/mail_folders.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"
#include "support/plot_grid.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {
namespace {

using platform::PropertyList;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::UserInterfaceIdiom;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Rows = std::vector<std::string>;

// A device at Sydney with the given location answer, with or without a mail account.
void useDevice(const std::string& authorization, bool mail) {
  auto profile = platform::DeviceProfile::current();
  profile.locationAuthorization = authorization;
  profile.latitude = -33.8688;
  profile.longitude = 151.2093;
  // The mail account is set only when mail is asked for; without one, locking shows the mail error
  // instead of a composer.
  if (mail) profile.mailAccount = platform::MailAccount{"field.tester@example.org"};
  platform::DeviceProfile::setForTesting(profile);
  platform::location::resetForTesting();
}

// The plot table of stored assessments, pushed over the home screen in the navigation controller as the
// library and the wizard open it, on the virtual clock. The fixture reads the grid as a person sees it:
// row by row from the top, each cell "code/label" from the left, "--" for an empty cell.
class PlotTable : public ::testing::Test {
 protected:
  // Before this body runs, members are built in declaration order: the fresh container, then the
  // delegate, then the driver. The shared application is then cleared, and the shared delegate is
  // pointed at this fixture's own.
  PlotTable() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(&delegate);
    defaults().set("BatterLogin", true);
  }

  // The destructor body runs before the members are destroyed, so the shared delegate pointer is
  // cleared while the delegate still exists.
  ~PlotTable() override {
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

  // Dated today unless the test picks another date: a plot tap then opens value entry at once.
  std::shared_ptr<Assessment> store(StoredAssessmentPlan plan = {}) {
    // The date is replaced with now only while it still equals a default plan's date, so a test
    // that sets its own date keeps it.
    if (plan.date == StoredAssessmentPlan{}.date) plan.date = platform::Date::now();
    return storeAssessment(delegate, plan);
  }

  std::shared_ptr<TreatmentTableVC> open(const std::shared_ptr<Assessment>& assessment,
                                         UserInterfaceIdiom idiom = UserInterfaceIdiom::phone,
                                         bool fromCreatingMode = false) {
    // Opens the table straight over the home screen, with no screens between them.
    return openOver(assessment, {}, idiom, fromCreatingMode);
  }

  // The plot table on top of the home screen and the screens named between them (storyboard identifiers).
  std::shared_ptr<TreatmentTableVC> openOver(const std::shared_ptr<Assessment>& assessment,
                                             const std::vector<std::string>& screensBetween,
                                             UserInterfaceIdiom idiom = UserInterfaceIdiom::phone,
                                             bool fromCreatingMode = false) {
    platform::ui::Application::shared().setUserInterfaceIdiom(idiom);
    // The pad idiom loads the "iPad" storyboard, and every other idiom loads "Main".
    auto storyboard = platform::ui::Storyboard::load(idiom == UserInterfaceIdiom::pad ? "iPad" : "Main");
    auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateViewController("ZediNavigationVC"));
    // The stack always starts at the home screen, so back from the table, or from the wizard, has
    // somewhere to land.
    std::vector<std::shared_ptr<platform::ui::ViewController>> stack{
        storyboard->instantiateViewController("HomeVC")};
    for (const auto& identifier : screensBetween)
      stack.push_back(storyboard->instantiateViewController(identifier));
    table =
        std::static_pointer_cast<TreatmentTableVC>(storyboard->instantiateViewController("TreatmentTableVC"));
    // The assessment and the creating-mode flag are set before the driver shows the navigation, so
    // both are in place when the table first appears.
    table->assessment = assessment;
    table->fromCreatingMode = fromCreatingMode;
    stack.push_back(table);
    navigation->setViewControllers(stack, false);
    driver.show(navigation);
    driver.settle();
    return table;
  }

  std::vector<Button*> cells() const { return plotCells(*table); }
  static std::string labelOf(const Button& cell) { return plotLabelOf(cell); }
  Rows grid() const { return plotGrid(*table); }

  Button& cell(const std::string& code) const { return plotCell(*table, code); }

  // The cell in `row` (0 at the top) and `column` (0 at the left).
  Button& cellAt(int row, int column) const {
    // treatmentTotalCount serves as the column count, and a cell is found by its tag. In a
    // 3-column grid, row 1, column 2 gives tag 3. A tag that no cell carries, such as one past the
    // grid's edge, throws.
    const int index = plotCellIndex(row, column, table->treatmentTotalCount);
    for (auto* candidate : cells()) {
      if (candidate->tag() == index) return *candidate;
    }
    throw std::invalid_argument("no cell at " + std::to_string(row) + ", " + std::to_string(column));
  }

  void tap(Button& target) {
    // An ASSERT inside a helper returns only from the helper, so the calling test runs on after a
    // failed tap.
    ASSERT_TRUE(driver.tap(target));
    driver.settle();
  }

  // Through the settings button and the options popup, as the user chooses.
  void choose(const std::string& optionButton) {
    ASSERT_TRUE(driver.tap("settingsButton"));
    driver.settle();
    // When a plot has values, the settings button first shows the edit warning, as in
    // TheSettingsWarnOncePerVisitOnceAPlotWasEdited. choose then fails here, so tests that move
    // cells in assessments with values call didClickTreatMentOption directly.
    ASSERT_NE(driver.visibleAs<CustomTreatmentVC>(), nullptr);
    ASSERT_TRUE(driver.tap(optionButton));
    driver.settle();
  }

  // Each list is optional, so a test can tell an absent entry in the defaults from an empty one.
  struct StoredLists {
    std::optional<std::int64_t> columns;
    std::optional<std::int64_t> rows;
    std::optional<std::vector<std::string>> treatments;
    std::optional<PropertyList::Array> labels;
  };
  static StoredLists stored(const Assessment& assessment) {
    // The lists are read under assessmentKeyTitle, the same key that TreatmentTableVC seeds and
    // rewrites.
    PlotLayoutStore layout(assessmentKeyTitle(assessment));
    return {layout.columns(), layout.rows(), layout.treatmentNumbers(), layout.plotNumbers()};
  }

  // An assessment that already holds a position, open in the table of a device that gives its location.
  static constexpr const char* kStoredPosition = "48.1 , 11.5";
  std::shared_ptr<Assessment> openWithStoredPosition(bool locked) {
    // The device answers whenInUse and has a mail account, so locking can offer the mail and a
    // location request could be asked.
    useDevice("whenInUse", true);
    StoredAssessmentPlan plan;
    plan.gpsCode = kStoredPosition;
    plan.locked = locked;
    auto assessment = store(plan);
    open(assessment);
    return assessment;
  }

  // A command word as the voice controller hands it to the table, and the text of a dictated number.
  bool say(const std::string& command) {
    // If the command words cannot be loaded, the test records a non-fatal failure and gets false,
    // so it carries on and reports its other expectations.
    const auto keys = loadSpeechKeys();
    if (!keys) {
      ADD_FAILURE() << "the command words could not be loaded";
      return false;
    }
    // A command goes in as a word with no dictated text, and dictate does the reverse.
    return hear(speechWord(*keys, command), "");
  }
  bool dictate(const std::string& text) { return hear("", text); }

  // Plots are searched by code, and the first match is returned; nullptr means no plot of this
  // assessment has that code.
  std::shared_ptr<Treatment> plotOf(const Assessment& assessment, const std::string& code) {
    for (const auto& plot : assessment.assToTreatment()) {
      if (plot->treatmentNumber() == code) return plot;
    }
    return nullptr;
  }

  FreshContainer container;
  AppDelegate delegate;
  platform::ui::TestDriver driver;
  std::shared_ptr<TreatmentTableVC> table;

 private:
  // The value speechRecognized returned is kept from before the settle. Tests expect false where
  // the table only shows a question or finds no plot, and true for "back".
  bool hear(const std::string& word, const std::string& text) {
    const bool kept = table->speechRecognized(word, text);
    driver.settle();
    return kept;
  }
};

// ----- Layout store -----

TEST(PlotCellLook, FollowsTheCodeTheEditAndThePick) {
  // Sky blue is the colour of a picked cell, the same one
  // EditedPlotsAreYellowEmptyCellsGreyAndEveryRebuildResetsTheZoom spells out as 135, 206 and 235
  // out of 255.
  const Color sky = colorFromHexString("#87CEEB");
  struct Case {
    const char* name;
    std::string code;
    bool edited, picked;
    Color background, text;
    bool showsPlot;
  };
  // A pick overrides only the background, so an edited plot's black text stays. The code "-1"
  // always draws grey with clear text and no plot, whatever the edit flag says.
  const Case cases[] = {
      {"a plot", "101", false, false, Color::clear(), Color::white(), true},
      {"an edited plot", "101", true, false, Color::yellow(), Color::black(), true},
      {"a picked plot", "101", false, true, sky, Color::white(), true},
      {"a picked edited plot keeps black texts", "101", true, true, sky, Color::black(), true},
      {"an empty cell", "-1", false, false, Color::gray(), Color::clear(), false},
      {"an empty cell is never edited", "-1", true, false, Color::gray(), Color::clear(), false},
      {"a picked empty cell", "-1", false, true, sky, Color::clear(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto look = plotCellLook(c.code, c.edited, c.picked);
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.showsPlot, c.showsPlot);
  }
}

TEST_F(PlotTable, FirstOpeningSeedsTheLayoutAndDrawsTheFieldMap) {
  auto assessment = store();
  open(assessment);
  // Replication 2 on the top row, treatment 1 at the left, each cell labelled with its treatment.
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3", "101/1 102/2 103/3"));
  // The seeded lists start at the top-right cell, and the table's counts mirror them: three
  // columns of treatments and two rows of replications.
  auto layout = stored(*assessment);
  EXPECT_EQ(layout.columns, 3);
  EXPECT_EQ(layout.rows, 2);
  EXPECT_EQ(layout.treatments, (std::vector<std::string>{"203", "202", "201", "103", "102", "101"}));
  EXPECT_EQ(layout.labels, (PropertyList::Array{3, 2, 1, 3, 2, 1}));
  EXPECT_EQ(table->treatmentTotalCount, 3);
  EXPECT_EQ(table->repetetionTotalCount, 2);
  // The first of sortedTreatments is the plot in cell 0, the top-right cell.
  EXPECT_EQ(table->sortedTreatments.front()->treatmentNumber(), "203");
}

// A notice over the plot table (the store's, say) takes the touches: a plot touched behind it opens nothing
// and asks nothing, and once the notice is closed the same plot opens.
TEST_F(PlotTable, APlotTouchedBehindANoticeOpensNothingUntilTheNoticeIsClosed) {
  StoredAssessmentPlan plan;
  plan.date = platform::Date::fromReferenceDate(700'000'000);  // not today: a tap asks to confirm the date
  open(store(plan));
  showNoticeText(*table, "Changes found beside your saved data were not taken in.");
  driver.settle();
  auto* notice = driver.visibleViewController();
  ASSERT_NE(notice, table.get());
  platform::console::beginCapture();
  // The tap is not asserted, since the notice may take it.
  driver.tap(cell("101"));
  driver.settle();
  const auto lines = platform::console::endCapture();
  EXPECT_EQ(driver.visibleViewController(), notice) << "the notice stays on top";
  // A console line holding "Attempt to present" would mean the table tried to put a screen up
  // while the notice held the top. No line may hold it.
  for (const auto& line : lines) EXPECT_EQ(line.find("Attempt to present"), std::string::npos) << line;
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  ASSERT_EQ(driver.visibleViewController(), table.get());
  ASSERT_TRUE(driver.tap(cell("101")));
  driver.settle();
  // Once the notice is closed, the same tap reaches the table, and because the date is not today
  // it asks for the date.
  EXPECT_NE(driver.visibleAs<CustomDateTreatmentVC>(), nullptr) << "the date is asked now";
}

TEST_F(PlotTable, LaterOpeningsReadTheStoredListsAndRewriteOnlyTheCounts) {
  // A layout after moves: 101 and 103 have traded places, the labels 1 and 2 in replication 2 too.
  StoredAssessmentPlan plan;
  plan.layout = StoredLayout{3, 2, {"203", "202", "201", "101", "102", "103"}, {3, 1, 2, 1, 2, 3}};
  auto assessment = store(plan);
  const std::string title = assessmentKeyTitle(*assessment);
  // Only the count entries are removed, so the table must write them again from what it reads.
  defaults().remove(kSavedTreatmentCountPrefix + title);
  defaults().remove(kSavedTreatmentRepetitionPrefix + title);

  open(assessment);
  // Cells 0 to 2 of the top row run from the right: 203/3 at the right, 202/1, then 201/2 at the
  // left. The bottom row likewise reads 103/3 102/2 101/1 from the left.
  EXPECT_THAT(grid(), ElementsAre("201/2 202/1 203/3", "103/3 102/2 101/1"));
  auto layout = stored(*assessment);
  EXPECT_EQ(layout.treatments, plan.layout->treatmentArray);
  EXPECT_EQ(layout.labels, plan.layout->plotNoArray);
  // Both counts are back in the defaults even though they were removed before opening.
  EXPECT_EQ(layout.columns, 3);
  EXPECT_EQ(layout.rows, 2);
}

TEST_F(PlotTable, ALayoutSavedUnderTheBlankFreeKeyTitleIsStillDrawnAndMovesToTheExactOne) {
  // Earlier versions kept the layout of trial "T 1" under "T1_ASS1_14DAA".
  StoredAssessmentPlan plan;
  plan.trialNumber = "T 1";
  auto assessment = store(plan);
  const PropertyList::Array treatments{"203", "202", "201", "101", "102", "103"};
  const PropertyList::Array labels{3, 1, 2, 1, 2, 3};
  // The four lists sit under the key title without the blank, and nothing is stored under the
  // exact one.
  defaults().set("SavedTreatmentArray-T1_ASS1_14DAA", treatments);
  defaults().set("SavedTreatmentCount-T1_ASS1_14DAA", 3);
  defaults().set("SavedTreatmentRepetition-T1_ASS1_14DAA", 2);
  defaults().set("SavedPlotNoArray-T1_ASS1_14DAA", labels);

  open(assessment);
  EXPECT_THAT(grid(), ElementsAre("201/2 202/1 203/3", "103/3 102/2 101/1"));
  // The lists are now under the exact key title, with the same values, and the old entries are
  // gone.
  EXPECT_EQ(defaults().array("SavedTreatmentArray-T 1_ASS1_14DAA"), treatments);
  EXPECT_EQ(defaults().array("SavedPlotNoArray-T 1_ASS1_14DAA"), labels);
  EXPECT_FALSE(defaults().contains("SavedTreatmentArray-T1_ASS1_14DAA"));
  EXPECT_FALSE(defaults().contains("SavedPlotNoArray-T1_ASS1_14DAA"));
}

TEST_F(PlotTable, ABlankFreeKeyTitleThatAnotherStoredAssessmentOwnsIsNeverTaken) {
  // Trial "T1" has moved its plots; trial "T 1" is opened for the first time.
  StoredAssessmentPlan owner;
  owner.layout = StoredLayout{3, 2, {"203", "202", "201", "101", "102", "103"}, {3, 1, 2, 1, 2, 3}};
  auto ownerAssessment = store(owner);
  StoredAssessmentPlan blanks;
  blanks.trialNumber = "T 1";
  auto withBlanks = store(blanks);

  open(withBlanks);
  // The lists stored under "T1" belong to another assessment, so "T 1" is seeded afresh from its
  // own plots instead of taking them.
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3", "101/1 102/2 103/3")) << "seeded from its own plots";
  EXPECT_EQ(stored(*withBlanks).treatments,
            (std::vector<std::string>{"203", "202", "201", "103", "102", "101"}));

  // The owner's moved layout is still there after "T 1" was opened and seeded.
  open(ownerAssessment);
  EXPECT_THAT(grid(), ElementsAre("201/2 202/1 203/3", "103/3 102/2 101/1")) << "its own moves";
  EXPECT_EQ(stored(*ownerAssessment).treatments, owner.layout->treatmentArray);
  EXPECT_EQ(stored(*ownerAssessment).labels, owner.layout->plotNoArray);
}

TEST_F(PlotTable, TheTitleKeepsBothUnderscoresWithoutAnAssessmentCode) {
  for (const auto& [code, start] :
       {std::pair{"", "Plot table - T1__"}, std::pair{"X9", "Plot table - T1_X9_"}}) {
    StoredAssessmentPlan plan;
    // The plan's operatorCode lands between the two underscores, so an empty code leaves "T1__".
    plan.operatorCode = code;
    auto assessment = store(plan);
    open(assessment);
    const std::string title = table->uiAssessmentNameLabel.lock()->text();
    EXPECT_TRUE(title.starts_with(start)) << title;
    // "dd/MM/yy" always formats to 8 characters.
    EXPECT_EQ(title.size(), std::string(start).size() + 8) << title << ": the date as dd/MM/yy";
  }
}

TEST_F(PlotTable, ALayoutThatDoesNotFitThePlotsIsSeededAgain) {
  struct Case {
    const char* name;
    StoredLayout layout;
  };
  const Case cases[] = {
      {"shorter than columns × rows", {3, 2, {"203", "202", "201", "103"}, {3, 2, 1, 3}}},
      {"labels missing a cell", {3, 2, {"203", "202", "201", "103", "102", "101"}, {3, 2, 1}}},
      {"a plot of the assessment missing",
       {3, 2, {"203", "202", "201", "103", "102", "-1"}, {3, 2, 1, 3, 2, "-1"}}},
  };
  // Each case gets its own trial number, so its key title differs and no case reads the layout an
  // earlier case stored.
  int trial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoredAssessmentPlan plan;
    plan.trialNumber = "T" + std::to_string(++trial);
    plan.layout = c.layout;
    auto assessment = store(plan);
    open(assessment);
    // Every unfit layout is replaced by the seeded one: the same grid and the same stored
    // treatment list as at a first opening.
    EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3", "101/1 102/2 103/3"));
    EXPECT_EQ(stored(*assessment).treatments,
              (std::vector<std::string>{"203", "202", "201", "103", "102", "101"}));
  }
}

TEST_F(PlotTable, AnAssessmentWithoutItsNameOrCountsIsRefusedWithAWarning) {
  struct Case {
    const char* name;
    std::function<void(Assessment&)> damage;
  };
  const Case cases[] = {
      {"no trial number", [](Assessment& a) { a.setTrialNumber(std::nullopt); }},
      {"no DAA", [](Assessment& a) { a.setDaaNumber(std::nullopt); }},
      {"treatments not a number", [](Assessment& a) { a.setNumberOfTreatment("three"); }},
      {"no replications", [](Assessment& a) { a.setNumberOfRepetition(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto assessment = store();
    // The assessment is damaged after storing and before opening, so only the table's own checks
    // can refuse it.
    c.damage(*assessment);
    const auto before = defaults().dictionaryRepresentation();
    open(assessment);
    EXPECT_NE(driver.visibleAs<CustomYesOnlyAlertVC>(), nullptr);
    EXPECT_TRUE(cells().empty());
    // The whole defaults dictionary is compared, so a refused assessment writes no layout entry at
    // all.
    EXPECT_EQ(defaults().dictionaryRepresentation(), before);
    delegate.managedObjectContext().deleteObject(assessment);
  }
}

// ----- Grid -----

TEST_F(PlotTable, CellsAreSizedPerDeviceAndTheZoomOpensAtItsMaximum) {
  struct Case {
    UserInterfaceIdiom idiom;
    double cellSize;
    double step;
  };
  // The step between cells is 3 points less than the cell size, so neighbouring cells overlap.
  // Each content edge is the cells' steps plus 30, which on a phone gives 3 × 97 + 30 = 321 wide
  // and 2 × 97 + 30 = 224 high.
  for (const auto& c : {Case{UserInterfaceIdiom::phone, 100, 97}, Case{UserInterfaceIdiom::pad, 150, 147}}) {
    SCOPED_TRACE(c.cellSize);
    open(store(), c.idiom);
    EXPECT_EQ(cellAt(0, 0).frame(), Rect(0, 0, c.cellSize, c.cellSize));
    // Row 1, column 2 begins two steps to the right and one step down: on a phone that is x = 194,
    // y = 97.
    EXPECT_EQ(cellAt(1, 2).frame(), Rect(2 * c.step, c.step, c.cellSize, c.cellSize));
    const Rect content = table->myScrollContentView->frame();
    EXPECT_EQ(content, Rect(0, 0, 3 * c.step + 30, 2 * c.step + 30));
    auto scroller = table->uiTreatmentScrollView.lock();
    // The table opens at the maximum zoom of 0.6, and the content size is the view's size scaled
    // by that. A phone's 321-point width becomes 192.6.
    EXPECT_DOUBLE_EQ(scroller->zoomScale(), 0.6);
    EXPECT_DOUBLE_EQ(scroller->minimumZoomScale(), 0.3);
    EXPECT_DOUBLE_EQ(scroller->maximumZoomScale(), 0.6);
    EXPECT_EQ(scroller->zoomedView(), table->myScrollContentView.get());
    EXPECT_DOUBLE_EQ(scroller->contentSize().width, content.width() * 0.6);
    if (c.idiom == UserInterfaceIdiom::phone) {
      EXPECT_EQ(content, Rect(0, 0, 321, 224));
    }
  }
}

TEST_F(PlotTable, EditedPlotsAreYellowEmptyCellsGreyAndEveryRebuildResetsTheZoom) {
  StoredAssessmentPlan plan;
  // A value on sample 0 of plot 102 makes it an edited plot.
  plan.values[{"102", 0}] = "4";
  // Four columns with "-1" at indices 0 and 4 leave the rightmost column empty. cellAt(0, 3) maps
  // to index 0 × 4 + (4 − 1 − 3) = 0.
  plan.layout = StoredLayout{
      4, 2, {"-1", "203", "202", "201", "-1", "103", "102", "101"}, {"-1", 3, 2, 1, "-1", 3, 2, 1}};
  auto assessment = store(plan);
  open(assessment);
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3 --", "101/1 102/2 103/3 --"));
  Button& edited = cell("102");
  EXPECT_EQ(edited.backgroundColor(), Color::yellow());
  EXPECT_EQ(edited.currentTitleColor(), Color::black());
  EXPECT_EQ(cell("101").backgroundColor(), Color::clear());
  EXPECT_EQ(cell("101").currentTitleColor(), Color::white());
  EXPECT_EQ(cellAt(0, 3).backgroundColor(), Color::gray());
  EXPECT_TRUE(cellAt(0, 3).subviews().empty());
  // An edited plot makes the settings show their warning first.
  EXPECT_TRUE(table->showSettingWarningAlert);

  auto scroller = table->uiTreatmentScrollView.lock();
  // The zoom is lowered to 0.3, so the reset that follows shows up.
  scroller->setZoomScale(0.3);
  table->didClickTreatMentOption(TreatmentOption::moveTreatment);
  tap(cell("101"));
  // The tap in move mode rebuilds the grid, and the rebuild sets the zoom back to its maximum of
  // 0.6.
  EXPECT_DOUBLE_EQ(scroller->zoomScale(), 0.6);
  // The picked cell is sky blue until the move is done.
  EXPECT_EQ(cell("101").backgroundColor(), Color::rgba(135 / 255.0, 206 / 255.0, 235 / 255.0, 1));
}

// ----- Taps and segues -----

TEST_F(PlotTable, ATappedPlotOpensValueEntryWithTheTableItselfAsItsDelegates) {
  StoredAssessmentPlan plan;
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
                  targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
  auto assessment = store(plan);
  open(assessment);
  tap(cell("202"));
  auto* valueEntry = driver.visibleAs<TargetFillDataVC>();
  ASSERT_NE(valueEntry, nullptr);
  // The value entry holds the same plot object as the assessment, not a copy.
  EXPECT_EQ(valueEntry->selectedTreatment, plotOf(*assessment, "202"));
  EXPECT_EQ(valueEntry->selectedAssessment, assessment);
  EXPECT_EQ(valueEntry->plotNoArray, table->plotNoCacheArray);
  ASSERT_EQ(valueEntry->targetNames.size(), 2u);
  EXPECT_EQ(valueEntry->targetNames[0]->targetIndex(), "0");
  EXPECT_EQ(valueEntry->targetNames[1]->targetIndex(), "1");
  EXPECT_EQ(valueEntry->targetCount, 2);
  EXPECT_EQ(valueEntry->subSampleCount, 3);
  // The table is both of the value entry's delegates, and each is compared through a cast to its
  // own base class.
  EXPECT_EQ(valueEntry->delegate.lock().get(), static_cast<UpdateSequenceDelegate*>(table.get()));
  EXPECT_EQ(valueEntry->targetDataHaveUpdateDelegate.lock().get(),
            static_cast<TargetDataHaveUpdateDelegate*>(table.get()));

  // Back on the plot table the grid is drawn once more, with exactly one button per cell.
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), table.get());
  EXPECT_EQ(cells().size(), 6u);

  // The heat map gets the assessment and the plot last opened from the table.
  ASSERT_TRUE(driver.tap("heatMapButton"));
  driver.settle();
  auto* heatMap = driver.visibleAs<DataQualityCheckVC>();
  ASSERT_NE(heatMap, nullptr);
  EXPECT_EQ(heatMap->assessment, assessment);
  EXPECT_EQ(heatMap->selectedTreatment, plotOf(*assessment, "202"));
}

TEST_F(PlotTable, EmptyCellsAndCodesOfNoPlotOpenNothing) {
  StoredAssessmentPlan plan;
  plan.layout = StoredLayout{
      4, 2, {"-1", "203", "202", "201", "-1", "103", "102", "101"}, {"-1", 3, 2, 1, "-1", 3, 2, 1}};
  auto assessment = store(plan);
  open(assessment);
  tap(cell("101"));
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();
  // cellAt(0, 3) is an empty cell, and tapping it opens nothing.
  tap(cellAt(0, 3));
  EXPECT_EQ(driver.visibleViewController(), table.get());

  // A cell whose code no longer names a plot (renumbered since the grid was drawn) opens nothing, and
  // the plot tapped before is not opened in its place.
  plotOf(*assessment, "203")->setTreatmentNumber("299");
  // The button still carries the old code, 203, so the code no longer names any plot of the
  // assessment.
  tap(cell("203"));
  EXPECT_EQ(driver.visibleViewController(), table.get());
  // The table's selection is still 101, the last plot it opened.
  EXPECT_EQ(table->selectedTreatment, plotOf(*assessment, "101"));
}

// ----- Moves -----

TEST_F(PlotTable, ATreatmentMoveSwapsWholeCellsAndKeepsThePlotsLabels) {
  auto assessment = store();
  open(assessment);
  table->didClickTreatMentOption(TreatmentOption::moveTreatment);
  // The first pick starts the move and sets moveTreatmentSelected. The second pick finishes the
  // move and clears both the flag and the picks.
  tap(cell("101"));
  EXPECT_TRUE(table->moveTreatmentSelected);
  tap(cell("203"));
  EXPECT_FALSE(table->moveTreatmentSelected);
  EXPECT_TRUE(table->moveTreatmentSelectionArray.empty());
  // 101, from index 5 at the bottom left, and 203, from index 0 at the top right, trade cells
  // together with their labels. The top row, from the left, is now 201/1 202/2 101/1.
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 101/1", "203/3 102/2 103/3"));
  EXPECT_EQ(stored(*assessment).treatments,
            (std::vector<std::string>{"101", "202", "201", "103", "102", "203"}));
  EXPECT_EQ(stored(*assessment).labels, (PropertyList::Array{1, 2, 1, 3, 2, 3}));
  // The plot's own label in the context is still "1", since only its cell moved.
  EXPECT_EQ(plotOf(*assessment, "101")->plotNo(), "1");
  // No value entry opens during a move.
  EXPECT_EQ(driver.visibleViewController(), table.get());
  // Value entry marks the plot where it now stands.
  table->markPlot(*plotOf(*assessment, "101"));
  // markPlot finds the button by the plot's code, so it marks the cell where 101 now stands.
  EXPECT_EQ(table->selectedButton.lock().get(), &cell("101"));
  EXPECT_EQ(cell("101").currentTitleColor(), Color::black());
}

TEST_F(PlotTable, ATreatmentMoveTakesEmptyCellsAndTheSameCellTwice) {
  StoredAssessmentPlan plan;
  plan.layout = StoredLayout{
      4, 2, {"-1", "203", "202", "201", "-1", "103", "102", "101"}, {"-1", 3, 2, 1, "-1", 3, 2, 1}};
  auto assessment = store(plan);
  open(assessment);
  table->didClickTreatMentOption(TreatmentOption::moveTreatment);
  tap(cell("103"));
  // Picking the same cell twice ends the move and changes nothing.
  tap(cell("103"));
  EXPECT_FALSE(table->moveTreatmentSelected);
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3 --", "101/1 102/2 103/3 --"));

  table->didClickTreatMentOption(TreatmentOption::moveTreatment);
  tap(cell("103"));
  // cellAt(1, 3) is an empty cell of the added column. 103 moves into it, and "-1" takes 103's old
  // place.
  tap(cellAt(1, 3));
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3 --", "101/1 102/2 -- 103/3"));
}

TEST_F(PlotTable, APlotMoveSwapsLabelsWithinOneReplicationOnly) {
  StoredAssessmentPlan plan;
  plan.treatments = 2;
  // 2 treatments × 11 replications give codes up to 1102, so replications 10 and 11 have
  // four-digit codes.
  plan.replications = 11;
  auto assessment = store(plan);
  open(assessment);
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    bool swapped;
  };
  const Case cases[] = {
      {"one replication", "101", "102", true},
      {"replications 1 and 2", "101", "202", false},
      // Equal in length and first digit, yet replications 10 and 11.
      {"replications 10 and 11", "1001", "1102", false},
      {"within replication 10", "1001", "1002", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The labels are read before the move, so each case compares against what the cells showed
    // before the swap.
    const std::string firstLabel = labelOf(cell(c.first));
    const std::string secondLabel = labelOf(cell(c.second));
    table->didClickTreatMentOption(TreatmentOption::movePlot);
    tap(cell(c.first));
    tap(cell(c.second));
    EXPECT_FALSE(table->movePlotSelected);
    EXPECT_TRUE(table->movePlotSelectionArray.empty());
    EXPECT_EQ(labelOf(cell(c.first)), c.swapped ? secondLabel : firstLabel);
    EXPECT_EQ(labelOf(cell(c.second)), c.swapped ? firstLabel : secondLabel);
    // A swap also changes each plot's label in the context, not only on the cells.
    EXPECT_EQ(plotOf(*assessment, c.first)->plotNo(), c.swapped ? secondLabel : firstLabel);
    EXPECT_EQ(plotOf(*assessment, c.second)->plotNo(), c.swapped ? firstLabel : secondLabel);
  }
  // The plot codes stay where they were; only labels moved, and the store has them.
  EXPECT_EQ(stored(*assessment).labels->at(plotCellIndex(10, 0, 2)), PropertyList(2));
}

TEST_F(PlotTable, APlotMoveIgnoresEmptyCellsAndWaitsForATreatmentMoveFirst) {
  StoredAssessmentPlan plan;
  plan.layout = StoredLayout{
      4, 2, {"-1", "203", "202", "201", "-1", "103", "102", "101"}, {"-1", 3, 2, 1, "-1", 3, 2, 1}};
  auto assessment = store(plan);
  open(assessment);
  table->didClickTreatMentOption(TreatmentOption::movePlot);
  // An empty cell is never taken as a pick, so the plot move's pick list stays empty.
  tap(cellAt(0, 3));
  EXPECT_TRUE(table->movePlotSelectionArray.empty());

  // Both modes on: the first two taps move a treatment, the next two continue the plot move.
  table->didClickTreatMentOption(TreatmentOption::moveTreatment);
  tap(cell("101"));
  tap(cell("102"));
  // The treatment move traded the cells of 101 and 102 together with their labels.
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3 --", "102/2 101/1 103/3 --"));
  // The plot move is still on after the treatment move has finished.
  EXPECT_TRUE(table->movePlotSelected);
  tap(cell("101"));
  tap(cell("103"));
  // 101 now stands in the middle column, and 103 stays at the left. Their labels 1 and 3 trade,
  // which gives 101/3 and 103/1.
  EXPECT_THAT(grid(), ElementsAre("201/1 202/2 203/3 --", "102/2 101/3 103/1 --"));
}

TEST_F(PlotTable, RenumberingAPlotLeavesATwinAssessmentWithTheSameCodesAlone) {
  StoredAssessmentPlan twinSpec;
  // The twin gets another identifier and trial number but the same plot codes, 101 to 203.
  twinSpec.assessmentID = "twin";
  twinSpec.trialNumber = "T9";
  auto twin = store(twinSpec);
  auto assessment = store();
  open(assessment);
  table->didClickTreatMentOption(TreatmentOption::movePlot);
  tap(cell("101"));
  tap(cell("103"));
  EXPECT_EQ(plotOf(*assessment, "101")->plotNo(), "3");
  EXPECT_EQ(plotOf(*assessment, "103")->plotNo(), "1");
  // The twin's plots with the same codes keep their labels, so the move changed only the shown
  // assessment's plots.
  EXPECT_EQ(plotOf(*twin, "101")->plotNo(), "1");
  EXPECT_EQ(plotOf(*twin, "103")->plotNo(), "3");

  // Also in the store file, as a later process sees it.
  delegate.managedObjectContext().reset();
  // After the reset, this fetch reads the 101 plots of both assessments from the store file. Each
  // is reported as "label@trial".
  platform::store::FetchRequest request{Treatment::kEntityName};
  request.predicate = platform::store::Predicate::equals("treatmentNumber", std::string("101"));
  std::vector<std::string> labels;
  for (const auto& plot : delegate.managedObjectContext().fetch<Treatment>(request))
    labels.push_back(plot->plotNo().value_or("") + "@" + plot->treatmentToAss()->trialNumber().value_or(""));
  EXPECT_THAT(labels, ::testing::UnorderedElementsAre("3@T1", "1@T9"));
}

// ----- Added rows and columns -----

TEST_F(PlotTable, AddedColumnsAndRowsGrowTheGridOnTheRightAndOnTop) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int columns;
    int rows;
    std::vector<std::string> treatments;
    Rows grid;
  };
  // An added column puts "-1" at the first index of each row, which is the right edge. An added
  // row puts a row of "-1" at the front of the list, which is the top. A row added after a column
  // is four cells wide.
  const Case cases[] = {
      {"a column",
       {"addColumnButton"},
       4,
       2,
       {"-1", "203", "202", "201", "-1", "103", "102", "101"},
       {"201/1 202/2 203/3 --", "101/1 102/2 103/3 --"}},
      {"a row",
       {"addRowButton"},
       3,
       3,
       {"-1", "-1", "-1", "203", "202", "201", "103", "102", "101"},
       {"-- -- --", "201/1 202/2 203/3", "101/1 102/2 103/3"}},
      {"a column, then a row as wide",
       {"addColumnButton", "addRowButton"},
       4,
       3,
       {"-1", "-1", "-1", "-1", "-1", "203", "202", "201", "-1", "103", "102", "101"},
       {"-- -- -- --", "201/1 202/2 203/3 --", "101/1 102/2 103/3 --"}},
      {"two columns, the later the rightmost",
       {"addColumnButton", "addColumnButton"},
       5,
       2,
       {"-1", "-1", "203", "202", "201", "-1", "-1", "103", "102", "101"},
       {"201/1 202/2 203/3 -- --", "101/1 102/2 103/3 -- --"}},
  };
  // Each case gets its own trial number, so its key title differs from those of the cases before
  // it.
  int trial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoredAssessmentPlan plan;
    plan.trialNumber = "T" + std::to_string(++trial);
    auto assessment = store(plan);
    open(assessment);
    for (const auto& option : c.options) choose(option);
    EXPECT_THAT(grid(), ElementsAreArray(c.grid));
    auto layout = stored(*assessment);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.treatments, c.treatments);
    ASSERT_TRUE(layout.labels);
    EXPECT_EQ(layout.labels->size(), c.treatments.size());
    // Both add counters are back to 0 after each add.
    EXPECT_EQ(table->addColumnClicked, 0);
    EXPECT_EQ(table->addRowClicked, 0);
    // Reopened, the grid is the grown one.
    open(assessment);
    EXPECT_THAT(grid(), ElementsAreArray(c.grid));
  }
}

TEST_F(PlotTable, AnAddedColumnOrRowMakesOnePlaceholderPlotThatOnlyALaterSaveStores) {
  struct Case {
    const char* option;
    const char* treatmentIndex;
    std::size_t placeholdersInFront;  // references in front of the table's plots
  };
  // A column's placeholder has index "-1" and is not among the table's sorted plots. A row's
  // placeholder has an empty index and stands at the front of the sorted plots three times, once
  // for each cell of the new row.
  const Case cases[] = {{"addColumnButton", "-1", 0}, {"addRowButton", "", 3}};
  int trial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    StoredAssessmentPlan plan;
    plan.trialNumber = "T" + std::to_string(++trial);
    auto assessment = store(plan);
    open(assessment);
    choose(c.option);
    std::vector<std::shared_ptr<Treatment>> placeholders;
    for (const auto& plot : assessment->assToTreatment()) {
      if (plot->treatmentNumber() == "-1") placeholders.push_back(plot);
    }
    // Even though an added column gives two new cells, exactly one placeholder plot is made.
    ASSERT_EQ(placeholders.size(), 1u);
    const auto& placeholder = placeholders.front();
    EXPECT_EQ(placeholder->plotNo(), "-1");
    EXPECT_EQ(placeholder->treatmentIndex(), c.treatmentIndex);
    EXPECT_EQ(placeholder->photoNumber(), 0);
    EXPECT_EQ(placeholder->hadEdited(), false);
    EXPECT_EQ(placeholder->gps(), "");
    EXPECT_EQ(placeholder->memo(), "");
    EXPECT_TRUE(placeholder->treatmentToSample().empty());
    // The placeholder is only in the context until this case saves it.
    EXPECT_TRUE(delegate.managedObjectContext().hasChanges());
    ASSERT_EQ(table->sortedTreatments.size(), 6 + c.placeholdersInFront);
    for (std::size_t i = 0; i < table->sortedTreatments.size(); ++i) {
      SCOPED_TRACE(i);
      // The placeholder stands in the first placeholdersInFront positions and nowhere else.
      EXPECT_EQ(table->sortedTreatments[i] == placeholder, i < c.placeholdersInFront);
    }
    EXPECT_TRUE(delegate.saveContext());
  }
}

TEST_F(PlotTable, APlaceholderPlotOpenedFromTheHeatMapShowsNoValueItCannotStore) {
  auto assessment = store();
  open(assessment);
  choose("addRowButton");
  // The row's placeholder is at the front of sortedTreatments.
  auto placeholder = table->sortedTreatments.front();
  ASSERT_EQ(placeholder->treatmentNumber(), "-1");
  // Room on the heat map for a seventh plot: it draws plots by code, the placeholder last.
  assessment->setNumberOfRepetition("3");
  // The heat map button is found and tapped through the fixture's own tap, which asserts and
  // settles.
  tap(*driver.find<Button>("heatMapButton"));
  auto* heatMap = driver.visibleAs<DataQualityCheckVC>();
  ASSERT_NE(heatMap, nullptr);
  for (const auto& view : heatMap->myScrollContentView->subviews()) {
    auto* cell = dynamic_cast<Button*>(view.get());
    // The heat map cell titled "-1" is the placeholder plot.
    if (cell != nullptr && cell->currentTitle() == "-1") {
      tap(*cell);
      break;
    }
  }
  auto* valueEntry = driver.visibleAs<TargetFillDataVC>();
  ASSERT_NE(valueEntry, nullptr);
  ASSERT_EQ(valueEntry->selectedTreatment, placeholder);
  ASSERT_NE(valueEntry->selectedTargetButton.lock(), nullptr);
  // No key, whether a digit, the point, a fill or delete, puts a value into the placeholder's
  // first cell.
  for (const char* key : {"key5", "keyPoint", "keyFill100", "keyFillZero", "keyDelete"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(driver.tap(key));
    driver.settle();
    EXPECT_EQ(valueEntry->valueCell(0)->currentTitle(), "");
  }
  // The placeholder is never marked edited and gets no samples.
  EXPECT_NE(placeholder->hadEdited(), true);
  EXPECT_TRUE(placeholder->treatmentToSample().empty());
}

TEST_F(PlotTable, AddingARowOrColumnDropsPendingMovePicks) {
  for (const char* option : {"addColumnButton", "addRowButton"}) {
    SCOPED_TRACE(option);
    auto assessment = store();
    open(assessment);
    // With both move modes on and one pick made, an add must drop the pick and both modes.
    table->didClickTreatMentOption(TreatmentOption::moveTreatment);
    table->didClickTreatMentOption(TreatmentOption::movePlot);
    tap(cell("101"));
    choose(option);
    EXPECT_FALSE(table->moveTreatmentSelected);
    EXPECT_FALSE(table->movePlotSelected);
    EXPECT_TRUE(table->moveTreatmentSelectionArray.empty());
    EXPECT_TRUE(table->movePlotSelectionArray.empty());
    // The next tap opens the plot instead of swapping cells that have shifted.
    const auto before = stored(*assessment).treatments;
    tap(cell("102"));
    EXPECT_NE(driver.visibleAs<TargetFillDataVC>(), nullptr);
    // The tap opened the plot rather than swapping cells, so the stored treatment list is
    // unchanged.
    EXPECT_EQ(stored(*assessment).treatments, before);
    // The assessment is deleted, so the next option's case starts with only its own assessment in
    // the context.
    delegate.managedObjectContext().deleteObject(assessment);
  }
}

TEST_F(PlotTable, OptionsOutsideTheMenuAndCancelChangeNothing) {
  auto assessment = store();
  open(assessment);
  const auto before = stored(*assessment).treatments;
  // Options outside the menu are ignored, without any mode set and without the layout changing.
  for (int option : {4, -1, 7}) table->didClickTreatMentOption(option);
  choose("cancelButton");
  EXPECT_FALSE(table->movePlotSelected);
  EXPECT_FALSE(table->moveTreatmentSelected);
  EXPECT_EQ(stored(*assessment).treatments, before);
  // Cancel leaves the grid as drawn, still six cells.
  EXPECT_EQ(cells().size(), 6u);
}

TEST_F(PlotTable, TheSettingsWarnOncePerVisitOnceAPlotWasEdited) {
  StoredAssessmentPlan plan;
  plan.values[{"101", 0}] = "2";
  open(store(plan));
  ASSERT_TRUE(driver.tap("settingsButton"));
  driver.settle();
  // The first settings tap in this visit warns, because plot 101 has a value.
  EXPECT_NE(driver.visibleAs<CustomWarningTreatmentVC>(), nullptr);
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  EXPECT_NE(driver.visibleAs<CustomTreatmentVC>(), nullptr);
  ASSERT_TRUE(driver.tap("cancelButton"));
  driver.settle();
  ASSERT_TRUE(driver.tap("settingsButton"));
  driver.settle();
  // The second tap in the same visit goes straight to the options popup.
  EXPECT_NE(driver.visibleAs<CustomTreatmentVC>(), nullptr);
}

// ----- From value entry -----

TEST_F(PlotTable, ValueEntryHighlightsPlotsWhoseValuesAddUpToOneAndMarksWrittenOnes) {
  StoredAssessmentPlan plan;
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0)};
  auto assessment = store(plan);
  open(assessment);
  struct Case {
    const char* plot;
    std::vector<std::string> values;
    bool highlighted;
  };
  // The highlight follows the sum of the plot's values: 0.5 + 0.4 = 0.9 stays plain, while 1 with
  // an empty value, or 0.5 + 0.5, reaches one. A value that is not a number, as in "abc" with 0.9,
  // keeps the plot plain.
  const Case cases[] = {
      {"101", {"0.5", "0.4"}, false},
      {"102", {"1", ""}, true},
      {"103", {"0.5", "0.5"}, true},
      {"201", {"abc", "0.9"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plot);
    auto plot = plotOf(*assessment, c.plot);
    auto samples = samplesInOrder(*plot);
    // Only the first values.size() samples, in sample order, are set.
    for (std::size_t i = 0; i < c.values.size(); ++i) samples[i]->setSampleValue(c.values[i]);
    table->highlightEditedPlot(*plot);
    EXPECT_EQ(cell(c.plot).backgroundColor(), c.highlighted ? Color::yellow() : Color::clear());
    EXPECT_EQ(cell(c.plot).currentTitleColor(), c.highlighted ? Color::black() : Color::white());
  }
  // markPlot blackens the text and selects the button but leaves the background clear.
  table->markPlot(*plotOf(*assessment, "202"));
  EXPECT_EQ(cell("202").currentTitleColor(), Color::black());
  EXPECT_EQ(cell("202").backgroundColor(), Color::clear());
  EXPECT_EQ(table->selectedButton.lock().get(), &cell("202"));
}

// ----- Back -----

TEST_F(PlotTable, BackReturnsToTheLibraryOrFromTheWizardToHome) {
  struct Case {
    const char* name;
    std::vector<std::string> screensBetween;
    bool fromCreatingMode;
    std::vector<std::string> stackAfterBack;
  };
  // From the library, back pops only the table. From the wizard, with fromCreatingMode set, back
  // skips the wizard screens and lands on the home screen.
  const Case cases[] = {
      {"from the library", {"LoadAssessmentVC"}, false, {"HomeVC", "LoadAssessmentVC"}},
      {"from the wizard",
       {"NamingOfAssVC", "NumberOfAssementAttributeVC", "NamingOfTargetVCNew"},
       true,
       {"HomeVC"}},
  };
  auto assessment = store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openOver(assessment, c.screensBetween, UserInterfaceIdiom::phone, c.fromCreatingMode);
    // The stack is the home screen, the screens between and the table.
    ASSERT_EQ(driver.navigationStack().size(), c.screensBetween.size() + 2);
    ASSERT_TRUE(driver.tap("backButton"));
    driver.settle();
    std::vector<std::string> reached;
    for (auto* screen : driver.navigationStack()) reached.push_back(screen->storyboardIdentifier());
    EXPECT_EQ(reached, c.stackAfterBack);
  }
}

// ----- Lock, date confirmation and GPS -----

constexpr double kDay = 24 * 60 * 60;

// Midnight of the day `days` from today, local time.
platform::Date midnight(int days) {
  // Formatting to "dd/MM/yy" and parsing back drops the time of day, so the result is that day's
  // start.
  const platform::DateFormatter day("dd/MM/yy");
  return *day.date(day.string(platform::Date{platform::Date::now().secondsSince1970 + days * kDay}));
}

TEST_F(PlotTable, LockingSavesFirstThenOffersTheCSVMailThatLandsInTheOutbox) {
  useDevice("whenInUse", true);
  StoredAssessmentPlan plan;
  plan.date = midnight(-1);
  auto assessment = store(plan);
  open(assessment);
  auto lock = table->toggleSwitch.lock();
  lock->setOn(true, false);
  // sendActions stores the lock at once: the assessment is locked and the context has no pending
  // changes while the table is still on top.
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  // Stored before the notice comes, on a later turn.
  EXPECT_TRUE(assessment->assessmentLocked());
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  EXPECT_EQ(driver.visibleViewController(), table.get());
  driver.settle();
  auto* notice = driver.visibleAs<CustomEmailAlert>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->alertTitle, "Assessment lock");
  EXPECT_EQ(notice->alertContent, "The assessment is locked. Do you want to send it as CSV by e-mail?");
  // While the assessment is locked, the location, heat map and settings buttons take no touches.
  for (const auto* outlet : {&table->uiLocationBtn, &table->heatMapButton, &table->settingsButton})
    EXPECT_FALSE(outlet->lock()->isUserInteractionEnabled());

  // The notice's confirm button may carry either identifier, so both are tried.
  ASSERT_TRUE(driver.tap("yesButton") || driver.tap("okButton"));
  driver.settle();
  auto* composer = driver.visibleAs<platform::mail::MailComposeViewController>();
  ASSERT_NE(composer, nullptr);
  composer->setToRecipients({"office@example.org"});
  ASSERT_TRUE(driver.tap("mail.send"));
  driver.settle();
  const auto folders = platform::mail::MailFolders::ofCurrentContainer();
  const auto outbox = folders.list(platform::mail::MailFolder::outbox);
  ASSERT_EQ(outbox.size(), 1u);
  // Sending puts exactly one mail into the container's outbox, and it names a ".csv" file.
  EXPECT_THAT(*folders.read(platform::mail::MailFolder::outbox, outbox[0]), ::testing::HasSubstr(".csv"));
  EXPECT_EQ(driver.visibleViewController(), table.get());

  // Locked: a plot of yesterday's assessment opens without asking for the date.
  tap(cell("101"));
  EXPECT_NE(driver.visibleAs<TargetFillDataVC>(), nullptr);
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();

  lock->setOn(false, false);
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  // Unlocking is stored at once too, and the settings take touches again.
  EXPECT_FALSE(assessment->assessmentLocked());
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  driver.settle();
  auto* unlocked = driver.visibleAs<CustomEmailUnlockAlert>();
  ASSERT_NE(unlocked, nullptr);
  EXPECT_EQ(unlocked->alertContent, "The assessment is unlocked and can be edited again.");
  EXPECT_TRUE(table->settingsButton.lock()->isUserInteractionEnabled());
}

TEST_F(PlotTable, LockingOnADeviceWithoutMailShowsTheMailErrorInsteadOfAComposer) {
  useDevice("whenInUse", false);
  auto assessment = store();
  open(assessment);
  auto lock = table->toggleSwitch.lock();
  lock->setOn(true, false);
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  driver.settle();
  ASSERT_NE(driver.visibleAs<CustomEmailAlert>(), nullptr);
  ASSERT_TRUE(driver.tap("yesButton") || driver.tap("okButton"));
  driver.settle();

  // Without a mail account, no composer appears. The table's own error alert shows instead and is
  // kept in sendMailErrorAlert.
  EXPECT_EQ(driver.visibleAs<platform::mail::MailComposeViewController>(), nullptr);
  auto* error = driver.visibleAs<platform::ui::AlertController>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(table->sendMailErrorAlert.get(), error);
  EXPECT_EQ(error->title(), "Could Not Send E-mail");
  EXPECT_EQ(error->message(),
            "Your device could not send e-mail. Please check the e-mail configuration and try again.");
  driver.tapText("OK");
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), table.get());
  // The lock stays on, and nothing is put in the outbox.
  EXPECT_TRUE(assessment->assessmentLocked());
  EXPECT_TRUE(
      platform::mail::MailFolders::ofCurrentContainer().list(platform::mail::MailFolder::outbox).empty());
}

TEST_F(PlotTable, YesterdaysAssessmentAsksForTheDateAtEachTapUntilTodayIsPicked) {
  // Stored in the afternoon: confirming the shown day must store that day's start.
  const platform::Date yesterdayAfternoon{midnight(-1).secondsSince1970 + 15.5 * 60 * 60};
  StoredAssessmentPlan plan;
  plan.date = yesterdayAfternoon;
  auto assessment = store(plan);
  open(assessment);

  tap(cell("101"));
  auto* question = driver.visibleAs<CustomDateTreatmentVC>();
  ASSERT_NE(question, nullptr);
  // The question shows the stored day.
  EXPECT_EQ(question->dateContent, platform::DateFormatter("dd/MM/yy").string(midnight(-1)));
  ASSERT_TRUE(driver.tap("noButton"));
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), table.get());
  // "No" leaves the stored time of day, 15:30, untouched.
  EXPECT_EQ(assessment->date(), yesterdayAfternoon);

  tap(cell("101"));
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  // "Yes" stores the shown day's start, saves it, and opens the tapped plot.
  EXPECT_EQ(assessment->date(), midnight(-1));
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  ASSERT_NE(driver.visibleAs<TargetFillDataVC>(), nullptr);
  EXPECT_EQ(driver.visibleAs<TargetFillDataVC>()->selectedTreatment->treatmentNumber(), "101");
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();

  // Still not today: asked again, and today is picked in the date editor.
  tap(cell("102"));
  question = driver.visibleAs<CustomDateTreatmentVC>();
  ASSERT_NE(question, nullptr);
  // Picking today in the date editor stores today's start and opens the tapped plot.
  ASSERT_TRUE(driver.pickDate(*question->datePickerOutlet, midnight(0)));
  driver.settle();
  EXPECT_EQ(assessment->date(), midnight(0));
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  ASSERT_NE(driver.visibleAs<TargetFillDataVC>(), nullptr);
  EXPECT_EQ(driver.visibleAs<TargetFillDataVC>()->selectedTreatment->treatmentNumber(), "102");
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();
  // The date is now today, so 103 opens with no question.
  tap(cell("103"));
  EXPECT_NE(driver.visibleAs<TargetFillDataVC>(), nullptr);
}

TEST_F(PlotTable, RepeatedTapsOnTheDateQuestionsYesOrOnAPlotOpenOneValueEntry) {
  // This counts the value entries on the navigation stack, since a repeated tap could push more
  // than one.
  auto valueEntries = [&] {
    const auto stack = driver.navigationStack();
    return std::count_if(stack.begin(), stack.end(),
                         [](auto* screen) { return dynamic_cast<TargetFillDataVC*>(screen) != nullptr; });
  };
  for (const int taps : {2, 3}) {
    SCOPED_TRACE(std::to_string(taps) + " taps on Yes");
    StoredAssessmentPlan plan;
    plan.date = midnight(-1);
    open(store(plan));
    tap(cell("101"));
    ASSERT_NE(driver.visibleAs<CustomDateTreatmentVC>(), nullptr);
    // The taps are not asserted, since later ones may find no button once the first has been
    // taken.
    for (int i = 0; i < taps; ++i) driver.tap("yesButton");
    driver.settle();
    EXPECT_EQ(valueEntries(), 1);
    ASSERT_NE(driver.visibleAs<TargetFillDataVC>(), nullptr);
  }
  // A plot tapped again while its value entry is on its way.
  open(store());
  // Three taps on a plot before the driver settles still push one value entry.
  for (int i = 0; i < 3; ++i) driver.tap(cell("102"));
  driver.settle();
  EXPECT_EQ(valueEntries(), 1);
}

TEST_F(PlotTable, AnUndatedAssessmentAsksWithTodaysDate) {
  StoredAssessmentPlan plan;
  plan.date = std::nullopt;
  open(store(plan));
  tap(cell("101"));
  auto* question = driver.visibleAs<CustomDateTreatmentVC>();
  ASSERT_NE(question, nullptr);
  // With no stored date, the question shows today's date.
  EXPECT_EQ(question->dateContent, platform::DateFormatter("dd/MM/yy").string(platform::Date::now()));
}

TEST_F(PlotTable, LockAndDateChangeTheShownAssessmentNotItsTwinWithTheSameIdentifier) {
  useDevice("whenInUse", false);
  StoredAssessmentPlan plan;
  // Both assessments share the identifier "T1-1" and differ only in their dates.
  plan.assessmentID = "T1-1";
  plan.date = midnight(-3);
  auto twin = store(plan);
  plan.date = midnight(-1);
  auto shown = store(plan);
  open(shown);
  auto lock = table->toggleSwitch.lock();
  lock->setOn(true, false);
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  lock->setOn(false, false);
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  // Locking, unlocking, settling and locking again must change only the shown assessment each
  // time.
  driver.settle();
  lock->setOn(true, false);
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  EXPECT_TRUE(shown->assessmentLocked());
  EXPECT_FALSE(twin->assessmentLocked());
  table->saveAssessmentDate(midnight(0));
  EXPECT_EQ(shown->date(), midnight(0));
  EXPECT_EQ(twin->date(), midnight(-3));
}

TEST_F(PlotTable, GPSFollowsTheAuthorisationAndIsStoredAtOnce) {
  struct Case {
    std::string authorization;
    bool prompt;
    bool denialAlert;
    bool question;
  };
  // notDetermined brings up the system prompt, and denied or restricted bring the refusal alert.
  // whenInUse or always bring the question.
  const Case cases[] = {
      {"notDetermined", true, false, false}, {"denied", false, true, false},
      {"restricted", false, true, false},    {"whenInUse", false, false, true},
      {"always", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    useDevice(c.authorization, false);
    auto assessment = store();
    open(assessment);
    ASSERT_TRUE(driver.tap("locationButton"));
    driver.settle();
    EXPECT_EQ(platform::location::system_prompt::isShowing(), c.prompt);
    auto* denial = driver.visibleAs<platform::ui::AlertController>();
    EXPECT_EQ(denial != nullptr, c.denialAlert);
    if (denial) {
      EXPECT_EQ(denial->title(), "Location access is off");
    }
    auto* question = driver.visibleAs<CustomYesNoAlertVC>();
    EXPECT_EQ(question != nullptr, c.question);
    // The cases without the question end here.
    if (!question) continue;
    EXPECT_EQ(question->alertTitle, "Do you want to record the GPS position for this assessment?");
    // The question's content is the assessment's key title.
    EXPECT_EQ(question->alertContent, "T1_Ass 1_14DAA");
    ASSERT_TRUE(driver.tap("yesButton"));
    driver.advance(0.5);
    // Half a second after "yes", the position is stored as "latitude , longitude" and saved, and
    // the confirmation shows with the checked location image.
    EXPECT_EQ(assessment->gpsCode(), "-33.8688 , 151.2093");
    EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
    EXPECT_NE(driver.visibleAs<CustomGPSConfirmAlertVC>(), nullptr);
    EXPECT_EQ(table->uiLocationBtn.lock()->backgroundImage(platform::ui::kControlStateNormal),
              "location_check2");
    // After two more seconds the confirmation has closed itself.
    driver.advance(2);
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), table.get());
  }
}

TEST_F(PlotTable, AButtonStartedGPSQuestionIsAnsweredAfterAnUnansweredVoiceOne) {
  useDevice("whenInUse", false);
  auto assessment = store();
  open(assessment);
  // A voice question that was left without "yes" or "no".
  table->isLocationFromVoice = true;
  table->isLoctionClicked = false;
  ASSERT_TRUE(driver.tap("locationButton"));
  driver.settle();
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  // The button's question is answered and stores the position despite the stale voice flags.
  EXPECT_EQ(assessment->gpsCode(), "-33.8688 , 151.2093");
}

TEST_F(PlotTable, ASpokenYesWithoutTheGPSQuestionOnScreenRecordsNothing) {
  auto assessment = openWithStoredPosition(false);
  // With no question on screen, a spoken "yes" keeps the stored position.
  say("yes");
  EXPECT_EQ(assessment->gpsCode(), kStoredPosition);
  // Locked, with the offer to mail the assessment on screen.
  auto lock = table->toggleSwitch.lock();
  lock->setOn(true, false);
  lock->sendActions(platform::ui::ControlEvent::valueChanged);
  driver.settle();
  ASSERT_NE(driver.visibleAs<CustomEmailAlert>(), nullptr);
  // A "yes" spoken while the mail offer is on screen does not reach the position either.
  say("yes");
  EXPECT_EQ(assessment->gpsCode(), kStoredPosition);
}

TEST_F(PlotTable, ALockedAssessmentKeepsItsPositionWhateverIsSpoken) {
  // The location button is off while locked; the spoken command must not reach around it.
  auto assessment = openWithStoredPosition(true);
  // Even "location" spoken while locked brings up no question.
  say("location");
  EXPECT_EQ(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  say("yes");
  EXPECT_EQ(assessment->gpsCode(), kStoredPosition);
  EXPECT_EQ(driver.visibleViewController(), table.get());
}

TEST_F(PlotTable, ASpokenLocationRefusedByTheDeviceLeavesNoQuestionWaiting) {
  for (const char* refused : {"denied", "notDetermined"}) {
    SCOPED_TRACE(refused);
    useDevice(refused, false);
    auto assessment = store();
    open(assessment);
    // Refused or unasked access makes "location" return false, and no question is left waiting.
    EXPECT_FALSE(say("location"));
    EXPECT_EQ(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
    // A denial shows an alert that is closed here, while notDetermined shows the system prompt
    // instead.
    if (auto* denial = driver.visibleAs<platform::ui::AlertController>()) {
      denial->dismiss(false);
      driver.settle();
    }
    // Access granted since: the next spoken "location" asks.
    useDevice("whenInUse", false);
    say("location");
    EXPECT_NE(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  }
}

TEST_F(PlotTable, TheGPSAlertOnScreenFollowsTheLocationAnswerGivenInTheSettings) {
  using platform::location::AuthorizationStatus;
  enum class Shown { refusal, question, prompt };
  struct Case {
    const char* name;
    const char* atOpening;
    bool spoken;
    AuthorizationStatus settingsAnswer;
    Shown shown;
  };
  for (const Case& c : {
           Case{"refused, then allowed", "denied", false, AuthorizationStatus::authorizedWhenInUse, Shown::question},
           Case{"refused by voice, then allowed", "denied", true, AuthorizationStatus::authorizedAlways,
                Shown::question},
           Case{"refused, and again", "denied", false, AuthorizationStatus::denied, Shown::refusal},
           Case{"refused, then to be asked", "denied", false, AuthorizationStatus::notDetermined, Shown::prompt},
           Case{"asked, then withdrawn", "whenInUse", false, AuthorizationStatus::denied, Shown::refusal},
           Case{"asked by voice, then withdrawn", "whenInUse", true, AuthorizationStatus::denied, Shown::refusal},
           Case{"asked, and allowed again", "whenInUse", false, AuthorizationStatus::authorizedAlways,
                Shown::question},
       }) {
    SCOPED_TRACE(c.name);
    // The remembered location answer is forgotten, so every case starts with a fresh one.
    platform::permission_answers::forget("location");
    useDevice(c.atOpening, false);
    auto assessment = store();
    open(assessment);
    if (c.spoken) {
      say("location");
    } else {
      ASSERT_TRUE(driver.tap("locationButton"));
    }
    driver.settle();
    // The answer is changed while the app is inactive, as in the device settings. Becoming active
    // again must bring up the alert that fits the new answer.
    platform::ui::resignApplicationActive();
    platform::location::changeAuthorization(c.settingsAnswer);
    platform::ui::becomeApplicationActive();
    driver.settle();

    auto* refusal = driver.visibleAs<platform::ui::AlertController>();
    auto* question = driver.visibleAs<CustomYesNoAlertVC>();
    EXPECT_EQ(refusal != nullptr, c.shown == Shown::refusal);
    EXPECT_EQ(question != nullptr, c.shown == Shown::question);
    EXPECT_EQ(platform::location::system_prompt::isShowing(), c.shown == Shown::prompt);
    // Whatever is on screen is answered as it says; only a position that may be used is stored.
    if (question) {
      EXPECT_EQ(question->alertContent, "T1_Ass 1_14DAA");
      if (c.spoken) {
        say("yes");
      } else {
        ASSERT_TRUE(driver.tap("yesButton"));
      }
    } else if (refusal) {
      EXPECT_EQ(refusal->title(), "Location access is off");
      if (c.spoken) say("yes");
      ASSERT_TRUE(driver.tapText("OK"));
    }
    driver.advance(0.5);
    EXPECT_EQ(assessment->gpsCode(), c.shown == Shown::question ? "-33.8688 , 151.2093" : "");
    driver.advance(2);
    driver.settle();
    if (c.shown != Shown::prompt) {
      EXPECT_EQ(driver.visibleViewController(), table.get());
    }
    // Location and voice state are reset, so the next case starts from its own answer.
    platform::location::resetForTesting();
    resetVoiceCommands();
  }
}

TEST_F(PlotTable, SpokenCommandsRecordGPSOpenTheHeatMapAndPlotsAndLeave) {
  useDevice("whenInUse", false);
  auto assessment = store();
  open(assessment);
  // "location" asks; "no" closes the question unanswered; asked again, "yes" records and closes it.
  EXPECT_FALSE(say("location"));
  ASSERT_NE(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  EXPECT_FALSE(say("no"));
  EXPECT_EQ(driver.visibleViewController(), table.get());
  // "no" closes the question and leaves the position empty.
  EXPECT_EQ(assessment->gpsCode(), "");
  say("location");
  ASSERT_NE(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  say("yes");
  EXPECT_EQ(assessment->gpsCode(), "-33.8688 , 151.2093");
  EXPECT_EQ(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  // After two seconds the confirmation has closed itself.
  driver.advance(2);
  driver.settle();

  // "heat map" opens the heat map on this assessment.
  say("heatMap");
  auto* heatMap = driver.visibleAs<DataQualityCheckVC>();
  ASSERT_NE(heatMap, nullptr);
  EXPECT_EQ(heatMap->assessment, assessment);
  heatMap->clickBack(nullptr);
  driver.settle();

  // A spoken plot number opens that plot without the date question; other numbers open nothing.
  EXPECT_FALSE(dictate("999"));
  EXPECT_EQ(driver.visibleViewController(), table.get());
  dictate("202");
  auto* valueEntry = driver.visibleAs<TargetFillDataVC>();
  ASSERT_NE(valueEntry, nullptr);
  EXPECT_EQ(valueEntry->selectedTreatment->treatmentNumber(), "202");
  valueEntry->clickBackBtn(nullptr);
  driver.settle();

  // "back" returns true and leaves the table for the home screen.
  EXPECT_TRUE(say("back"));
  EXPECT_EQ(driver.visibleAs<HomeVC>(), driver.visibleViewController());
}

}  // namespace
}  // namespace ftq::testing
