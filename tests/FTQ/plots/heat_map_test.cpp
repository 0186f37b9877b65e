/*
 * Checks the heat map at three levels: how heatRanges splits plot values into at most four legend
 * ranges, how TargetCollectionViewLayout lays out a treatment by replication grid, and how the
 * DataQualityCheckVC screen colours plots, steps between targets, opens value entry and obeys
 * spoken commands. The HeatMap fixture resets the shared application, installs its own AppDelegate
 * and clears analytics before each case. open() then loads the storyboard for the idiom, gives the
 * screen its assessment before it is shown, and settles the virtual clock. The cell, legend and
 * events helpers read back what the screen drew and logged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/DataQualityCheckVC.h"
#include "FTQ/plots/HeatMapRanges.h"
#include "FTQ/plots/TargetCollectionViewLayout.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/user_defaults.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {
namespace {

using platform::telemetry::AnalyticsClient;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::UserInterfaceIdiom;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Texts = std::array<std::string, HeatRanges::kCount>;

// The legend texts of a pass, "" for a range the pass does not use.
Texts legendTexts(const HeatRanges& ranges) {
  Texts texts;
  // A slot with no range becomes "", so the whole array compares against four expected texts; for
  // one to ten this gives {"", "1-5", "6-7", "8-10"}.
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = ranges.ranges[i] ? ranges.ranges[i]->text : "";
  return texts;
}

Color colorOfRange(int range) {
  // Cell colours are compared exactly, so the expected colour is built from the range's
  // kHeatColors entry with each channel divided by 256.0.
  const auto& color = kHeatColors[static_cast<std::size_t>(range)];
  return Color::rgba(color.red / 256.0, color.green / 256.0, color.blue / 256.0);
}

TEST(HeatMapRanges, DistinctValuesAreSplitIntoAtMostFourNamedRanges) {
  struct Case {
    std::string name;
    std::vector<long> values;
    Texts texts;
    // value → range (0 to 3) whose colour it takes
    std::vector<std::pair<long, int>> colours;
  };
  // Zero, when present, always takes range 0; with no zero, fewer than four values start at range
  // 1 ({2, 5} gives ranges 1 and 2), while exactly four take ranges 0 to 3. For {2, 5, 6, 7, 8}
  // the mean 5.6 puts 2-5 below it, and the upper list 6, 7, 8 is split again at its mean 7.
  const std::vector<Case> cases{
      {"one to ten",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {"", "1-5", "6-7", "8-10"},
       {{1, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 3}, {10, 3}, {0, 0}}},
      {"a zero and a far value", {0, 1, 2, 3, 10}, {"0", "1-3", "10", ""}, {{0, 0}, {3, 1}, {10, 2}}},
      {"a zero and four values are split",
       {0, 1, 2, 3, 4},
       {"0", "1-2", "3", "4"},
       {{0, 0}, {2, 1}, {3, 2}, {4, 3}}},
      // 3 is the mean of one to five: a value equal to the mean belongs to the upper list.
      {"a value equal to the mean", {1, 2, 3, 4, 5}, {"", "1-2", "3", "4-5"}, {{2, 1}, {3, 2}, {4, 3}}},
      {"four values without a zero", {4, 3, 2, 1}, {"1", "2", "3", "4"}, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}},
      {"only zeros", {0, 0, 0}, {"0", "", "", ""}, {{0, 0}}},
      {"two values", {5, 2, 5}, {"", "2", "5", ""}, {{2, 1}, {5, 2}}},
      {"three values", {9, 2, 5, 2}, {"", "2", "5", "9"}, {{2, 1}, {5, 2}, {9, 3}}},
      {"one value and a zero", {0, 7}, {"0", "7", "", ""}, {{0, 0}, {7, 1}}},
      // Range 3 runs from the first mean, 5.6, to 6: both bounds read 6, so the range reads "6".
      {"bounds that round alike", {2, 5, 6, 7, 8}, {"", "2-5", "6", "7-8"}, {{5, 1}, {6, 2}, {7, 3}}},
      {"nothing", {}, {"", "", "", ""}, {{0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE above tags any failure in this pass with the case's name.
    const auto ranges = heatRanges(c.values);
    EXPECT_EQ(legendTexts(ranges), c.texts);
    // Values not in the input are also checked: 0 in "one to ten" and "nothing" must fall in range
    // 0 even though no zero was given.
    for (const auto& [value, range] : c.colours) EXPECT_EQ(ranges.rangeOf(value), range) << value;
  }
  // Range 3 of one to ten starts at the first mean, 5.5, which its text rounds up.
  EXPECT_DOUBLE_EQ(heatRanges({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).ranges[2]->lower, 5.5);
}

// A collection view with `count` items in section 0.
class CountedItems : public platform::ui::CollectionViewDataSource {
 public:
  explicit CountedItems(int count) : count_(count) {}
  // Items exist only in section 0; any other section reports none.
  int numberOfItems(platform::ui::CollectionView&, int section) override { return section == 0 ? count_ : 0; }
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                platform::ui::IndexPath) override {
    // A fresh cell on each call is enough, since the layout under check only places frames.
    return std::make_shared<platform::ui::CollectionViewCell>();
  }

 private:
  int count_;
};

TEST(TargetCollectionViewLayout, FillsEachColumnOfReplicationsBeforeTheNextAndKeepsItsFirstLayout) {
  platform::ui::CollectionView collection({0, 0, 400, 300});
  CountedItems six(6);
  collection.setDataSource(&six);
  auto installed = std::make_shared<TargetCollectionViewLayout>();
  auto& layout = *installed;
  collection.setCollectionViewLayout(installed);
  collection.reloadData();
  // Before numberOfRepetition and numberOfTreatment are set, reloading computes no frames and the
  // content size stays zero.
  EXPECT_TRUE(layout.cache.empty()) << "no row count yet";
  EXPECT_EQ(layout.contentSize(collection), (platform::ui::Size{0, 0}));

  layout.numberOfRepetition = 2;
  layout.numberOfTreatment = 3;
  collection.reloadData();
  using platform::ui::Rect;
  // Items fill each column of two replications before moving right: item k sits at x = (k / 2) *
  // 50 and y = (k % 2) * 50, so item 3 lands at (50, 50).
  EXPECT_EQ(layout.cache, (std::vector<Rect>{{0, 0, 50, 50},
                                             {0, 50, 50, 50},
                                             {50, 0, 50, 50},
                                             {50, 50, 50, 50},
                                             {100, 0, 50, 50},
                                             {100, 50, 50, 50}}));
  EXPECT_EQ(layout.frameForItem(collection, {0, 3}), Rect(50, 50, 50, 50));
  // Index 6 is past the six laid-out items, so an empty Rect comes back rather than a failure.
  EXPECT_EQ(layout.frameForItem(collection, {0, 6}), Rect()) << "an item that was not laid out";
  // Three columns of 50 make the width 150, and two rows of 50 make the height 100.
  EXPECT_EQ(layout.contentSize(collection), (platform::ui::Size{150, 100}));
  // The query rect spans x 60 to 90 and y 40 to 60, which touches only column 1, so both of that
  // column's cells are returned.
  EXPECT_EQ(layout.layoutAttributesForElementsInRect({60, 40, 30, 20}),
            (std::vector<Rect>{{50, 0, 50, 50}, {50, 50, 50, 50}}));
  EXPECT_TRUE(layout.shouldInvalidateLayoutForBoundsChange());

  layout.numberOfRepetition = 3;
  collection.reloadData();
  // Raising the repetitions to 3 and reloading leaves the six cached frames as they were: once the
  // cache is filled it is not rebuilt.
  EXPECT_EQ(layout.cache.size(), 6u);
  EXPECT_EQ(layout.cache[2], Rect(50, 0, 50, 50)) << "the first layout stays";
}

TEST(HeatMapRanges, MeansRoundHalvesAwayFromZero) {
  // Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3, unlike
  // round-half-to-even.
  EXPECT_EQ(roundedHalfAway(2.5), 3);
  EXPECT_EQ(roundedHalfAway(0.49), 0);
  EXPECT_EQ(roundedHalfAway(3.5), 4);
  EXPECT_EQ(roundedHalfAway(-2.5), -3);
}

// The heat map of a stored assessment, pushed over the home screen, on the virtual clock.
class HeatMap : public ::testing::Test {
 protected:
  HeatMap() {
    // Classes are registered before any storyboard is loaded, and the shared application is reset
    // so no screen from an earlier case survives.
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(&delegate);
    platform::UserDefaults::standard().set("BatterLogin", true);
    // Analytics are cleared so events() sees only what this case logs.
    AnalyticsClient::resetForTesting();
  }

  ~HeatMap() override {
    // The delegate is unshared here, while the delegate member still exists, so nothing keeps a
    // pointer to it after destruction.
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  // Two targets (two subsamples each) on three treatments × two replications.
  static StoredAssessmentPlan twoTargets() {
    StoredAssessmentPlan plan;
    plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
                    targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 2, 1)};
    return plan;
  }

  std::shared_ptr<DataQualityCheckVC> open(const std::shared_ptr<Assessment>& assessment,
                                           UserInterfaceIdiom idiom = UserInterfaceIdiom::phone) {
    platform::ui::Application::shared().setUserInterfaceIdiom(idiom);
    // The pad idiom loads the "iPad" storyboard; any other idiom loads "Main".
    auto storyboard = platform::ui::Storyboard::load(idiom == UserInterfaceIdiom::pad ? "iPad" : "Main");
    navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateViewController("ZediNavigationVC"));
    auto home = storyboard->instantiateViewController("HomeVC");
    heatMap = std::static_pointer_cast<DataQualityCheckVC>(
        storyboard->instantiateViewController("DataQualityCheckVC"));
    // The assessment is set before the stack is shown, so the screen has it when it first loads.
    heatMap->assessment = assessment;
    // With the home screen beneath the heat map, popping or closing the heat map lands on home.
    navigation->setViewControllers({home, heatMap}, false);
    driver.show(navigation);
    driver.settle();
    return heatMap;
  }

  Button& cell(const std::string& code) const {
    for (const auto& view : heatMap->myScrollContentView->subviews()) {
      auto* candidate = dynamic_cast<Button*>(view.get());
      // Plots are matched by button title; empty grid positions have an empty title and are never
      // returned for a code.
      if (candidate && candidate->currentTitle() == code) return *candidate;
    }
    // Throwing turns a missing plot into a test failure instead of a dangling reference.
    throw std::invalid_argument("no cell " + code);
  }

  // Visible legend rows with their texts, "-" for a hidden row.
  std::vector<std::string> legend() const {
    const std::array rows{heatMap->firstview_Stack.lock(), heatMap->secondview_Stack.lock(),
                          heatMap->thirdview_Stack.lock(), heatMap->fouthview_Stack.lock()};
    const std::array labels{heatMap->lbl_FirstRange.lock(), heatMap->lbl_SecondRange.lock(),
                            heatMap->lbl_ThirdRange.lock(), heatMap->lbl_FourthRange.lock()};
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < rows.size(); ++i)
      shown.push_back(rows[i]->isHidden() ? "-" : labels[i]->text());
    return shown;
  }

  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& event : AnalyticsClient::loggedEvents()) names.push_back(event.name);
    return names;
  }

  // Returns nullptr when no plot has the code, and callers dereference the result directly.
  static std::shared_ptr<Treatment> plotOf(const Assessment& assessment, const std::string& code) {
    for (const auto& plot : assessment.assToTreatment()) {
      if (plot->treatmentNumber() == code) return plot;
    }
    return nullptr;
  }

  FreshContainer container;
  AppDelegate delegate;
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<DataQualityCheckVC> heatMap;
};

TEST_F(HeatMap, APlotsValueIsTheRoundedMeanOfItsPositiveValuesForTheShownTarget) {
  // Sample position k is subsample k / 2 of target k % 2.
  struct Case {
    std::string name;
    std::array<std::string, 2> firstTarget;
    long value;
  };
  const std::vector<Case> cases{
      {"a half rounds up", {"2", "3"}, 3},
      {"means below a half are 0", {"0.2", "0.3"}, 0},
      {"zeros, empties and negatives do not count", {"0", "-4"}, 0},
      {"texts that are no number do not count", {" 5", "5x"}, 0},
      {"one value counts alone", {"", "7.4"}, 7},
      {"nothing typed", {"", ""}, 0},
  };
  auto plan = twoTargets();
  // One treatment per case on one replication gives plot codes 101 upwards, one per case.
  plan.treatments = static_cast<int>(cases.size());
  plan.replications = 1;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string code = std::to_string(101 + i);
    plan.values[{code, 0}] = cases[i].firstTarget[0];
    plan.values[{code, 2}] = cases[i].firstTarget[1];
    // Position 1 is subsample 0 of the second target; it must show up only in heatPlotValue(*plot,
    // 2, 2).
    plan.values[{code, 1}] = "40";  // the second target's values never mix in
  }
  auto assessment = storeAssessment(delegate, plan);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto plot = plotOf(*assessment, std::to_string(101 + i));
    // The first argument is the target count and the second the 1-based target, so {"2", "3"}
    // averages 2.5 and rounds to 3, while {"", "7.4"} gives 7.
    EXPECT_EQ(heatPlotValue(*plot, 2, 1), cases[i].value);
    EXPECT_EQ(heatPlotValue(*plot, 2, 2), 40);
  }
  // A plot of an assessment without targets, and a placeholder plot, are 0 instead of hanging.
  const auto plot = plotOf(*assessment, "105");
  // Plot 105 with a target count of 0 returns 0 instead of dividing by no targets.
  EXPECT_EQ(heatPlotValue(*plot, 0, 1), 0);
  // Renumbering the plot to "-1" makes it a placeholder, which yields 0 whatever its values.
  plot->setTreatmentNumber("-1");
  EXPECT_EQ(heatPlotValue(*plot, 2, 1), 0);
}

TEST_F(HeatMap, PlotsAreDrawnAsAFieldMapInTheirRangesColours) {
  auto plan = twoTargets();
  // The values 1, 2, 3 and 10 plus zeros reproduce the "a zero and a far value" ranges: "0",
  // "1-3", "10", and a hidden fourth row.
  plan.values[{"101", 0}] = "1";
  plan.values[{"102", 0}] = "2";
  plan.values[{"103", 0}] = "3";
  plan.values[{"201", 0}] = "10";
  auto assessment = storeAssessment(delegate, plan);
  open(assessment);

  // The largest code at the top right; each row runs right to left.
  EXPECT_EQ(cell("203").frame(), platform::ui::Rect(2 * 97, 0, 100, 100));
  EXPECT_EQ(cell("201").frame(), platform::ui::Rect(0, 0, 100, 100));
  EXPECT_EQ(cell("103").frame(), platform::ui::Rect(2 * 97, 97, 100, 100));
  EXPECT_EQ(cell("202").backgroundColor(), colorOfRange(0));
  EXPECT_EQ(cell("101").backgroundColor(), colorOfRange(1));
  EXPECT_EQ(cell("103").backgroundColor(), colorOfRange(1));
  EXPECT_EQ(cell("201").backgroundColor(), colorOfRange(2));
  EXPECT_THAT(legend(), ElementsAre("0", "1-3", "10", "-"));
  EXPECT_EQ(heatMap->uiAssessmentNameLabel.lock()->text(), "Assessment - T1_Ass 1_14DAA_EC ABUTH");
  EXPECT_THAT(events(), ElementsAre("Heatmap_Selected"));
  // The phone idiom opens the scroll view zoomed out to 0.7.
  EXPECT_DOUBLE_EQ(heatMap->uiTreatmentScrollView.lock()->zoomScale(), 0.7);
}

TEST_F(HeatMap, TargetsStepWithinTheirCountAndRangesNeverOutliveTheirPass) {
  auto plan = twoTargets();
  // The first target has four distinct values (range 1 is 1), the second only 1 and 3.
  plan.values[{"101", 0}] = "1";
  plan.values[{"102", 0}] = "2";
  plan.values[{"103", 0}] = "3";
  // The first target holds 1, 2, 3, 4, 4, 4, which is four distinct values without a zero, so each
  // value takes its own range 0 to 3.
  for (const char* code : {"201", "202", "203"}) plan.values[{code, 0}] = "4";
  plan.values[{"101", 1}] = "1";
  plan.values[{"102", 1}] = "3";
  auto assessment = storeAssessment(delegate, plan);
  open(assessment);
  EXPECT_THAT(legend(), ElementsAre("1", "2", "3", "4"));
  EXPECT_EQ(cell("101").backgroundColor(), colorOfRange(0));

  // currentTargetIndex is 1-based, and stepping back from the first target leaves it at 1.
  heatMap->previousTreatment();
  EXPECT_EQ(heatMap->currentTargetIndex, 1);
  ASSERT_TRUE(driver.tap("nextTargetButton"));
  driver.settle();
  EXPECT_EQ(heatMap->currentTargetIndex, 2);
  EXPECT_THAT(heatMap->uiAssessmentNameLabel.lock()->text(), ::testing::EndsWith("_14DAA_PE N-A"));
  // The plots of value 1 now lie in range 2: the first pass's range 1 colours nothing.
  EXPECT_EQ(cell("101").backgroundColor(), colorOfRange(1));
  // The second target holds {0, 1, 3}, so plot 101 (value 1) moves to range 1 and plot 102 (value
  // 3) to range 2.
  EXPECT_EQ(cell("102").backgroundColor(), colorOfRange(2));
  EXPECT_THAT(legend(), ElementsAre("0", "1", "3", "-"));

  // No wrap-around, and nothing is redrawn at the ends.
  const Button* before = &cell("101");
  heatMap->nextTreatment();
  EXPECT_EQ(heatMap->currentTargetIndex, 2);
  // Stepping past the last target keeps the same Button object, which shows the grid was not
  // rebuilt.
  EXPECT_EQ(&cell("101"), before);
  ASSERT_TRUE(driver.tap("previousTargetButton"));
  driver.settle();
  EXPECT_EQ(heatMap->currentTargetIndex, 1);
  EXPECT_THAT(legend(), ElementsAre("1", "2", "3", "4"));
}

TEST_F(HeatMap, GridPositionsWithoutAPlotAreEmptyGreyCells) {
  auto assessment = storeAssessment(delegate, twoTargets());
  // Three repetitions of three treatments give nine positions for the six stored plots, leaving
  // three empty.
  assessment->setNumberOfRepetition("3");  // six plots for nine positions
  open(assessment);
  std::vector<const Button*> empty;
  for (const auto& view : heatMap->myScrollContentView->subviews()) {
    auto* candidate = dynamic_cast<Button*>(view.get());
    if (candidate && candidate->currentTitle().empty()) empty.push_back(candidate);
  }
  ASSERT_EQ(empty.size(), 3u);
  for (const auto* cell : empty) {
    EXPECT_EQ(cell->backgroundColor(), Color::gray());
    // The empty positions form the third row, at y 2 * 97.
    EXPECT_EQ(cell->frame().y(), 2 * 97);
  }
  ASSERT_TRUE(driver.tap(*const_cast<Button*>(empty.front())));
  driver.settle();
  // Tapping an empty cell opens nothing; the heat map stays on top.
  EXPECT_EQ(driver.visibleViewController(), heatMap.get());
}

TEST_F(HeatMap, APlotOpensOneValueEntryAndItsEditsRecolourTheMapOnReturn) {
  auto plan = twoTargets();
  plan.values[{"101", 0}] = "5";
  auto assessment = storeAssessment(delegate, plan);
  open(assessment);
  // Moves to target 2, so the value entry opened next is asked about the second target.
  heatMap->nextTreatment();
  ASSERT_TRUE(driver.tap(cell("202")));
  driver.settle();
  auto* valueEntry = driver.visibleAs<TargetFillDataVC>();
  ASSERT_NE(valueEntry, nullptr);
  EXPECT_EQ(valueEntry->selectedTreatment, plotOf(*assessment, "202"));
  EXPECT_EQ(valueEntry->selectedAssessment, assessment);
  ASSERT_EQ(valueEntry->targetNames.size(), 2u);
  // targetIndex is a string, and the second target's is "1".
  EXPECT_EQ(valueEntry->targetNames[1]->targetIndex(), "1");
  EXPECT_EQ(valueEntry->targetCount, 2);
  // Four subsamples here, for two targets of two subsamples each.
  EXPECT_EQ(valueEntry->subSampleCount, 4);
  EXPECT_EQ(valueEntry->plotNoArray, nullptr);
  EXPECT_THAT(events(), ElementsAre("Heatmap_Selected", "Heatmap_Edit"));

  // A second opening while value entry is on the stack replaces it.
  heatMap->openValueEntry(plotOf(*assessment, "101"));
  driver.settle();
  const auto& stack = navigation->viewControllers();
  EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                          [](const auto& screen) { return dynamic_cast<TargetFillDataVC*>(screen.get()); }),
            1);
  EXPECT_EQ(driver.visibleAs<TargetFillDataVC>()->selectedTreatment, plotOf(*assessment, "101"));

  // An 8 typed for plot 101 on the second target (first subsample), then value entry's Back.
  auto* entry = driver.visibleAs<TargetFillDataVC>();
  // valueCell(1) is sample position 1, the second target's first subsample, following the position
  // rule of the value test.
  ASSERT_TRUE(driver.tap(*entry->valueCell(1)));
  ASSERT_TRUE(driver.tap("key8"));
  driver.settle();
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), heatMap.get());
  EXPECT_EQ(heatMap->currentTargetIndex, 2);
  // Back keeps target 2 current: plot 101's new 8 takes range 1, the zero plots take range 0, and
  // the legend reads "0", "8".
  EXPECT_EQ(cell("101").backgroundColor(), colorOfRange(1));
  EXPECT_EQ(cell("202").backgroundColor(), colorOfRange(0));
  EXPECT_THAT(legend(), ElementsAre("0", "8", "-", "-"));
  // No progress overlay is left over the heat map once the redraw is done.
  EXPECT_FALSE(platform::ui::ProgressOverlay::forView(heatMap->view()));
}

TEST_F(HeatMap, SpokenCommandsStepTargetsOpenPlotsAndLeave) {
  auto assessment = storeAssessment(delegate, twoTargets());
  open(assessment);
  auto& speech = sharedSpeechController();
  ASSERT_EQ(speech.delegate.lock(), heatMap);
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  auto say = [&](const std::string& words) {
    // Each phrase is fed to the controller as a recognised hypothesis, just as live speech would
    // be.
    speech.handleHypothesis(platform::speech::Transcription::ofWords(words));
  };
  auto word = [&](const char* command) { return speechWord(*keys, command); };

  // "next" and "previous" run through the controller's latch, which opens again a second later.
  say(word("next"));
  // Starting from target 1, "next" moves to target 2 and closes the latch.
  EXPECT_EQ(heatMap->currentTargetIndex, 2);
  say(word("previous"));
  EXPECT_EQ(heatMap->currentTargetIndex, 2) << "the latch is closed for a second";
  driver.advance(1.0);
  say(word("previous"));
  EXPECT_EQ(heatMap->currentTargetIndex, 1);
  driver.advance(1.0);
  say(word("previous"));
  // The latch is open again after a second, but target 1 is the first, so "previous" has no
  // effect.
  EXPECT_EQ(heatMap->currentTargetIndex, 1) << "no wrap-around";

  // Words that are no command: a plot number opens the plot, anything else does nothing.
  say("hello");
  // "999" is a number but matches no plot, so, like "hello", it opens nothing.
  say("999");
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), heatMap.get());
  say("203");
  driver.settle();
  auto* valueEntry = driver.visibleAs<TargetFillDataVC>();
  ASSERT_NE(valueEntry, nullptr);
  EXPECT_EQ(valueEntry->selectedTreatment, plotOf(*assessment, "203"));
  // Opening by voice also records the plot as the heat map's selectedTreatment.
  EXPECT_EQ(heatMap->selectedTreatment, plotOf(*assessment, "203"));

  navigation->popViewController(false);
  driver.settle();
  ASSERT_EQ(speech.delegate.lock(), heatMap) << "the heat map takes the commands again";
  // "back" returns false from speechRecognized yet still pops the heat map, leaving only home on
  // the stack.
  EXPECT_FALSE(heatMap->speechRecognized(word("back"), ""));
  driver.settle();
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(HeatMap, AHeatMapWithoutAnAssessmentClosesItself) {
  // With no assessment the screen pops itself, so the stack returns to home alone.
  open(nullptr);
  EXPECT_NE(driver.visibleViewController(), heatMap.get());
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace ftq::testing
