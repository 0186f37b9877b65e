/*
 * Tests the value-entry rules on their own, then the value-entry screen as a person reaches it
 * from a stored assessment's plot table. The rule tests feed keys to ValueTyping and call the
 * separator, subsample-step, walk and layout functions directly, with no screen. The ValueEntry
 * fixture stores an assessment in a fresh container, shows its plot table, taps a plot and drives
 * the screen through named key buttons on the test driver. Results are read both from the screen
 * and straight from the store file through a second SQLite connection. The fixture sets the shared
 * application and delegate in its constructor and clears them, with the voice commands, device
 * profile and main bundle, in its destructor, so each test starts from the same shared state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/sqlite_reader.h"
#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomTargetInfoView.h"
#include "FTQ/kit/CustomYesNoAlertVC.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/plots/ValueEntryRules.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "support/fresh_container.h"
#include "support/plot_opening.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {
namespace {

using platform::ui::Button;
using platform::ui::Color;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Codes = std::vector<std::string>;

// ----- Rules without a screen -----

// Keys: a digit, "." the point key, "<" the delete key; "|" selects the cell again, holding what it shows.
TEST(ValueTyping, KeysKeepTheirLimits) {
  // Each case starts a typing from `start` with the comma flag, replays `keys` one character at a
  // time and expects `shown` as the final text.
  struct Case {
    const char* name;
    std::string start;  // what the selected cell shows
    std::string keys;
    bool comma;
    std::string shown;
  };
  // Worked case "a new selection replaces again": start "7", the first '8' replaces it and the
  // second extends it to "88"; '|' rebuilds the typing from "88" as a fresh selection, so '9'
  // replaces it and "9" is shown.
  const Case cases[] = {
      {"a digit after a lone zero is dropped", "", "05", false, "0"},
      {"a point after a lone zero extends it", "", "0.5", false, "0.5"},
      {"the sixth whole digit is refused", "", "123456", false, "12345"},
      {"the fourth decimal is refused", "", "1.1234", false, "1.123"},
      {"seven characters are refused", "", "12.3456", false, "12.345"},
      {"99 takes a point", "", "99.", false, "99."},
      {"100 takes no point", "", "100.", false, "100"},
      {"250 takes no point", "", "250.", false, "250"},
      {"a second point replaces the value", "12.5", ".", false, "."},
      {"a point on an empty cell", "", ".", false, "."},
      {"the first digit of a selection replaces", "7", "8", false, "8"},
      {"then digits extend", "7", "88", false, "88"},
      {"a new selection replaces again", "7", "88|9", false, "9"},
      {"the point extends the held value and the next digit replaces it", "12", ".5", false, "5"},
      {"after the first digit the point extends", "12", "3.5", false, "3.5"},
      {"delete empties the value", "12", "<", false, ""},
      {"delete leaves the selection fresh", "12", "3<4", false, "4"},
      {"a digit after delete on a fresh selection starts anew", "12", "<4", false, "4"},
      {"comma display: the point shows a comma", "", "12.34", true, "12,34"},
      {"comma display: a point after a lone zero extends it", "", "0.5", true, "0,5"},
      {"comma display: five characters in all", "", "12.345", true, "12,34"},
      {"comma display: a point on a comma value replaces it", "1,5", ".", true, ","},
      {"comma display: a value of 100 takes no comma", "100", ".", true, "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ValueTyping typing(c.start, c.comma);
    for (char key : c.keys) {
      if (key == '|') {
        // Rebuilding from the current text models a new tap on the cell: the typing holds what is
        // shown but is fresh again, so its next digit replaces rather than extends.
        typing = ValueTyping(typing.text(), c.comma);
      } else {
        typing.press(key);
      }
    }
    EXPECT_EQ(typing.text(), c.shown);
  }
}

// press returns the new text when the key is accepted and nullopt when it is refused; a refused
// key leaves the text unchanged.
TEST(ValueTyping, ARefusedKeyGivesNothingAndKeepsTheValue) {
  ValueTyping typing("12345", false);
  // A full value in a fresh selection is not refused: the first digit replaces "12345" and gives
  // "1".
  EXPECT_EQ(typing.press('1'), "1");
  ValueTyping full("", false);
  for (char digit : std::string("12345")) full.press(digit);
  // After five typed whole digits the sixth is refused, and so is a character that is none of the
  // keys.
  EXPECT_EQ(full.press('6'), std::nullopt);
  EXPECT_EQ(full.press('x'), std::nullopt);
  EXPECT_EQ(full.text(), "12345");
  ValueTyping hundred("100", false);
  // A value of 100 refuses the point, but delete is still accepted and leaves the empty text.
  EXPECT_EQ(hundred.press(ValueTyping::kPoint), std::nullopt);
  EXPECT_EQ(hundred.press(ValueTyping::kDelete), "");
  // A lone zero takes the digit as a key accepted, without a change.
  ValueTyping zero("", false);
  zero.press('0');
  EXPECT_EQ(zero.press('5'), "0");
  // The fill keys replace the value; a fresh selection stays fresh.
  ValueTyping filled("7", false);
  filled.fill("100");
  EXPECT_EQ(filled.text(), "100");
  EXPECT_EQ(filled.press('3'), "3");
  // Typing '3' made the selection no longer fresh; freshen makes it fresh again, so '4' gives "4"
  // rather than "34".
  filled.freshen();
  EXPECT_EQ(filled.press('4'), "4");
}

// storedValueText turns a comma into a point; shownValueText turns a point into a comma only when
// the comma flag is true.
TEST(ValueEntryRules, ShownAndStoredValuesDifferOnlyInTheSeparator) {
  EXPECT_EQ(storedValueText("12,34"), "12.34");
  EXPECT_EQ(shownValueText("12.5", true), "12,5");
  EXPECT_EQ(shownValueText("12.5", false), "12.5");
}

TEST(ValueEntryRules, SubsampleStepsWalkUnevenTargets) {
  // Targets of 3 and 2 subsamples: six samples, index 5 hidden.
  const std::vector<int> counts{3, 2};
  struct Step {
    int from;
    std::optional<int> next, previous;
  };
  // Samples are numbered target first: index = subsample × target count + target, so with counts
  // {3, 2} target 0 holds 0, 2, 4 and target 1 holds 1, 3 (5 would be its absent third). Next
  // walks one target's subsamples, then goes to the next target's first, and wraps from 3 back to
  // 0; previous has no step from 0.
  const Step steps[] = {
      {0, 2, std::nullopt}, {2, 4, 0}, {4, 1, 2}, {1, 3, 4}, {3, 0, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.from);
    EXPECT_EQ(nextSampleIndex(step.from, counts, 6), step.next);
    EXPECT_EQ(previousSampleIndex(step.from, counts, 6), step.previous);
  }
  // One subsample for the first target: "next" goes straight to the second target.
  EXPECT_EQ(nextSampleIndex(0, {1, 2}, 4), 1);
  // With no subsample counts there is nowhere to step.
  EXPECT_EQ(nextSampleIndex(0, {}, 4), std::nullopt);
}

TEST(ValueEntryRules, TheWalkIsASerpentineFromTheLayout) {
  struct WalkCase {
    const char* name;
    int columns, rows;
    Codes stored, walk;
  };
  // The stored list is read row by row, and the rows alternate direction counting up from the last
  // row, which keeps its stored order. Example 3 x 2: the top row 203, 202, 201 is reversed to
  // 201, 202, 203, and 103, 102, 101 stays. Cells holding "-1" are dropped after the reversal, a
  // short list fills only its rows, and zero columns give an empty walk.
  const WalkCase cases[] = {
      {"3 x 2", 3, 2, {"203", "202", "201", "103", "102", "101"}, {"201", "202", "203", "103", "102", "101"}},
      {"3 x 3",
       3,
       3,
       {"303", "302", "301", "203", "202", "201", "103", "102", "101"},
       {"303", "302", "301", "201", "202", "203", "103", "102", "101"}},
      {"after a move",
       3,
       2,
       {"203", "102", "201", "103", "202", "101"},
       {"201", "102", "203", "103", "202", "101"}},
      {"added column",
       4,
       2,
       {"-1", "203", "202", "201", "-1", "103", "102", "101"},
       {"201", "202", "203", "103", "102", "101"}},
      {"short list", 3, 2, {"203", "202"}, {"202", "203"}},
      {"no columns", 0, 2, {"203"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plotWalkingOrder(c.stored, c.columns, c.rows), c.walk);
  }
}

// ----- The screen -----

// Value entry opened from the plot table of a stored assessment, as a person opens it, on the virtual
// clock.
class ValueEntry : public ::testing::Test {
 protected:
  // The delegate is a fixture member made shared here; the destructor clears the shared pointer
  // before the members are destroyed, so no dangling shared delegate remains.
  ValueEntry() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(&delegate);
    platform::UserDefaults::standard().set("BatterLogin", true);
  }
  ~ValueEntry() override {
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
    platform::DeviceProfile::resetForTesting();
    platform::Bundle::main().resetForTesting();
  }

  // Targets of 3 and 2 subsamples give six samples per plot, index 5 hidden; the plan has no date,
  // which open sets.
  static StoredAssessmentPlan twoTargets() {
    StoredAssessmentPlan plan;
    plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 3, 0),
                    targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 2, 1)};
    return plan;
  }

  // Stores the plan, shows its plot table and taps the plot with `code`; it throws when no
  // value-entry screen results, so callers can take a reference. The stored assessment and the
  // table stay in fixture members for later checks.
  TargetFillDataVC& open(StoredAssessmentPlan plan, const std::string& code) {
    // Dated today, so that the plot table opens the plot without asking to confirm the date.
    plan.date = platform::Date::now();
    assessment = storeAssessment(delegate, plan);
    table = showPlotTable(driver, assessment);
    auto* screen = tapPlot(driver, *table, code);
    if (screen == nullptr) throw std::runtime_error("value entry did not open");
    return *screen;
  }

  // Fetched anew on each call, so it follows a value-entry screen that was left and opened again.
  TargetFillDataVC& screen() { return *driver.visibleAs<TargetFillDataVC>(); }

  // Settling after each tap lets the tap's effects run before the next key or check.
  void press(const std::string& identifier) {
    ASSERT_TRUE(driver.tap(identifier)) << identifier;
    driver.settle();
  }
  // "1".."9", "0", ".", "<" (delete), "C" (fill 0), "H" (100), ">" next sample, "p" previous sample.
  void type(const std::string& keys) {
    for (char key : keys) {
      switch (key) {
        case '.':
          press("keyPoint");
          break;
        case '<':
          press("keyDelete");
          break;
        case 'C':
          press("keyFillZero");
          break;
        case 'H':
          press("keyFill100");
          break;
        case '>':
          press("keyNextSample");
          break;
        case 'p':
          press("keyPreviousSample");
          break;
        // A digit key maps to "key" plus the digit, so '7' taps "key7".
        default:
          press(std::string("key") + key);
      }
    }
  }
  // Tapping a cell selects it fresh, so its next digit replaces the value.
  void tapCell(int index) {
    ASSERT_TRUE(driver.tap(*screen().valueCell(index)));
    driver.settle();
  }
  // The selected button's tag is the sample index of the selected cell.
  int selected() { return screen().selectedTargetButton.lock()->tag(); }
  std::string shown(int index) { return screen().valueCell(index)->currentTitle(); }

  // Straight from the file, through a second connection.
  std::vector<std::string> storedValues(const std::string& code) {
    SqliteReader reader(delegate.applicationDocumentsDirectory() / AppDelegate::kStoreFileName);
    // Ordering by the index cast to an integer keeps the list in sample order even where text
    // order would differ, such as "10" before "9"; the tests expect one entry per sample, "" for
    // no value.
    return reader.column(
        "SELECT s.ZSAMPLEVALUE FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
        "WHERE t.ZTREATMENTNUMBER = '" +
        code + "' ORDER BY CAST(s.ZSAMPLEINDEX AS INTEGER)");
  }
  // One row per plot with that number; the tests expect exactly one.
  std::vector<std::string> storedMemo(const std::string& code) {
    SqliteReader reader(delegate.applicationDocumentsDirectory() / AppDelegate::kStoreFileName);
    return reader.column("SELECT ZMEMO FROM ZTREATMENT WHERE ZTREATMENTNUMBER = '" + code + "'");
  }
  std::string heading() { return screen().uiTreatmentNumLabel.lock()->text(); }

  // Declared first, so the fresh container exists before the delegate is built and is torn down
  // after it.
  FreshContainer container;
  AppDelegate delegate;
  platform::ui::TestDriver driver;
  std::shared_ptr<Assessment> assessment;
  std::shared_ptr<TreatmentTableVC> table;
};

TEST_F(ValueEntry, TheGridHasACellPerTargetAndSubsampleAndHidesTheMissingOnes) {
  StoredAssessmentPlan plan;
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 3, 0),
                  targetDefinition("PE  Phyto", "N-A", 1, 1),
                  targetDefinition("EC  Efficacy Count", "CHEAL", 2, 2)};
  plan.values[{"101", 4}] = "7";
  auto& entry = open(plan, "101");
  auto cells = entry.valueCells();
  // Three targets with at most 3 subsamples make a 3 x 3 grid of 9 cells, one per sample index.
  ASSERT_EQ(cells.size(), 9u);
  for (auto* cell : cells) {
    SCOPED_TRACE(cell->tag());
    // With tag = subsample × 3 + target, target 1 (one subsample) loses tags 4 and 7, and target 2
    // (two subsamples) loses tag 8.
    const bool hidden = cell->tag() == 4 || cell->tag() == 7 || cell->tag() == 8;
    EXPECT_EQ(cell->isHidden(), hidden);
    EXPECT_EQ(cell->frame().width(), 100);
    // The column is tag / 3, so tag 7 stands in column 2 at x 200.
    EXPECT_EQ(cell->frame().x(), 100 * (cell->tag() / 3));
  }
  // Hidden cells carry their titles too.
  EXPECT_EQ(shown(4), "7");
  // Opening selects the first cell and marks it gray.
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(entry.valueCell(0)->backgroundColor(), Color::gray());
  EXPECT_EQ(heading(), "No. 101-1");
}

// An earlier change of targets stored the definition of the row it hid (5 subsamples) after the shown
// ones: the grid is sized by the shown targets only, and next-sample walks them.
TEST_F(ValueEntry, TheDefinitionOfAHiddenRowDoesNotSizeTheGrid) {
  StoredAssessmentPlan plan;
  plan.date = platform::Date::now();
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 1, 0),
                  targetDefinition("PE  Phyto", "N-A", 1, 1)};
  assessment = storeAssessment(delegate, plan);
  auto withHiddenRow = plan.targets;
  withHiddenRow.push_back(targetDefinition("EC  Efficacy Count", "CHEAL", 5, 2));
  // The stored definitions now list a third target the plan did not store; saveContext writes the
  // change before the table is shown.
  assessment->setTargetArrayData(archiveTargetDefinitions(withHiddenRow));
  EXPECT_TRUE(delegate.saveContext());
  table = showPlotTable(driver, assessment);
  auto* entry = tapPlot(driver, *table, "101");
  ASSERT_NE(entry, nullptr);
  // Two targets of one subsample each give two cells; the third definition's 5 subsamples would
  // have made fifteen.
  EXPECT_EQ(entry->valueCells().size(), 2u);
  EXPECT_EQ(selected(), 0);
  type(">");
  // Each shown target has one subsample, so next goes from target 0 straight to target 1.
  EXPECT_EQ(selected(), 1);
}

// Stored target definitions that cannot be read: value entry says so instead of showing an empty grid
// without a word.
TEST_F(ValueEntry, UnreadableTargetDefinitionsAreToldOf) {
  StoredAssessmentPlan plan = twoTargets();
  plan.date = platform::Date::now();
  assessment = storeAssessment(delegate, plan);
  // Data from which no definitions can be read, stored and saved before the table opens.
  assessment->setTargetArrayData(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
  EXPECT_TRUE(delegate.saveContext());
  table = showPlotTable(driver, assessment);
  tapPlot(driver, *table, "101");  // the warning stands over value entry
  EXPECT_NE(driver.findByText(platform::ui::localizedText("targetDefinitionsUnreadable")), nullptr);
  EXPECT_NE(dynamic_cast<TargetFillDataVC*>(driver.navigationStack().back()), nullptr)
      << "value entry is open under the warning";
}

TEST_F(ValueEntry, TheHeadersNumberTheColumnsNameTheRowsAndFollowTheGrid) {
  StoredAssessmentPlan plan;
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 3, 0),
                  targetDefinition("PE  Phyto", "N-A", 2, 1)};
  auto& entry = open(plan, "101");
  auto columns = entry.uiSubSampleCollectionViewHeader.lock();
  auto rows = entry.uiTargetNameCollectionViewHeader.lock();
  // The column header has one item per subsample of the widest target, the row header one per
  // target.
  ASSERT_EQ(columns->numberOfItems(0), 3);
  ASSERT_EQ(rows->numberOfItems(0), 2);
  for (int column = 0; column < 3; ++column) {
    auto* cell = dynamic_cast<SubSampleCollectionViewHeaderCell*>(columns->cellForItem({0, column}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "subSampleCollectionViewHeaderCell");
    EXPECT_EQ(cell->uiSubSampleIndexLabel.lock()->text(), std::to_string(column + 1));
    EXPECT_EQ(cell->frame().width(), 100);
    // With two targets, cell column × 2 is the first target's cell in that column, so the header
    // stands over its column.
    EXPECT_EQ(cell->frame().x(), entry.valueCell(column * 2)->frame().x());
  }
  auto* second = dynamic_cast<TargetNameCollectionViewHeaderCell*>(rows->cellForItem({0, 1}));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->uiLabelTargetName.lock()->text(), "PE TRZAW\nN-A");
  EXPECT_EQ(second->frame().height(), entry.valueCell(1)->frame().height());
  EXPECT_EQ(second->frame().y(), entry.valueCell(1)->frame().y());
  // The second row's info and overlay buttons ask for the second target.
  EXPECT_EQ(second->infoButton.lock()->tag(), 1);
  EXPECT_EQ(second->overLayButton.lock()->tag(), 1);
  // Tapping the overlay button leaves value entry for the target's details, dismissed again before
  // the scrolling checks.
  ASSERT_TRUE(driver.tap(*second->overLayButton.lock()));
  driver.settle();
  EXPECT_NE(driver.visibleViewController(), &entry) << "the target's details are shown";

  // Scrolling the grid moves each header along its own axis only.
  driver.visibleViewController()->dismiss(false);
  driver.settle();
  // Scrolling only across moves the column numbers and leaves the target names; the second offset
  // adds a downward scroll, which only the target names follow.
  entry.scrollViewObject.lock()->setContentOffset({200, 0}, false);
  EXPECT_EQ(columns->contentOffset().x, 200);
  EXPECT_EQ(rows->contentOffset().y, 0);
  entry.scrollViewObject.lock()->setContentOffset({200, 30}, false);
  EXPECT_EQ(columns->contentOffset().y, 0);
  EXPECT_EQ(rows->contentOffset().y, 30);
}

// The target-name header is framed round the rows there are, four at most (more scroll within it): no empty
// framed box stands below the last target.
TEST_F(ValueEntry, TheTargetNameHeaderIsFramedRoundItsRows) {
  for (const int targets : {1, 3, 6}) {
    SCOPED_TRACE(std::to_string(targets) + " targets");
    StoredAssessmentPlan plan;
    plan.targets.clear();
    for (int target = 0; target < targets; ++target)
      plan.targets.push_back(targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 2, target));
    auto& entry = open(plan, "101");
    auto header = entry.uiTargetNameCollectionViewHeader.lock();
    const double rowHeight = entry.valueCell(0)->frame().height();
    EXPECT_GT(header->layer().borderWidth, 0);
    // The header is as tall as min(targets, 4) rows: one target gives one row's height, six give
    // four, the rest scrolling inside.
    EXPECT_DOUBLE_EQ(header->frame().height(), rowHeight * std::min(targets, 4));
    auto* last = header->cellForItem({0, std::min(targets, 4) - 1});
    ASSERT_NE(last, nullptr);
    EXPECT_DOUBLE_EQ(last->frame().height(), rowHeight);
    // Leaving and opening again keeps the rows' height.
    press("backButton");
    // Reopening the same plot must rebuild the grid at the same row height.
    ASSERT_NE(tapPlot(driver, *table, "101"), nullptr);
    EXPECT_DOUBLE_EQ(screen().valueCell(0)->frame().height(), rowHeight);
    press("backButton");
  }
}

// Each step brings the selected cell into view without scrolling the grid off its content: a grid that fits
// stays put, and a wider one stops at its right edge with the headers beside it.
TEST_F(ValueEntry, TheSelectedCellIsBroughtIntoViewWithoutLeavingTheContent) {
  struct Case {
    const char* name;
    std::vector<int> subsamples;
  };
  const Case cases[] = {{"a grid that fits", {2, 2, 2}}, {"a grid wider than its view", {6, 2, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoredAssessmentPlan plan;
    const char* groups[] = {"EC  Efficacy Count", "PE  Phytotoxicity Estimation", "HM  Harvest Measurement"};
    plan.targets.clear();
    for (int target = 0; target < 3; ++target) {
      plan.targets.push_back(
          targetDefinition(groups[target], "ALOMY Alopecurus myosuroides Monocot", c.subsamples[target], target));
    }
    auto& entry = open(plan, "101");
    auto grid = entry.scrollViewObject.lock();
    auto columns = entry.uiSubSampleCollectionViewHeader.lock();
    auto rows = entry.uiTargetNameCollectionViewHeader.lock();
    // A grid fits when its content is no wider than its frame; then every step must keep the
    // offset at the origin.
    const bool fits = grid->contentSize().width <= grid->frame().width();
    // The total of visible samples is the number of next steps that brings the selection back to
    // 0, for example 6 + 2 + 2 = 10.
    const int walked = c.subsamples[0] + c.subsamples[1] + c.subsamples[2];
    for (int step = 0; step < walked; ++step) {
      SCOPED_TRACE(selected());
      const auto offset = grid->contentOffset();
      // offsetWithinContent limits an offset to the content, so an offset equal to its own limited
      // form has not scrolled past it.
      EXPECT_EQ(offset, grid->offsetWithinContent(offset)) << "scrolled past the content";
      if (fits) {
        EXPECT_EQ(offset, (platform::ui::Point{0, 0}));
      }
      const auto cell = screen().valueCell(selected())->frame();
      const auto shown = grid->viewport();
      EXPECT_TRUE(cell.minX() >= shown.minX() && cell.maxX() <= shown.maxX() && cell.minY() >= shown.minY() &&
                  cell.maxY() <= shown.maxY())
          << "the cell is out of view";
      // Both headers must move with the grid on their own axis at every step.
      EXPECT_EQ(columns->contentOffset().x, offset.x) << "the column numbers stand over their columns";
      EXPECT_EQ(rows->contentOffset().y, offset.y) << "the target names stand beside their rows";
      type(">");
    }
    EXPECT_EQ(selected(), 0) << "the walk came round";
  }
}

TEST(TargetDataCollectionViewLayout, PlacesItemsColumnByColumnInSampleOrder) {
  TargetDataCollectionViewLayout layout;
  // Without a row count no item can be placed.
  EXPECT_EQ(layout.itemFrame(3), std::nullopt) << "no rows yet";
  layout.numberOfTarget = 2;
  layout.cellWeight = 100;
  layout.cellHeight = 40;
  struct Case {
    int item;
    double x, y;
  };
  // Items fill a column before the next: item i is in column i / 2 and row i % 2, so item 3 stands
  // at (100, 40) and item 4 at (200, 0).
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 40}, Case{3, 100, 40}, Case{4, 200, 0}}) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(layout.itemFrame(c.item), platform::ui::Rect(c.x, c.y, 100, 40));
  }
  platform::ui::CollectionView collection;
  // The content size needs a column count; with 3 columns of 100 and 2 rows of 40 it is 300 x 80.
  EXPECT_EQ(layout.contentSize(collection), (platform::ui::Size{0, 0})) << "no column count yet";
  layout.numberOfSubSample = 3;
  EXPECT_EQ(layout.contentSize(collection), (platform::ui::Size{300, 80}));
  // The cache holds the frames of items 0, 3 and 4; the rect from x 150 to 250 and y 0 to 30 meets
  // only item 4, since item 3 lies at y 40 to 80.
  layout.cache = {*layout.itemFrame(0), *layout.itemFrame(3), *layout.itemFrame(4)};
  EXPECT_EQ(layout.layoutAttributesForElementsInRect({150, 0, 100, 30}),
            std::vector<platform::ui::Rect>{*layout.itemFrame(4)});
}

TEST_F(ValueEntry, EveryAcceptedKeyIsStoredAtOnceAndReadableFromASecondConnection) {
  open(twoTargets(), "101");
  type("1.5");
  EXPECT_EQ(shown(0), "1.5");
  // The value is in the file after the last key, with no step or leaving needed.
  EXPECT_THAT(storedValues("101"), ElementsAre("1.5", "", "", "", "", ""));
  // The key marked the plot on screen edited and left the plot beside it alone.
  const std::string editedPlots =
      "SELECT ZTREATMENTNUMBER FROM ZTREATMENT WHERE ZHADEDITED = 1 ORDER BY ZTREATMENTNUMBER";
  EXPECT_THAT(SqliteReader(delegate.applicationDocumentsDirectory() / AppDelegate::kStoreFileName).column(editedPlots),
              ElementsAre("101"));
  EXPECT_THAT(storedValues("201"), ElementsAre("", "", "", "", "", ""));
  // Delete writes the emptied value back as well.
  type("<");
  EXPECT_THAT(storedValues("101"), ElementsAre("", "", "", "", "", ""));
  // "100" stores, moves to the next subsample of the same target; fill 0 likewise.
  type("HC");
  // 'H' stores 100 at index 0 and steps to index 2, the first target's next subsample; 'C' stores
  // 0 there and steps on to 4.
  EXPECT_THAT(storedValues("101"), ElementsAre("100", "", "0", "", "", ""));
  EXPECT_EQ(selected(), 4);
  // A fresh selection replaces the value; then digits extend it.
  tapCell(0);
  type("88");
  EXPECT_THAT(storedValues("101"), ElementsAre("88", "", "0", "", "", ""));
  // The plot table's selection follows the plot opened from it.
  EXPECT_THAT(table->selectedTreatment->treatmentNumber(), "101");
}

// The decimal key shows the separator it types: a comma on the German device, a point on the English.
TEST_F(ValueEntry, CommaDisplayShowsCommasAndStoresPoints) {
  platform::DeviceProfile german;
  german.language = "de";
  german.region = "DE";
  platform::DeviceProfile::setForTesting(german);
  platform::Bundle::main().resetForTesting();
  auto plan = twoTargets();
  // A value stored with a point is shown with a comma on this device, and typed values go back to
  // the file with a point.
  plan.values[{"101", 2}] = "12.5";
  open(plan, "101");
  EXPECT_EQ(shown(2), "12,5");
  EXPECT_EQ(driver.find<platform::ui::Button>("keyPoint")->currentTitle(), ",");
  type("12.34");
  EXPECT_EQ(shown(0), "12,34");
  EXPECT_EQ(storedValues("101").at(0), "12.34");
}

TEST_F(ValueEntry, PointDisplayShowsAndStoresPoints) {
  open(twoTargets(), "101");
  EXPECT_EQ(driver.find<platform::ui::Button>("keyPoint")->currentTitle(), ".");
  type("12.34");
  EXPECT_EQ(shown(0), "12.34");
  EXPECT_EQ(storedValues("101").at(0), "12.34");
}

TEST_F(ValueEntry, LocksStopEveryKeyStepAndMove) {
  auto& entry = open(twoTargets(), "101");
  type("5");
  press("lockButton");
  EXPECT_TRUE(entry.editLock);
  EXPECT_EQ(entry.uiLockBtn.lock()->backgroundImage(0), "lock_2");
  // Every key, fill and subsample step is tried under the lock, followed by the plot, memo and
  // back buttons.
  type("7<HC.>p");
  press("nextPlotButton");
  press("memoButton");
  press("backButton");
  // Back does not leave while locked: the screen, plot and selection stay.
  EXPECT_EQ(driver.visibleAs<TargetFillDataVC>(), &entry);
  EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), "101");
  EXPECT_EQ(selected(), 0);
  EXPECT_THAT(storedValues("101"), ElementsAre("5", "", "", "", "", ""));
  press("lockButton");
  EXPECT_EQ(entry.uiLockBtn.lock()->backgroundImage(0), "unlock_2");
  type("7");
  // After unlocking, the cell is no longer fresh since '5' was typed, so '7' extends it to "57".
  EXPECT_EQ(storedValues("101").at(0), "57");
}

// The selected cell holds a value, so that each key would change it: a digit replaces it, the point extends
// it, delete clears it, the fill keys overwrite it.
TEST_F(ValueEntry, ALockedAssessmentTakesNoValues) {
  auto plan = twoTargets();
  plan.locked = true;
  plan.values[{"101", 0}] = "7";
  open(plan, "101");
  // Each key is tried in turn on the same cell, and after each the shown and stored value is still
  // "7".
  for (const std::string key : {"1", ".", "<", "H", "C"}) {
    SCOPED_TRACE(key);
    type(key);
    EXPECT_EQ(shown(0), "7");
    EXPECT_THAT(storedValues("101"), ElementsAre("7", "", "", "", "", ""));
  }
}

TEST_F(ValueEntry, ALockedAssessmentsPlotControlsTakeNoTouches) {
  for (bool locked : {true, false}) {
    auto plan = twoTargets();
    // Each pass stores another assessment in the same container under its own trial number.
    plan.trialNumber = locked ? "LOCKED" : "OPEN";
    plan.locked = locked;
    auto& entry = open(plan, "101");
    const std::pair<const char*, std::shared_ptr<platform::ui::View>> controls[] = {
        {"subsample header", entry.uiSubSampleCollectionViewHeader.lock()},
        {"target header", entry.uiTargetNameCollectionViewHeader.lock()},
        {"camera", entry.uiCameraBtn.lock()},
        {"memo", entry.uiMemoTextView.lock()},
        {"memo button", entry.uiLocationBtn.lock()},
        {"next plot", entry.uiNextBtn.lock()},
        {"previous plot", entry.uiPrevBtn.lock()}};
    for (const auto& [name, control] : controls) {
      ASSERT_NE(control, nullptr) << name;
      // Every control listed takes touches only when the assessment is not locked.
      EXPECT_EQ(control->isUserInteractionEnabled(), !locked) << name << (locked ? " locked" : " open");
    }
  }
}

TEST_F(ValueEntry, TheSelectorsWithoutASenderStepBackAndFreshenTheSelection) {
  auto& entry = open(twoTargets(), "101");
  auto send = [&](const char* selector) {
    const auto* action = platform::ui::ClassRegistry::shared().action("TargetFillDataVC", selector);
    ASSERT_NE(action, nullptr) << selector;
    (*action)(entry, nullptr);
    driver.settle();
  };
  type(">");
  ASSERT_EQ(selected(), 2);
  // Starting from index 2 makes the previous-subsample step visible as a move back to 0.
  send("firstUIStep2");
  EXPECT_EQ(selected(), 0) << "the previous-subsample step";
  type("78");
  // After "78" the selection is no longer fresh; this selector makes it fresh again, so the next
  // digit replaces the value.
  send("uiSelectedBtn");
  type("9");
  EXPECT_EQ(shown(0), "9") << "the digit after it replaces the value";
}

TEST_F(ValueEntry, SubsampleStepsWalkTheShownTargetsWhenMoreDefinitionsAreStored) {
  // A change of targets to fewer targets keeps the definitions beyond them in the archive.
  auto plan = twoTargets();
  plan.date = platform::Date::now();
  assessment = storeAssessment(delegate, plan);
  auto definitions = plan.targets;
  definitions.push_back(targetDefinition("EC  Efficacy Count", "ZEAMX Zea mays Corn", 1, 2));
  assessment->setTargetArrayData(archiveTargetDefinitions(definitions));
  EXPECT_TRUE(delegate.saveContext());
  table = showPlotTable(driver, assessment);
  ASSERT_NE(tapPlot(driver, *table, "101"), nullptr);
  type(">");
  EXPECT_EQ(selected(), 2) << "the second subsample of the first target";
  // From 2 the next step reaches 4, the first target's last subsample, and the one after goes to
  // 1; the third stored definition adds no stop.
  type(">>");
  EXPECT_EQ(selected(), 1) << "past the first target's last subsample to the second target";
  type("p");
  EXPECT_EQ(selected(), 4);
}

TEST_F(ValueEntry, PlotsAreWalkedInFieldOrderWithoutWrapping) {
  auto& entry = open(twoTargets(), "201");
  // The default 3 x 2 layout walks the upper row reversed and the lower row as stored.
  EXPECT_THAT(entry.treatmentValueArray, ElementsAre("201", "202", "203", "103", "102", "101"));
  // Previous from the first plot of the walk does not wrap to the last one.
  press("previousPlotButton");
  EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), "201");
  Codes seen;
  for (int step = 0; step < 6; ++step) {
    seen.push_back(*entry.selectedTreatment->treatmentNumber());
    // Six presses from 201 make five moves to 101; the sixth, at the end of the walk, stays there.
    press("nextPlotButton");
  }
  EXPECT_THAT(seen, ElementsAre("201", "202", "203", "103", "102", "101"));
  EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), "101");
  EXPECT_EQ(heading(), "No. 101-1");
  EXPECT_EQ(selected(), 0);
}

TEST_F(ValueEntry, AStepSavesTheMemoFirstAndTheKeyboardOfAnotherScreenDoesNot) {
  auto& entry = open(twoTargets(), "201");
  press("memoButton");
  auto memo = entry.uiMemoTextView.lock();
  EXPECT_FALSE(memo->isHidden());
  EXPECT_TRUE(memo->insertText("wet soil"));
  press("nextPlotButton");
  // Stepping to the next plot stores the open memo under the plot it was typed for, then clears
  // the text view for the new plot.
  EXPECT_THAT(storedMemo("201"), ElementsAre("wet soil"));
  EXPECT_EQ(memo->text(), "");
  EXPECT_FALSE(memo->isFirstResponder());
  EXPECT_THAT(storedMemo("202"), ElementsAre(""));
  // A keyboard going away elsewhere leaves this plot's memo alone.
  memo->setText("not typed here");
  // The notification arrives while this memo is not being edited, so its text must not be copied
  // into the plot.
  platform::NotificationCenter::defaultCenter().post(platform::ui::kKeyboardWillHideNotification);
  EXPECT_EQ(entry.selectedTreatment->memo(), "");
  // Return ends the memo and stores it without the line break.
  press("memoButton");
  memo->setText("");
  EXPECT_TRUE(memo->insertText("dry"));
  // Return is not inserted; it closes the memo and stores the text typed so far.
  EXPECT_FALSE(memo->insertText("\n"));
  EXPECT_TRUE(memo->isHidden());
  EXPECT_THAT(storedMemo("202"), ElementsAre("dry"));
}

// The memo is a text view a few lines high: a longer memo scrolls as the device's text view does, the caret
// always in sight while it is typed and moved, the rest reached by dragging, and a reopened memo shows
// where its text ends.
TEST_F(ValueEntry, AMemoLongerThanItsBoxKeepsItsCaretInSightAndScrolls) {
  auto& entry = open(twoTargets(), "201");
  press("memoButton");
  auto memo = entry.uiMemoTextView.lock();
  const auto caretInSight = [&] {
    const auto caret = memo->caretRect();
    const auto shown = memo->viewport();
    return caret.y() >= shown.y() && caret.maxY() <= shown.maxY();
  };
  std::string text;
  for (int sentence = 1; sentence <= 20; ++sentence) {
    text += "Sentence " + std::to_string(sentence) + " of standing water in the lower corner. ";
  }
  ASSERT_TRUE(driver.type(*memo, text));
  EXPECT_THAT(storedMemo("201"), ElementsAre(text));
  // The largest offset is content height minus box height; typing leaves the content scrolled to
  // it, with the caret at the end.
  const double lowest = memo->contentSize().height - memo->bounds().height();
  ASSERT_GT(lowest, memo->bounds().height()) << "the text is more than twice as long as its box";
  EXPECT_TRUE(caretInSight()) << "while typing";
  EXPECT_DOUBLE_EQ(memo->contentOffset().y, lowest);

  struct Step {
    const char* name;
    platform::ui::CaretMove move;
    double offset;  // where the content then stands; negative: anywhere between its top and its end
  };
  const Step steps[] = {
      {"to the text's start", platform::ui::CaretMove::textStart, 0},
      {"a page down", platform::ui::CaretMove::pageDown, -1},
      {"a line down", platform::ui::CaretMove::down, -1},
      {"to the text's end", platform::ui::CaretMove::textEnd, lowest},
      {"a page up", platform::ui::CaretMove::pageUp, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(memo->moveCaret(step.move));
    EXPECT_TRUE(caretInSight());
    if (step.offset >= 0) {
      EXPECT_DOUBLE_EQ(memo->contentOffset().y, step.offset);
    }
  }
  // Typed where the caret stands, the caret following it.
  ASSERT_TRUE(memo->moveCaret(platform::ui::CaretMove::textStart));
  ASSERT_TRUE(driver.type(*memo, "Note: "));
  EXPECT_EQ(memo->text(), "Note: " + text);
  // The caret stands after the six characters of "Note: ".
  EXPECT_EQ(memo->selectedRange().location, 6);
  EXPECT_TRUE(memo->deleteBackward());
  EXPECT_EQ(memo->text(), "Note:" + text);
  EXPECT_THAT(storedMemo("201"), ElementsAre("Note:" + text));
  // A drag reaches the end of the text and no further.
  ASSERT_TRUE(driver.drag(*memo, {0, lowest + 500}));
  EXPECT_GT(memo->contentOffset().y, 0);
  EXPECT_DOUBLE_EQ(memo->contentOffset().y, memo->contentSize().height - memo->bounds().height());

  // Closed and opened again, the memo shows where it ends, the caret there.
  ASSERT_TRUE(memo->moveCaret(platform::ui::CaretMove::textStart));
  // Return at the text's start closes the memo without changing the text.
  EXPECT_FALSE(memo->insertText("\n"));
  ASSERT_TRUE(memo->isHidden());
  press("nextPlotButton");
  press("previousPlotButton");
  press("memoButton");
  // The text view is fetched again from the screen as it stands after the steps away and back.
  memo = screen().uiMemoTextView.lock();
  EXPECT_EQ(memo->text(), "Note:" + text);
  // Selection ranges count UTF-16 units, so the caret at the end equals the text's UTF-16 length.
  EXPECT_EQ(memo->selectedRange().location, platform::ui::utf16Length(memo->text()));
  EXPECT_TRUE(caretInSight());
  EXPECT_DOUBLE_EQ(memo->contentOffset().y, memo->contentSize().height - memo->bounds().height());
}

// Each beginning of the memo is counted for the analytics and said on the console.
TEST_F(ValueEntry, BeginningTheMemoIsCountedAndSaid) {
  open(twoTargets(), "201");
  // The counter is read before the memo opens, so exactly one increase is expected from this
  // press.
  const auto before = delegate.notesCapturedPerAssesment;
  platform::console::beginCapture();
  press("memoButton");
  const auto lines = platform::console::endCapture();
  EXPECT_THAT(lines, ::testing::Contains("textFieldDidBeginEditing method called"));
  EXPECT_EQ(delegate.notesCapturedPerAssesment, before + 1);
}

TEST_F(ValueEntry, AMemoLeftOpenIsStoredOnEveryWayOut) {
  // Back, and the heat-map button, which from a plot table that no library opened pops back to it.
  auto* entry = &open(twoTargets(), "102");
  for (const std::string wayOut : {"backButton", "heatMapButton"}) {
    SCOPED_TRACE(wayOut);
    press("memoButton");
    // Fetched on each pass, since the second pass works on the screen opened again.
    auto memo = entry->uiMemoTextView.lock();
    memo->setText("");
    ASSERT_TRUE(memo->insertText("note " + wayOut));
    press(wayOut);
    ASSERT_EQ(driver.visibleAs<TreatmentTableVC>(), table.get());
    EXPECT_THAT(storedMemo("102"), ElementsAre("note " + wayOut));
    // Reopening the plot shows the stored memo, proving it was written on the way out.
    entry = tapPlot(driver, *table, "102");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->uiMemoTextView.lock()->text(), "note " + wayOut);
  }
}

// A screen pushed over value entry (the camera) takes the keyboard away, as on the device: the memo being
// written is stored then, not only once the person comes back.
TEST_F(ValueEntry, AMemoLeftOpenIsStoredWhenTheCameraOpensOverIt) {
  auto& entry = open(twoTargets(), "102");
  press("memoButton");
  auto memo = entry.uiMemoTextView.lock();
  ASSERT_TRUE(memo->insertText("lodged"));
  press("cameraButton");
  ASSERT_NE(driver.visibleViewController(), &entry);
  // The camera screen takes the keyboard from the memo, which stores the text at that moment.
  EXPECT_FALSE(memo->isFirstResponder());
  EXPECT_THAT(storedMemo("102"), ElementsAre("lodged"));
}

TEST_F(ValueEntry, TheWalkFollowsMovedPlotsAndSkipsAddedCells) {
  auto plan = twoTargets();
  plan.treatments = 3;
  plan.layout = StoredLayout{
      4, 2, {"-1", "203", "102", "201", "-1", "103", "202", "101"}, {"-1", 3, 2, 1, "-1", 3, 2, 1}};
  plan.values[{"102", 0}] = "4";
  auto& entry = open(plan, "201");
  press("nextPlotButton");
  EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), "102");
  // The plot table marks the plot stepped to, which holds values, in its own cell of the moved layout.
  auto marked = table->selectedButton.lock();
  ASSERT_NE(marked, nullptr);
  // The tag is the cell's position in the stored layout, where "102" stands at position 2.
  EXPECT_EQ(marked->tag(), 2);
  EXPECT_EQ(marked->currentTitle(), "102");
  EXPECT_EQ(marked->backgroundColor(), Color::yellow());
}

// Calls that find nothing to act on leave the screen as it was: the same plot, no alert, nothing stored.
TEST_F(ValueEntry, CallsWithNothingToActOnChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(TargetFillDataVC&)> call;
  };
  const Case cases[] = {
      {"an info button past the definitions",
       [](TargetFillDataVC& entry) {
         // Tag 2 is past the two stored definitions, so there is no target to show.
         Button info;
         info.setTag(2);
         entry.infoButtonSelected(&info);
       }},
      {"a save with no cell selected",
       [](TargetFillDataVC& entry) {
         entry.selectedTargetButton.reset();
         entry.saveSampleValue("5");
       }},
      {"a digit with no cell selected",
       [](TargetFillDataVC& entry) {
         entry.selectedTargetButton.reset();
         entry.clickNum(entry.uiNumBtns.front().get());
       }},
      // A plot outside the walk (a placeholder opened from the heat map) has no neighbour to step to.
      {"a step back from a plot outside the walk",
       [](TargetFillDataVC& entry) {
         // With 101 removed from the walk the current plot has no position in it, and previous
         // finds nothing.
         std::erase(entry.treatmentValueArray, "101");
         entry.previousTreatment(nullptr);
       }},
  };
  int trial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = twoTargets();
    // Each case stores its own assessment under its own trial number in the same container.
    plan.trialNumber = "T" + std::to_string(++trial);
    auto& entry = open(plan, "101");
    c.call(entry);
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), &entry);
    EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), "101");
    // Accepts an unset flag as well as false.
    EXPECT_NE(entry.selectedTreatment->hadEdited(), true);
    for (const auto& sample : entry.selectedTreatment->treatmentToSample())
      EXPECT_EQ(sample->sampleValue().value_or(""), "");
  }
}

TEST_F(ValueEntry, ALookupListOfFewerPlotsThanTheLayoutHoldsTheOnesThereAre) {
  auto& entry = open(twoTargets(), "101");
  const auto plots = entry.selectedAssessment->assToTreatment();
  // A list of one plot stays one entry long in a 3 x 2 layout.
  EXPECT_THAT(plotLookupList({entry.selectedTreatment}, 3, 2), ElementsAre(entry.selectedTreatment));
  EXPECT_EQ(plotLookupList(plots, 3, 2).size(), 6u);
  // A wider layout with more cells than plots still lists only the six plots there are.
  EXPECT_EQ(plotLookupList(plots, 4, 2).size(), 6u);
}

TEST_F(ValueEntry, APlotWithoutItsLabelIsHeadedWithTheLabelOfItsOwnCell) {
  auto plan = twoTargets();
  // Plot 102 sits in the second cell of the moved layout, and fifth in the lookup list.
  plan.layout =
      StoredLayout{3, 2, {"203", "102", "201", "103", "202", "101"}, {"a", "b", "c", "d", "e", "f"}};
  plan.date = platform::Date::now();
  assessment = storeAssessment(delegate, plan);
  for (const auto& plot : assessment->assToTreatment()) {
    if (plot->treatmentNumber() == "102") plot->setPlotNo("");
  }
  table = showPlotTable(driver, assessment);
  ASSERT_NE(tapPlot(driver, *table, "102"), nullptr);
  // With its own label emptied, the heading takes "b" from the plot's layout cell.
  EXPECT_EQ(heading(), "No. 102-b");
}

TEST_F(ValueEntry, TheTargetsComeFromTheShownAssessmentItself) {
  // Another assessment whose identifier contains this one's and sorts first.
  auto other = twoTargets();
  other.assessmentID = "T1";
  // Sorting first, this assessment would be found before the shown one by any lookup that matched
  // identifiers by containment.
  other.order = "1";
  other.targets = {targetDefinition("XX  Other", "OTHER", 1, 0),
                   targetDefinition("XX  Other", "OTHER", 1, 1)};
  storeAssessment(delegate, other);
  auto plan = twoTargets();
  plan.assessmentID = "T1-b";
  auto& entry = open(plan, "101");
  const auto definitions = entry.fetchTargetDefinitions();
  ASSERT_EQ(definitions.size(), 2u);
  // The other assessment's targets have 1 subsample, so "3" shows the shown assessment's
  // definitions were read.
  EXPECT_EQ(definitions[0].subSample, "3");
}

TEST_F(ValueEntry, ChangeTargetHandsTheCountsScreenTheAssessment) {
  auto plan = twoTargets();
  plan.trialNumber = "T7";
  plan.order = "2";
  plan.daa = "14";
  auto& entry = open(plan, "101");
  EXPECT_TRUE(entry.didClickYes());
  driver.settle();
  auto* counts = driver.visibleAs<NumberOfAssementAttributeVC>();
  ASSERT_NE(counts, nullptr);
  EXPECT_TRUE(counts->changeMode);
  EXPECT_EQ(counts->selectedAssessment, assessment);
  ASSERT_TRUE(counts->assessment);
  // The title joins the trial number, "_ASS" and the order, then "_", the days and "DAA": T7, 2
  // and 14 give "T7_ASS2_14DAA".
  EXPECT_EQ(counts->assessment->title, "T7_ASS2_14DAA");
  EXPECT_EQ(counts->assessment->gpsCode, "");
  EXPECT_EQ(counts->assessment->comment, std::nullopt);
  EXPECT_EQ(counts->assessment->noOfAssTarget, "2");
  // The subsample count is the total over the targets, 3 + 2 = 5.
  EXPECT_EQ(counts->assessment->noOfSubSamples, "5");
}

TEST_F(ValueEntry, ALongPressOnTheToolAsksToChangeTheTargetsUnlessAnyLockHolds) {
  struct Case {
    const char* name;
    bool editLock;
    bool assessmentLocked;
    bool asks;
    bool logged;  // the press is counted even when the edit lock keeps the question away
  };
  const Case cases[] = {
      {"unlocked", false, false, true, true},
      {"edit lock", true, false, false, true},
      {"locked assessment", false, true, false, false},
  };
  int trial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = twoTargets();
    plan.trialNumber = "T" + std::to_string(++trial);
    plan.locked = c.assessmentLocked;
    auto& entry = open(plan, "101");
    if (c.editLock) press("lockButton");
    ASSERT_EQ(entry.editLock, c.editLock);
    // Clearing the logged events first leaves only those of the long press to count.
    platform::telemetry::AnalyticsClient::resetForTesting();
    ASSERT_TRUE(driver.longPress(*entry.uiToolImg.lock()));
    driver.settle();
    std::vector<std::string> events;
    for (const auto& event : platform::telemetry::AnalyticsClient::loggedEvents()) events.push_back(event.name);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Tools_Button_Selected"), c.logged ? 1 : 0);
    auto* question = driver.visibleAs<CustomYesNoAlertVC>();
    ASSERT_EQ(question != nullptr, c.asks);
    // Where no question is asked only the counted press is checked.
    if (!question) continue;
    EXPECT_EQ(question->alertTitle, platform::ui::localizedText("Change the Target Details"));
    EXPECT_EQ(question->alertContent, "");
    press("yesButton");
    auto* counts = driver.visibleAs<NumberOfAssementAttributeVC>();
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->changeMode);
    EXPECT_EQ(counts->selectedAssessment, assessment);
  }
}

TEST_F(ValueEntry, TheInfoButtonShowsTheFirstWordsOfTheTargetAndItsSubsampleCount) {
  StoredAssessmentPlan plan;
  auto described = targetDefinition("EC  Efficacy Count", "WEEDS", 3, 0);  // a target of one word
  described.assessmentType = "PESSEV Pest severity";
  described.assessmentUnit = "% Percent";
  described.partRated = "LEAF3 Third leaf";
  described.subSample = "3";
  auto untyped = targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 2, 1);
  untyped.assessmentType.reset();
  plan.targets = {described, untyped};
  auto& entry = open(plan, "101");
  auto header = entry.uiTargetNameCollectionViewHeader.lock();
  auto infoOf = [&](int target) {
    auto* cell = dynamic_cast<TargetNameCollectionViewHeaderCell*>(header->cellForItem({0, target}));
    if (cell == nullptr) throw std::runtime_error("no header cell");
    return cell->infoButton.lock();
  };

  ASSERT_TRUE(driver.tap(*infoOf(0)));
  driver.settle();
  auto* info = driver.visibleAs<CustomTargetInfoView>();
  ASSERT_NE(info, nullptr);
  // The title takes the first word of the group, the crop, the target, the type, the unit and the
  // part rated, joined by "/", and ends with the subsample count.
  EXPECT_EQ(info->alertTitle, "EC/TRZAW/WEEDS\nPESSEV/%/LEAF3/3");
  EXPECT_THAT(driver.textsOnScreen(), ::testing::Contains("EC/TRZAW/WEEDS\nPESSEV/%/LEAF3/3"));
  ASSERT_TRUE(driver.tap("okButton"));
  driver.settle();
  ASSERT_EQ(driver.visibleViewController(), &entry);

  // Without an assessment type there is nothing to tell.
  ASSERT_TRUE(driver.tap(*infoOf(1)));
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), &entry);
}

TEST_F(ValueEntry, SpokenCommandsStepMoveLockDictateAndLeave) {
  auto& entry = open(twoTargets(), "201");
  auto& speech = sharedSpeechController();
  // The screen registers itself as the speech controller's delegate when it opens.
  ASSERT_EQ(speech.delegate.lock().get(), &entry);
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  auto word = [&](const char* command) { return speechWord(*keys, command); };
  // Each utterance through the controller, a second apart so that its latch is open again.
  auto say = [&](const std::string& words) {
    speech.handleHypothesis(platform::speech::Transcription::ofWords(words));
    driver.settle();
    driver.advance(1.0);
  };

  struct Step {
    const char* command;
    std::string plot;
    int cell;
  };
  // "next" and "previous" step the subsamples as the keys do; "up" moves to the next plot of the
  // walk, 201 to 202, and "down" back, each selecting the first cell.
  const Step steps[] = {{"next", "201", 2}, {"previous", "201", 0}, {"up", "202", 0}, {"down", "201", 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    say(word(step.command));
    EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), step.plot);
    EXPECT_EQ(selected(), step.cell);
  }

  // The lock holds the screen on its plot; the spoken lock word toggles it like the button.
  say(word("lock"));
  EXPECT_TRUE(entry.editLock);
  say(word("up"));
  EXPECT_EQ(entry.selectedTreatment->treatmentNumber(), "201");
  say(word("unlock"));
  EXPECT_FALSE(entry.editLock);

  // A yes with no question on screen changes nothing; "settings" asks, "no" closes, "yes" answers.
  say(word("yes"));
  EXPECT_EQ(driver.visibleAs<TargetFillDataVC>(), &entry);
  say(word("settings"));
  EXPECT_NE(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  say(word("no"));
  EXPECT_EQ(driver.visibleAs<TargetFillDataVC>(), &entry);

  // Words that are no command are written into the open memo; "table" closes and stores it.
  say(word("comment"));
  ASSERT_TRUE(entry.uiMemoTextView.lock()->isFirstResponder());
  say("wet");
  say("clay");
  // Each dictated word is appended after a space, so the stored memo starts with one.
  EXPECT_THAT(storedMemo("201"), ElementsAre(" wet clay")) << "stored as it is dictated";
  say(word("table"));
  EXPECT_TRUE(entry.uiMemoTextView.lock()->isHidden());
  EXPECT_THAT(storedMemo("201"), ElementsAre(" wet clay"));
  // With the memo closed, "table" leaves for the plot table.
  say(word("table"));
  EXPECT_EQ(driver.visibleAs<TreatmentTableVC>(), table.get());
}

TEST_F(ValueEntry, SpokenSettingsThenYesOpenTheTargetChange) {
  auto& entry = open(twoTargets(), "101");
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  // The settings word goes in the first argument and the yes word in the second; each call is
  // followed by handleVoiceCommand to act on it.
  ASSERT_TRUE(entry.speechRecognized(speechWord(*keys, "settings"), ""));
  entry.handleVoiceCommand();
  driver.settle();
  ASSERT_NE(driver.visibleAs<CustomYesNoAlertVC>(), nullptr);
  ASSERT_TRUE(entry.speechRecognized("", speechWord(*keys, "yes")));
  entry.handleVoiceCommand();
  driver.settle();
  EXPECT_NE(driver.visibleAs<NumberOfAssementAttributeVC>(), nullptr);
}

TEST_F(ValueEntry, BackReturnsToThePlotTableWhichShowsTheEditedPlot) {
  open(twoTargets(), "101");
  type("3");
  press("backButton");
  ASSERT_EQ(driver.visibleAs<TreatmentTableVC>(), table.get());
  // Finds a plot's button in the table by its title; the table's cells are buttons titled with
  // plot numbers.
  auto cellOf = [&](const std::string& code) -> Button* {
    for (const auto& view : table->myScrollContentView->subviews()) {
      auto* cell = dynamic_cast<Button*>(view.get());
      if (cell != nullptr && cell->currentTitle() == code) return cell;
    }
    return nullptr;
  };
  auto* edited = cellOf("101");
  ASSERT_NE(edited, nullptr);
  // The plot given a value is marked yellow, while a plot left alone keeps a clear background.
  EXPECT_EQ(edited->backgroundColor(), Color::yellow());
  auto* untouched = cellOf("102");
  ASSERT_NE(untouched, nullptr);
  EXPECT_EQ(untouched->backgroundColor(), Color::clear());
}

}  // namespace
}  // namespace ftq::testing
