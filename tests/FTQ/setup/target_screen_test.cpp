/*
 * Drives the target screen, NamingOfTargetVCNew, through the WizardTest fixture's driver. It opens
 * a row's drop-down and picks an entry, types subsample counts and growth stages, confirms,
 * answers the build question and lands on TreatmentTableVC. Most tests open the screen through
 * openTargets with a fresh record of 3 treatments by 2 replications, then read what it stored
 * through assessmentDataArray and definitionOfRow. Others cover favourite stars kept in
 * UserDefaults, voice commands, column heads and fonts per device profile, the keyboard and the
 * growth-stage panel, and changes of targets of a stored assessment. Saves are refused by linking
 * the store's or the settings' folder onto a small disk that is filled.
 */
#include <gmock/gmock.h>

#include "FTQ/app/sqlite_reader.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/TargetCatalogues.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/resources.h"
#include "platform/ui/toolbar.h"
#include "support/scoped_environment.h"
#include "support/small_disk.h"
#include "wizard_fixture.h"

namespace ftq::testing {
namespace {

class TargetScreen : public WizardTest {
 protected:
  // Loads the screen from the named storyboard with a new record of 3 treatments, 2 replications
  // and `rows` targets, then pushes it on the fixture's navigation.
  std::shared_ptr<NamingOfTargetVCNew> openTargets(int rows, const std::string& storyboardName = "Main") {
    auto screen = instantiate<NamingOfTargetVCNew>(storyboardName, "NamingOfTargetVCNew");
    screen->assessmentCreatingData = newAssessmentRecord(3, 2, rows);
    push(screen);
    return screen;
  }

  // The record with which value entry opens a change of targets of the default stored assessment (trial
  // T1, order 1, DAA 14, 3 treatments x 2 replications).
  static AssessmentCreatingData changeOfStoredT1(std::size_t targets) {
    // The title "T11" is trial "T1" followed by order "1"; the target count is the one value that
    // varies.
    AssessmentCreatingData record;
    record.title = "T11";
    record.trialNumber = "T1";
    record.assessmentOrder = "1";
    record.daaNumber = "14";
    record.gpsCode = "";
    record.totalNumberOfTreatment = "3";
    record.Repetition = "2";
    record.noOfAssTarget = std::to_string(targets);
    return record;
  }

  NamingTargetCell& row(NamingOfTargetVCNew& screen, int number) {
    // cellForRow gives no cell for a row not laid out, so tests with many rows scroll a row into
    // view first. The throw turns that into a failure naming the row.
    auto* cell = screen.tableViewObject.lock()->cellForRow({0, number});
    if (!cell) throw std::runtime_error("no row " + std::to_string(number));
    return dynamic_cast<NamingTargetCell&>(*cell);
  }

  // Opens a row's list by its button and picks the entry.
  void pick(NamingOfTargetVCNew& screen, const std::weak_ptr<platform::ui::Button>& button,
            const std::string& entry) {
    // Taps the row's button, finds the entry's position in the list that button opened and selects
    // that row. The ASSERT stops the test if the entry is not offered.
    ASSERT_TRUE(driver.tap(*button.lock()));
    const auto& entries = screen.dropDownTableViewData;
    auto found = std::find(entries.begin(), entries.end(), entry);
    ASSERT_NE(found, entries.end()) << entry;
    ASSERT_TRUE(
        driver.selectRow(*screen.dropDownTableView.lock(), {0, static_cast<int>(found - entries.begin())}));
    driver.settle();
  }

  void typeSubsamples(NamingOfTargetVCNew& screen, int number, const std::string& count) {
    auto& field = *row(screen, number).subSampleField.lock();
    ASSERT_TRUE(driver.type(field, count));
    // Resigning ends the editing, which is when the count is stored into its row.
    field.resignFirstResponder();
    driver.settle();
  }
};

TEST_F(TargetScreen, APickGoesToTheRowWhoseButtonOpenedTheListEvenWhileAnotherFieldHasFocus) {
  auto screen = openTargets(2);
  auto& field = *row(*screen, 1).subSampleField.lock();
  // Row 1's count is still being edited when row 0's list opens.
  ASSERT_TRUE(driver.type(field, "4"));  // row 1's count still being edited
  pick(*screen, row(*screen, 0).assessGroupButton, "EC  Efficacy Count");
  // Row 0 got the pick and row 1 got its count as its editing ended; neither value went to the
  // other row.
  ASSERT_NE(definitionOfRow(screen->assessmentDataArray, 0), nullptr);
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 0)->assessmentGroup, "EC  Efficacy Count");
  ASSERT_NE(definitionOfRow(screen->assessmentDataArray, 1), nullptr);
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 1)->subSample, "4") << "the count stays in its row";
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 1)->assessmentGroup, std::nullopt);
  // The button shows only the entry's code, the text before its first blank.
  EXPECT_EQ(row(*screen, 0).assessGroupButton.lock()->currentTitle(), "EC");
}

TEST_F(TargetScreen, SearchFiltersTheOpenListAndAPickDuringSearchStoresTheFilteredEntry) {
  auto screen = openTargets(1);
  ASSERT_TRUE(driver.tap(*row(*screen, 0).cropTargetButton.lock()));
  driver.type(screen->searchBar->textField(), "zea");  // the bar applies each edit itself
  EXPECT_EQ(screen->searchBar->text(), "zea");
  EXPECT_TRUE(screen->searching);
  EXPECT_EQ(screen->filteredTableData,
            (std::vector<std::string>{"ZEAMD Zea mays (dent) Corn", "ZEAMX Zea mays Corn"}));
  auto& list = *screen->dropDownTableView.lock();
  EXPECT_EQ(list.numberOfRows(0), 2);
  // Row 1 of the filtered list is "ZEAMX Zea mays Corn". The stored entry is the filtered one, not
  // row 1 of the whole catalogue.
  ASSERT_TRUE(driver.selectRow(list, {0, 1}));
  driver.settle();
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 0)->category, "ZEAMX Zea mays Corn");
  EXPECT_EQ(row(*screen, 0).cropTargetButton.lock()->currentTitle(), "ZEAMX");
  // A pick closes the drop-down.
  EXPECT_TRUE(screen->dropDownView.lock()->isHidden());
}

// In the browser the screen takes touches as soon as it is drawn, while it still slides in: a person quick
// to search keeps the editing and every key typed once the screen has appeared.
TEST_F(TargetScreen, ASearchStartedWhileTheScreenSlidesInKeepsItsEditingAndEveryKey) {
  // A navigation of the fixture's opener is shown and settled first, so the push below is the only
  // transition running.
  navigation = std::make_shared<platform::ui::NavigationController>(opener);
  driver.show(navigation);
  driver.settle();
  AssessmentCreatingData record;
  record.title = "AB7";
  record.noOfAssTarget = "1";
  auto screen = instantiate<NamingOfTargetVCNew>("Main", "NamingOfTargetVCNew");
  screen->assessmentCreatingData = record;
  navigation->pushViewController(screen, true);
  // The push is animated and still running, so the taps and keys below arrive while the screen
  // slides in.
  ASSERT_TRUE(platform::ui::Application::shared().transitions().isBusy());

  // Keys go to whatever edits, as the page's keyboard sends them (the search bar applies each edit itself).
  auto typeKey = [&](const std::string& key) {
    // Sends a key only to the field that is first responder at that moment, and reports false when
    // nothing edits.
    auto* editing = dynamic_cast<platform::ui::TextField*>(platform::ui::Application::shared().firstResponder());
    if (editing == nullptr) return false;
    driver.type(*editing, key);
    return true;
  };
  ASSERT_TRUE(driver.tap(*row(*screen, 0).cropTargetButton.lock()));
  ASSERT_TRUE(driver.tap(screen->searchBar->textField()));
  ASSERT_TRUE(typeKey("z"));
  driver.settle();  // the push ends: the screen has appeared
  EXPECT_TRUE(screen->searchBar->isFirstResponder()) << "the search still edits";
  EXPECT_TRUE(typeKey("e"));
  EXPECT_TRUE(typeKey("a"));
  EXPECT_EQ(screen->searchBar->text(), "zea");
  EXPECT_EQ(screen->filteredTableData,
            (std::vector<std::string>{"ZEAMD Zea mays (dent) Corn", "ZEAMX Zea mays Corn"}));
}

// The question before building: true for a new assessment and for a change of targets, which keeps the
// values of the targets that stay.
constexpr const char* kBuildQuestion =
    "Build the assessment table with these targets now? New targets start with empty values; values already "
    "entered for a target that stays are kept.";

// Row 0 gets group, target and count 2; row 1 is left without a count, so the first confirm is
// refused.
TEST_F(TargetScreen, ConfirmWantsEveryCountThenBuildsAndOpensThePlotTable) {
  auto screen = openTargets(2);
  pick(*screen, row(*screen, 0).assessGroupButton, "EC  Efficacy Count");
  pick(*screen, row(*screen, 0).cropTargetListButton, "N-A = Not Applicable");
  typeSubsamples(*screen, 0, "2");
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle(1);
  EXPECT_NE(driver.findByText(platform::ui::localizedText("Pleasefillsubsamplesmandatory")), nullptr);
  // The message closes by itself; three seconds later the next confirm starts with none on screen.
  driver.advance(3);
  driver.settle();

  // "0" is refused like an absent count.
  typeSubsamples(*screen, 1, "0");
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle(1);
  EXPECT_NE(driver.findByText(platform::ui::localizedText("Pleasefillsubsamplesmandatory")), nullptr)
      << "zero subsamples count as missing";
  driver.advance(3);
  driver.settle();

  typeSubsamples(*screen, 1, "3");
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle();
  EXPECT_NE(driver.findByText(kBuildQuestion), nullptr);
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  driver.advance(3);
  driver.settle();
  auto* plotTable = dynamic_cast<TreatmentTableVC*>(navigation->viewControllers().back().get());
  ASSERT_NE(plotTable, nullptr);
  EXPECT_TRUE(plotTable->fromCreatingMode);
  ASSERT_NE(plotTable->assessment, nullptr);
  // The subsample count is the sum of the rows: 2 + 3 = 5.
  EXPECT_EQ(plotTable->assessment->numberOfSubSample(), "5");
  // 3 treatments times 2 replications give 6 plots. Each has 2 targets times the larger count, 3,
  // so 6 samples.
  EXPECT_EQ(plotsInCreationOrder(*plotTable->assessment).size(), 6u);
  EXPECT_EQ(samplesInOrder(*plotsInCreationOrder(*plotTable->assessment)[0]).size(), 6u);
  // Row 0's name joins the codes of its group and target; row 1 had no picks and is named "".
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"EC N-A", ""}));
}

TEST_F(TargetScreen, RepeatedTapsOnTheBuildConfirmationsYesBuildOnce) {
  // The rounds share the store. One build each leaves 1 assessment after the 2-tap round and 2
  // after the 3-tap round, which is taps - 1.
  for (const int taps : {2, 3}) {
    SCOPED_TRACE(std::to_string(taps) + " taps on Yes");
    auto screen = openTargets(1);
    pick(*screen, row(*screen, 0).assessGroupButton, "EC  Efficacy Count");
    pick(*screen, row(*screen, 0).cropTargetListButton, "N-A = Not Applicable");
    typeSubsamples(*screen, 0, "2");
    ASSERT_TRUE(driver.tap("confirmButton"));
    driver.settle();
    for (int i = 0; i < taps; ++i) driver.tap("yesButton");
    driver.settle();
    driver.advance(3);
    driver.settle();
    const auto stack = driver.navigationStack();
    EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                            [](auto* shown) { return dynamic_cast<TreatmentTableVC*>(shown) != nullptr; }),
              1);
    EXPECT_EQ(SqliteReader(storeFile()).column("SELECT Z_PK FROM ZASSESSMENT").size(),
              static_cast<std::size_t>(taps - 1));
    // The notice that the table is set up closes by itself.
    driver.advance(3);
    // Back to the root, so the next round opens a new screen.
    navigation->popToRootViewController(false);
    driver.settle();
  }
}

TEST_F(TargetScreen, TheCountTypedLastCountsWhenConfirmEndsItsEditing) {
  auto screen = openTargets(2);
  typeSubsamples(*screen, 0, "2");
  // Row 1's count is typed but not ended; confirm must end the editing before it checks the
  // counts.
  ASSERT_TRUE(driver.type(*row(*screen, 1).subSampleField.lock(), "3"));  // still being edited
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle(1);
  EXPECT_EQ(driver.findByText(platform::ui::localizedText("Pleasefillsubsamplesmandatory")), nullptr);
  EXPECT_NE(driver.findByAccessibilityId("yesButton"), nullptr) << "the question before building";
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 1)->subSample, "3");
}

TEST_F(TargetScreen, ColumnHeadsAreSmallOnlyOnTheSmallPhonesInGerman) {
  struct Case {
    const char* simulatedModel;
    const char* language;
    double size;
  };
  // Size 10 only for German on the first two models listed; English and the other models keep 14.
  const Case cases[] = {{"iPhone7,2", "de", 10},
                        {"iPhone5,1", "de", 10},
                        {"iPhone7,2", "en", 14},
                        {"iPhone10,4", "de", 14},
                        {"iPhone7,1", "de", 14}};
  for (const auto& c : cases) {
    // The device profile names the model, and the process tells the application, as the host does.
    ScopedEnvironment environment;
    // Clears any model the host process announces, so the model comes from the profile set below.
    environment.set("SIMULATOR_MODEL_IDENTIFIER", nullptr);
    auto profile = platform::DeviceProfile::current();
    profile.language = c.language;
    profile.model = c.simulatedModel;
    platform::DeviceProfile::setForTesting(profile);
    platform::ui::exportSimulatedDeviceModel();
    auto screen = instantiate<NamingOfTargetVCNew>("Main", "NamingOfTargetVCNew");
    // A record with one target is enough for the screen to load its heads.
    screen->assessmentCreatingData = AssessmentCreatingData{};
    screen->assessmentCreatingData->noOfAssTarget = "1";
    screen->loadViewIfNeeded();
    for (const auto& head : {screen->viewMajLabel, screen->viewMinLabel, screen->viewMaxLabel}) {
      EXPECT_EQ(head.lock()->font().size, c.size) << c.simulatedModel << " " << c.language;
    }
  }
}

// Outside the small German phones the seven heads read as one row: one size, each above its own column.
TEST_F(TargetScreen, EachColumnHeadStandsOverItsColumnAtTheSizeOfTheOthers) {
  for (const char* storyboard : {"Main", "iPad"}) {
    SCOPED_TRACE(storyboard);
    auto screen = openTargets(1, storyboard);
    auto& cell = row(*screen, 0);
    // Each head paired with the column it stands over. The outlets named Maj, Min and Max head the
    // type, part-rated and subsample columns.
    const std::pair<std::weak_ptr<platform::ui::Label>, std::shared_ptr<platform::ui::View>> columns[] = {
        {screen->viewAssessmentGroupLabel, cell.assessGroupButton.lock()},
        {screen->viewCroptargetLabel, cell.cropTargetButton.lock()},
        {screen->viewTargetLabel, cell.cropTargetListButton.lock()},
        {screen->viewMajLabel, cell.assessmentTypeButton.lock()},
        {screen->viewAssessmentUnitLabel, cell.assessmentUnitButton.lock()},
        {screen->viewMinLabel, cell.partRatedButton.lock()},
        {screen->viewMaxLabel, cell.subSampleField.lock()}};
    auto& root = screen->view();
    for (const auto& [headOutlet, field] : columns) {
      const auto head = headOutlet.lock();
      SCOPED_TRACE(head->text());
      EXPECT_EQ(head->font().size, 14);
      const auto headLeft = head->convert(platform::ui::Point{0, 0}, root).x;
      const auto fieldLeft = field->convert(platform::ui::Point{0, 0}, root).x;
      // Centres in the root view may differ by at most one point.
      EXPECT_NEAR(headLeft + head->frame().width() / 2, fieldLeft + field->frame().width() / 2, 1);
      EXPECT_LE(head->frame().width(), field->frame().width() + 1) << "a head no wider than its column";
    }
    navigation->popToRootViewController(false);
    driver.settle();
  }
}

// The screen's look, set when it loads, on phone and tablet alike.
TEST_F(TargetScreen, TheButtonsTitlesAndRowsTakeTheScreensLook) {
  using platform::ui::Color;
  for (const char* storyboard : {"Main", "iPad"}) {
    SCOPED_TRACE(storyboard);
    auto screen = openTargets(2, storyboard);
    auto ok = screen->growthStageOkbutton.lock();
    EXPECT_EQ(ok->titleColor(platform::ui::kControlStateNormal), Color::black()) << "OK";
    EXPECT_EQ(ok->layer().borderWidth, 1);
    EXPECT_EQ(ok->layer().borderColor, Color::white());
    auto growthStage = screen->growthStageButton.lock();
    EXPECT_EQ(growthStage->titleLabel().font(), platform::ui::Font::boldSystem(16));
    for (const auto& button : {screen->backButton.lock(), screen->nextButton.lock(), growthStage}) {
      SCOPED_TRACE(button->currentTitle());
      EXPECT_EQ(button->layer().borderWidth, 2);
      EXPECT_EQ(button->layer().borderColor, Color::white());
      EXPECT_EQ(button->layer().cornerRadius, 2);
    }
    for (platform::ui::Label* twoLines : {&growthStage->titleLabel(), screen->growthStageLabel.lock().get()}) {
      SCOPED_TRACE(twoLines->text());
      EXPECT_EQ(twoLines->numberOfLines(), 2);
      EXPECT_TRUE(twoLines->adjustsFontSizeToFitWidth());
      EXPECT_EQ(twoLines->minimumScaleFactor(), 0.4);
    }
    auto code = screen->croptargetlabel.lock();
    EXPECT_EQ(code->numberOfLines(), 1);
    EXPECT_TRUE(code->adjustsFontSizeToFitWidth());
    EXPECT_GT(code->minimumScaleFactor(), 0) << "the code caption shrinks";
    // A bottom inset of 44 on the target table.
    EXPECT_EQ(screen->tableViewObject.lock()->contentInset().bottom, 44);
    navigation->popToRootViewController(false);
    driver.settle();
  }
}

// The device profile's model is the device the screen runs on: its screen decides the OK button's width.
TEST_F(TargetScreen, TheGrowthStageOkButtonIsNarrowOnThePhonesOf1334PixelsOnly) {
  struct Case {
    const char* idiom;
    const char* model;
    double width;
    const char* line;
  };
  const Case cases[] = {{"phone", "iPhone7,2", 80, "iPhone 5 or 5S or 5C"},
                        {"phone", "iPhone12,8", 80, "iPhone 5 or 5S or 5C"},
                        {"phone", "iPhone5,1", 110, "Unknown"},
                        {"phone", "iPhone7,1", 110, "Unknown"},
                        {"phone", "", 110, "Unknown"},
                        {"pad", "", 100, nullptr},
                        {"pad", "iPad8,1", 100, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.idiom) + " " + c.model);
    auto profile = platform::DeviceProfile::current();
    profile.idiom = c.idiom;
    profile.model = c.model;
    platform::DeviceProfile::setForTesting(profile);
    // The application is reset so the screen is built under the idiom of the profile just set.
    platform::ui::Application::shared().reset();
    // Tablet profiles load the "iPad" storyboard, phones "Main".
    auto screen = instantiate<NamingOfTargetVCNew>(profile.isPad() ? "iPad" : "Main", "NamingOfTargetVCNew");
    screen->assessmentCreatingData = AssessmentCreatingData{};
    screen->assessmentCreatingData->noOfAssTarget = "1";
    platform::console::beginCapture();
    driver.show(std::make_shared<platform::ui::NavigationController>(screen));
    driver.settle();
    const auto lines = platform::console::endCapture();
    EXPECT_EQ(screen->growthStageOkbutton.lock()->frame().width(), c.width);
    // Each of the two console lines must appear just when the case names it, so tablets write
    // neither.
    for (const char* line : {"iPhone 5 or 5S or 5C", "Unknown"}) {
      const bool written = std::find(lines.begin(), lines.end(), line) != lines.end();
      EXPECT_EQ(written, c.line != nullptr && std::string_view(c.line) == line) << line;
    }
  }
}

TEST_F(TargetScreen, AnOlderTargetRowsFinishedNameGoesToItsRow) {
  auto screen = openTargets(2);
  // A cell of the older kind, tied to a row only by its index.
  TargetCell cell;
  auto field = std::make_shared<platform::ui::TextField>();
  field->setText("EC ABUTH");
  cell.uiTargetNameTextField = field;
  cell.index = 1;
  std::shared_ptr<TextfielOfTargetCellDelegate> answers = screen;
  answers->editingFinished(cell);
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"", "EC ABUTH"}));
  cell.index = 2;
  // Index 2 lies beyond the two rows, so targetName keeps its size.
  answers->editingFinished(cell);
  EXPECT_EQ(screen->targetName.size(), 2u) << "a row beyond the table changes nothing";
}

TEST_F(TargetScreen, StarsMarkUpToTenFavouritesTheFilterShowsThemAndEachOpeningStartsUnfiltered) {
  auto screen = openTargets(1);
  auto& list = *screen->dropDownTableView.lock();
  // Scrolls the entry into view first, since cellForRow gives nothing for a row not laid out.
  auto star = [&](int entry) -> platform::ui::Button& {
    list.scrollToItem({0, entry});
    list.layoutIfNeeded();
    return *dynamic_cast<DropDownCell&>(*list.cellForRow({0, entry})).favouriteButton.lock();
  };
  auto tapStar = [&](int entry) {
    ASSERT_TRUE(driver.tap(star(entry))) << entry;
    driver.settle();
  };
  auto storedCrops = [] {
    return platform::UserDefaults::standard()
        .stringArray("SavedCropFavArray")
        .value_or(std::vector<std::string>{});
  };
  ASSERT_TRUE(driver.tap(*row(*screen, 0).cropTargetButton.lock()));
  driver.settle();
  const auto crops = screen->dropDownTableViewData;
  ASSERT_GT(crops.size(), 11u);
  // Ten stars on the first ten crops are stored in the order tapped.
  for (int entry = 0; entry < 10; ++entry) tapStar(entry);
  EXPECT_EQ(star(9).image(platform::ui::kControlStateNormal), "stargold");
  EXPECT_EQ(storedCrops(), std::vector<std::string>(crops.begin(), crops.begin() + 10));

  // The eleventh star brings the limit alert and stays plain; ten remain stored.
  tapStar(10);
  auto* alert = driver.visibleAs<platform::ui::AlertController>();
  ASSERT_NE(alert, nullptr) << "an eleventh favourite is refused";
  EXPECT_EQ(alert->message(), "Favourites Limit is Exceeding! Favourite Limit is 10");
  ASSERT_TRUE(driver.tapText("OK"));
  driver.settle();
  EXPECT_EQ(star(10).image(platform::ui::kControlStateNormal), "starplain");
  EXPECT_EQ(storedCrops().size(), 10u);

  tapStar(3);
  EXPECT_EQ(star(3).image(platform::ui::kControlStateNormal), "starplain");
  EXPECT_EQ(storedCrops().size(), 9u);

  // The filter lists only the nine favourites and hides the search bar.
  ASSERT_TRUE(driver.tap(*screen->favouritesStarButton.lock()));
  driver.settle();
  EXPECT_EQ(list.numberOfRows(0), 9) << "the filter shows the favourites only";
  EXPECT_TRUE(screen->searchBar->isHidden());
  // In the filtered list entry 0 is crops[0]. Unmarking it takes it off the list, and crops[1]
  // becomes the first stored.
  tapStar(0);
  EXPECT_EQ(list.numberOfRows(0), 8) << "unmarking in the filter takes the entry off the list";
  EXPECT_EQ(storedCrops().front(), crops[1]);

  screen->dismissDropDownList(nullptr);
  driver.settle();
  // Opened again from another button, the list starts with the filter off and the search bar
  // shown.
  ASSERT_TRUE(driver.tap(*row(*screen, 0).cropTargetListButton.lock()));
  driver.settle();
  EXPECT_EQ(screen->favouritesStarButton.lock()->image(platform::ui::kControlStateNormal), "starplain");
  EXPECT_FALSE(screen->searchBar->isHidden());
  EXPECT_EQ(list.numberOfRows(0), static_cast<int>(screen->dropDownTableViewData.size()))
      << "a new opening starts with the filter off";
}

// On a full device a star that cannot be stored is not shown as set or unset: it goes back, the person is
// told, and the stored favourites stay as they were.
TEST_F(TargetScreen, AStarThatCannotBeStoredGoesBackAndThePersonIsTold) {
  // A 256 KiB disk, skipped where it cannot be mounted. The settings' folder becomes a link to it,
  // so saved favourites are written there.
  SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
  auto& defaults = platform::UserDefaults::standard();
  const auto defaultsFolder = defaults.filePath().parent_path();
  std::filesystem::remove_all(defaultsFolder);
  std::filesystem::create_directory_symlink(disk.path(), defaultsFolder);

  auto screen = openTargets(1);
  auto& list = *screen->dropDownTableView.lock();
  // No scrolling here: entries 0 and 1 are the only ones read.
  auto star = [&](int entry) -> platform::ui::Button& {
    return *dynamic_cast<DropDownCell&>(*list.cellForRow({0, entry})).favouriteButton.lock();
  };
  auto storedCrops = [&] {
    // Rereads the file each time, so the check sees what reached the disk, not what is in memory.
    defaults.reloadFromDisk();
    return defaults.stringArray("SavedCropFavArray").value_or(std::vector<std::string>{});
  };
  auto alertOnScreen = [&]() -> std::string {
    auto* alert = driver.visibleAs<platform::ui::AlertController>();
    return alert ? alert->message() : "";
  };
  ASSERT_TRUE(driver.tap(*row(*screen, 0).cropTargetButton.lock()));
  driver.settle();
  const auto crops = screen->dropDownTableViewData;
  // While there is room, the first star is stored.
  ASSERT_TRUE(driver.tap(star(0)));
  driver.settle();
  ASSERT_EQ(storedCrops(), std::vector<std::string>{crops[0]});

  disk.fill();
  struct Case {
    const char* name;
    int entry;
    const char* image;  // the star's image afterwards: as before the tap
  };
  // Both a new star and a removed one must fail the same way: the message, the image as before the
  // tap and the in-memory list unchanged.
  for (const Case& c : {Case{"a new star", 1, "starplain"}, Case{"a star taken off", 0, "stargold"}}) {
    SCOPED_TRACE(c.name);
    platform::console::beginCapture();
    ASSERT_TRUE(driver.tap(star(c.entry)));
    driver.settle();
    platform::console::endCapture();
    EXPECT_EQ(alertOnScreen(), platform::ui::localizedText("FavouriteNotSaved"));
    EXPECT_EQ(star(c.entry).image(platform::ui::kControlStateNormal), std::string(c.image));
    EXPECT_EQ(screen->favourites.crops, std::vector<std::string>{crops[0]});
    ASSERT_TRUE(driver.tapText("OK"));
    driver.settle();
  }
  EXPECT_EQ(storedCrops(), std::vector<std::string>{crops[0]});

  // With room again, a star is stored.
  disk.release();
  ASSERT_TRUE(driver.tap(star(1)));
  driver.settle();
  EXPECT_EQ(alertOnScreen(), "");
  EXPECT_EQ(storedCrops(), (std::vector<std::string>{crops[0], crops[1]}));
}

TEST_F(TargetScreen, VoiceCommandsConfirmAnswerTheQuestionRearmAndLeave) {
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  // Looks up the spoken word for a command in the loaded keys.
  auto word = [&](const char* command) { return speechWord(*keys, command); };
  auto screen = openTargets(1);
  auto* voiceDelegate = static_cast<SpeechControllerDelegate*>(screen.get());
  struct Case {
    const char* command;
    bool answer;
    bool rearms;
  };
  // For each command the controller's delegate is cleared first, so a screen that re-arms is
  // visible one second later. previous, next and clear are answered and re-arm; delete is neither.
  for (const Case c : {Case{"previous", true, true}, Case{"next", true, true}, Case{"clear", true, true},
                       Case{"delete", false, false}}) {
    sharedSpeechController().delegate.reset();
    EXPECT_EQ(screen->speechRecognized(word(c.command), ""), c.answer) << c.command;
    driver.advance(1.0);
    driver.settle();
    EXPECT_EQ(sharedSpeechController().delegate.lock().get() == voiceDelegate, c.rearms) << c.command;
  }

  // "copy" acts as confirm and answers false. With no count entered, it brings the missing-count
  // message.
  EXPECT_FALSE(screen->speechRecognized(word("copy"), "")) << "copy confirms";
  driver.settle(1);
  EXPECT_NE(driver.findByText(platform::ui::localizedText("Pleasefillsubsamplesmandatory")), nullptr);
  driver.advance(3);
  driver.settle();

  typeSubsamples(*screen, 0, "2");
  // The command is also taken when it comes as the second text.
  screen->speechRecognized("", word("copy"));
  driver.settle(1);
  ASSERT_NE(driver.findByAccessibilityId("yesButton"), nullptr);
  // "no" closes the question and the screen stays on top.
  EXPECT_FALSE(screen->speechRecognized(word("no"), ""));
  driver.settle();
  EXPECT_EQ(driver.findByAccessibilityId("yesButton"), nullptr) << "no closes the question";
  EXPECT_EQ(navigation->viewControllers().back(), screen);

  screen->speechRecognized(word("copy"), "");
  driver.settle(1);
  // "yes" answers true, builds, and opens the plot table.
  EXPECT_TRUE(screen->speechRecognized(word("yes"), ""));
  driver.settle();
  driver.advance(3);
  driver.settle();
  EXPECT_NE(dynamic_cast<TreatmentTableVC*>(navigation->viewControllers().back().get()), nullptr)
      << "yes builds and opens the plot table";
}

TEST_F(TargetScreen, SpokenBackLeavesTheScreen) {
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  auto screen = openTargets(1);
  EXPECT_TRUE(screen->speechRecognized(speechWord(*keys, "back"), ""));
  driver.settle();
  EXPECT_NE(navigation->viewControllers().back(), screen);
  // An unknown phrase is not answered.
  EXPECT_FALSE(screen->speechRecognized("SOMETHING ELSE", ""));
}

TEST_F(TargetScreen, AFailedRebuildSaysSoAndOpensNoEarlierBuild) {
  auto source = storeAssessment(delegate, StoredAssessmentPlan{});
  auto screen = openTargets(1);
  // A change of targets whose earlier build is still held by the screen.
  screen->changeMode = true;
  screen->selectedAssessment = source;
  screen->assessment = source;         // as an earlier build left it
  // didClickYes answers true even though the rebuild fails for want of a subsample count.
  ASSERT_TRUE(screen->didClickYes());  // no subsample count: nothing can be rebuilt
  driver.settle(1);
  driver.advance(3);
  driver.settle();
  EXPECT_NE(driver.findByText(platform::ui::localizedText("assessmentNotBuilt")), nullptr);
  EXPECT_EQ(navigation->viewControllers().back(), screen);
  // The held assessment is cleared, so the earlier build is not opened in place of the failed one.
  EXPECT_EQ(screen->assessment, nullptr);
}

// The store's folder on a full disk: a new build or a change of targets the store refuses leaves the store
// and the context as they were, tells the person on the target screen, and works once there is room.
TEST_F(TargetScreen, ABuildOrRebuildTheStoreRefusesChangesNothingAndTells) {
  // A 1 MiB disk under the documents folder; here a disk that cannot be mounted fails the test
  // instead of skipping it.
  SmallDisk disk(1024 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.whyNotMounted();
  std::filesystem::remove_all(documents());
  std::filesystem::create_directory_symlink(disk.path(), documents());
  auto source = storeAssessment(delegate, StoredAssessmentPlan{});
  auto storedAssessments = [&] {
    return SqliteReader(storeFile()).column("SELECT Z_PK FROM ZASSESSMENT ORDER BY Z_PK");
  };
  struct Build {
    const char* name;
    bool changeOfTargets;
  };
  for (const auto& build : {Build{"a new assessment", false}, Build{"a change of targets", true}}) {
    SCOPED_TRACE(build.name);
    auto screen = instantiate<NamingOfTargetVCNew>("Main", "NamingOfTargetVCNew");
    // A new record for the first round; a change of the stored assessment for the second.
    screen->assessmentCreatingData =
        build.changeOfTargets ? targetChangeRecordOf(*source, "T11") : newAssessmentRecord(3, 2, 1);
    screen->changeMode = build.changeOfTargets;
    screen->selectedAssessment = build.changeOfTargets ? source : nullptr;
    push(screen);
    // Definitions are set directly, so only the full disk can stop the build.
    screen->assessmentDataArray = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 2, 0)};
    const auto before = storedAssessments();

    // Filled after the screen opened and the store was counted, so only the build's save meets the
    // full disk.
    disk.fill();
    platform::console::beginCapture();
    ASSERT_TRUE(screen->didClickYes());
    driver.settle(1);
    driver.advance(3);
    driver.settle();
    platform::console::endCapture();
    auto* notice = driver.visibleAs<CustomYesOnlyAlertVC>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->uiContentLabel->text(), platform::ui::localizedText(kStorageFullNotKeptKey));
    ASSERT_TRUE(driver.tap("yesButton"));
    driver.settle();
    EXPECT_EQ(navigation->viewControllers().back(), screen);
    EXPECT_EQ(screen->assessment, nullptr);
    // The store's rows, the context and the source are as before the refused build.
    EXPECT_EQ(storedAssessments(), before);
    EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
    EXPECT_FALSE(source->isDeleted());

    // With room again the same Yes builds and opens the plot table.
    disk.release();
    ASSERT_TRUE(screen->didClickYes());
    driver.settle(1);
    driver.advance(3);
    driver.settle();
    auto* plotTable = dynamic_cast<TreatmentTableVC*>(navigation->viewControllers().back().get());
    ASSERT_NE(plotTable, nullptr);
    EXPECT_NE(storedAssessments(), before);
    // A change of targets replaces the stored tree, so the rebuilt assessment becomes the source.
    if (build.changeOfTargets) source = plotTable->assessment;
    navigation->popToRootViewController(false);
    driver.settle();
  }
}

// A change of targets of an assessment whose stored definitions cannot be read: the screen says so when it
// opens, and the rebuild is refused with its message; the old tree stays and the application goes on.
TEST_F(TargetScreen, UnreadableTargetDefinitionsAreNotRebuilt) {
  auto source = storeAssessment(delegate, StoredAssessmentPlan{});
  // Definitions the screen cannot read back.
  source->setTargetArrayData(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
  EXPECT_TRUE(delegate.saveContext());
  AssessmentCreatingData record = targetChangeRecordOf(*source, "T11");
  auto screen = instantiate<NamingOfTargetVCNew>("Main", "NamingOfTargetVCNew");
  screen->assessmentCreatingData = record;
  screen->changeMode = true;
  screen->selectedAssessment = source;
  // Captured around the push because the message and the console line come as the screen opens.
  platform::console::beginCapture();
  push(screen);
  const auto lines = platform::console::endCapture();
  EXPECT_NE(driver.findByText(platform::ui::localizedText("targetDefinitionsUnreadable")), nullptr);
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Unarchive Error - Can't encode data: ")));

  screen->assessmentDataArray = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 2, 0)};
  // The rebuild is refused with the not-built message. The store still holds one assessment, the
  // source.
  ASSERT_TRUE(screen->didClickYes());
  driver.settle(1);
  driver.advance(3);
  driver.settle();
  EXPECT_NE(driver.findByText(platform::ui::localizedText("assessmentNotBuilt")), nullptr);
  auto stored = delegate.managedObjectContext().fetch<Assessment>({Assessment::kEntityName});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front(), source);
}

TEST_F(TargetScreen, EditingACountLiftsTheScreenOutOfTheKeyboardsWayUntilTheEditEnds) {
  auto screen = openTargets(3);
  const double top = screen->view().frame().y();
  for (int number : {0, 1, 2}) {
    auto& field = *row(*screen, number).subSampleField.lock();
    ASSERT_TRUE(driver.tap(field));
    // While a count edits, the screen is lifted 70 points. Return puts it back, and settling does
    // not move it again.
    EXPECT_EQ(screen->view().frame().y(), top - 70) << number;
    ASSERT_TRUE(driver.type(field, std::to_string(number + 1)));
    driver.pressReturn(field);
    EXPECT_EQ(screen->view().frame().y(), top) << number;
    driver.settle();
    EXPECT_EQ(screen->view().frame().y(), top) << number;
  }
  // With every edit ended, the growth-stage panel still opens.
  ASSERT_TRUE(driver.tap("growthStageButton"));
  EXPECT_FALSE(screen->growthStageView.lock()->isHidden());
}

TEST_F(TargetScreen, RowsAreAddedUpToNinetyNineThenTheLimitAlertKeepsTheCount) {
  auto screen = openTargets(98);
  // From 98 rows one add reaches 99: the count, both tables and the name list grow together.
  ASSERT_TRUE(driver.tap("addRowButton"));
  driver.settle();
  EXPECT_EQ(screen->assessmentCreatingData->noOfAssTarget, "99");
  EXPECT_EQ(screen->tableViewObject.lock()->numberOfRows(0), 99);
  EXPECT_EQ(screen->tabeleViewGrowthStage.lock()->numberOfRows(0), 99);
  EXPECT_EQ(screen->targetName.size(), 99u);
  EXPECT_EQ(driver.findByText("Target Limit Exceeding! Limit is 99"), nullptr);

  // A further add brings the limit message and leaves all four at 99.
  ASSERT_TRUE(driver.tap("addRowButton"));
  driver.settle();
  EXPECT_NE(driver.findByText("Target Limit Exceeding! Limit is 99"), nullptr);
  EXPECT_EQ(screen->assessmentCreatingData->noOfAssTarget, "99");
  EXPECT_EQ(screen->tableViewObject.lock()->numberOfRows(0), 99);
  EXPECT_EQ(screen->targetName.size(), 99u);
}

TEST_F(TargetScreen, GrowthStagesAreTypedInTheirPanelAndStoredIntoTheirOwnRow) {
  auto screen = openTargets(3);
  pick(*screen, row(*screen, 1).cropTargetButton, "ZEAMX Zea mays Corn");
  pick(*screen, row(*screen, 1).cropTargetListButton, "N-A = Not Applicable");
  ASSERT_TRUE(driver.tap("growthStageButton"));
  driver.settle();
  ASSERT_FALSE(screen->growthStageView.lock()->isHidden());
  auto& stages = *screen->tabeleViewGrowthStage.lock();
  auto& stageRow = dynamic_cast<NamingTargetGS&>(*stages.cellForRow({0, 1}));
  // The panel row names its target by the codes of its crop and target picks joined by "/".
  EXPECT_EQ(stageRow.targetNameLabel.lock()->text(), "ZEAMX/N-A");

  // Stage 1: upper-cased, no blanks or hyphens. Stage 2: three digits at most, ended by the bar's "Done".
  auto& maj1 = *stageRow.maj1TextField.lock();
  // type answers false because keys were refused. Traced: "bb-ch 1" loses the hyphen and the blank
  // and is upper-cased to "BBCH1".
  EXPECT_FALSE(driver.type(maj1, "bb-ch 1"));
  EXPECT_EQ(maj1.text(), "BBCH1");
  maj1.resignFirstResponder();
  auto& max2 = *stageRow.max2TextField.lock();
  // Traced: "x" is refused, and "7" would be a fourth digit, leaving "456".
  EXPECT_FALSE(driver.type(max2, "4x567"));
  EXPECT_EQ(max2.text(), "456");
  auto* bar = dynamic_cast<platform::ui::Toolbar*>(max2.inputAccessoryView().get());
  ASSERT_NE(bar, nullptr) << "the number pad has a Done bar";
  ASSERT_EQ(bar->items().size(), 1u);
  EXPECT_EQ(bar->items()[0]->currentTitle(), "Done");
  ASSERT_TRUE(driver.tap(*bar->items()[0]));
  EXPECT_FALSE(max2.isEditing());
  driver.settle();

  // OK closes the panel and stores the stages into row 1's record beside its picks. Rows 0 and 2
  // still have no record.
  ASSERT_TRUE(driver.tap("growthStageOk"));
  EXPECT_TRUE(screen->growthStageView.lock()->isHidden());
  const auto* stored = definitionOfRow(screen->assessmentDataArray, 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->maj1, "BBCH1");
  EXPECT_EQ(stored->max2, "456");
  EXPECT_EQ(stored->category, "ZEAMX Zea mays Corn") << "the row's picks stay";
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 0), nullptr);
  EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, 2), nullptr);
}

TEST_F(TargetScreen, TheLastGrowthStageRowMakesRoomForTheKeyboardLastShown) {
  auto screen = openTargets(3);
  auto& stages = *screen->tabeleViewGrowthStage.lock();
  ASSERT_TRUE(driver.tap("growthStageButton"));
  driver.settle();
  auto& stageRow = dynamic_cast<NamingTargetGS&>(*stages.cellForRow({0, 0}));
  auto& maj1 = *stageRow.maj1TextField.lock();
  ASSERT_TRUE(maj1.becomeFirstResponder());
  auto& application = platform::ui::Application::shared();
  // The keyboard height the platform gives for this idiom and window size.
  const double keyboard =
      platform::ui::keyboardHeight(application.userInterfaceIdiom(), application.keyWindow().bounds().size);
  EXPECT_EQ(screen->Keybaord_height, keyboard) << "known since the screen appeared";
  // Every row is 95 points high except the last, which adds the keyboard's height so it can still
  // be scrolled above the keyboard.
  EXPECT_EQ(screen->heightForRow(stages, {0, 0}), 95);
  EXPECT_EQ(screen->heightForRow(stages, {0, 1}), 95);
  EXPECT_EQ(screen->heightForRow(stages, {0, 2}), 95 + keyboard);

  // The number pad's bar counts into the keyboard.
  auto& maj2 = *stageRow.maj2TextField.lock();
  ASSERT_TRUE(maj2.becomeFirstResponder());
  // The number pad's Done bar adds 50 to the height the screen keeps.
  EXPECT_EQ(screen->Keybaord_height, keyboard + 50);
}

// While the number pad and its bar are up, the growth-stage panel keeps its OK out from under them and
// the edited row in sight above them; when they go, the rows stand where they stood before.
TEST_F(TargetScreen, TheGrowthStagePanelStaysUsableWhileTheNumberPadIsUp) {
  using platform::ui::UserInterfaceIdiom;
  struct Case {
    UserInterfaceIdiom idiom;
    const char* storyboard;
    int rows;
    int editedRow;  // a row the keyboard would cover
  };
  // Edited rows chosen low enough that the keyboard covers them: row 1 of 3 on a phone, row 7 of
  // 12 on a tablet.
  for (const auto& c : {Case{UserInterfaceIdiom::phone, "Main", 3, 1}, Case{UserInterfaceIdiom::pad, "iPad", 12, 7}}) {
    SCOPED_TRACE(c.storyboard);
    platform::ui::Application::shared().setUserInterfaceIdiom(c.idiom);
    auto screen = openTargets(c.rows, c.storyboard);
    ASSERT_TRUE(driver.tap("growthStageButton"));
    driver.settle();
    auto& stages = *screen->tabeleViewGrowthStage.lock();
    auto& ok = *screen->growthStageOkbutton.lock();
    // Frames at rest, measured before any keyboard shows, for comparison after it goes.
    const platform::ui::Rect okAtRest = ok.frameInRoot();
    const platform::ui::Rect tableShown = stages.frameInRoot();
    auto fieldOfRow = [&](int number) -> platform::ui::TextField* {
      auto* cell = dynamic_cast<NamingTargetGS*>(stages.cellForRow({0, number}));
      return cell ? cell->max2TextField.lock().get() : nullptr;
    };
    // A field is in sight when it lies between the table's top and the given bottom.
    auto inSight = [&](const platform::ui::TextField* field, double bottom) {
      if (field == nullptr) return false;
      const auto frame = field->frameInRoot();
      return frame.minY() >= tableShown.minY() && frame.maxY() <= bottom;
    };
    ASSERT_TRUE(inSight(fieldOfRow(0), tableShown.maxY()));

    std::optional<platform::ui::Rect> keyboard;
    // Records the frame the keyboard will end at, so the checks below use the keyboard's real top.
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::kKeyboardWillShowNotification,
        [&](const platform::Notification& note) { keyboard = platform::ui::keyboardFrameEnd(note); });
    auto* edited = fieldOfRow(c.editedRow);
    ASSERT_NE(edited, nullptr);
    ASSERT_TRUE(driver.tap(*edited));
    ASSERT_TRUE(keyboard.has_value());
    // A precondition: without it the test would not show the OK being moved.
    ASSERT_GT(okAtRest.maxY(), keyboard->minY()) << "the keyboard would cover the OK where it rests";
    EXPECT_LE(ok.frameInRoot().maxY(), keyboard->minY()) << "the OK stays reachable";
    EXPECT_FALSE(ok.frameInRoot().intersects(edited->frameInRoot())) << "and leaves the edited row free";
    EXPECT_TRUE(inSight(edited, keyboard->minY())) << "the edited row shows above the keyboard";
    ASSERT_TRUE(driver.type(*edited, "31"));

    auto* bar = dynamic_cast<platform::ui::Toolbar*>(edited->inputAccessoryView().get());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(driver.tap(*bar->items()[0]));
    // Done puts the OK back exactly where it rested, and the first row back in sight.
    EXPECT_EQ(ok.frameInRoot(), okAtRest);
    EXPECT_TRUE(inSight(fieldOfRow(0), tableShown.maxY())) << "the first row is back as the keyboard goes";
    driver.settle();
    EXPECT_EQ(definitionOfRow(screen->assessmentDataArray, c.editedRow)->max2, "31");
    ASSERT_TRUE(driver.tap("growthStageOk"));
    EXPECT_TRUE(screen->growthStageView.lock()->isHidden());
    // Each case starts with a new navigation and application state.
    navigation.reset();
    platform::ui::Application::shared().reset();
  }
}

// Editing a growth stage brings its row to the top of the panel's table, as far as the rows reach (the last
// row's extra height is there for it), also when the row was in sight already: every row, on phone and
// tablet, with few targets and with many.
TEST_F(TargetScreen, EditingAGrowthStageScrollsItsRowToTheTop) {
  using platform::ui::UserInterfaceIdiom;
  struct Case {
    UserInterfaceIdiom idiom;
    const char* storyboard;
    int rows;
  };
  for (const auto& c :
       {Case{UserInterfaceIdiom::phone, "Main", 4}, Case{UserInterfaceIdiom::phone, "Main", 12},
        Case{UserInterfaceIdiom::pad, "iPad", 4}, Case{UserInterfaceIdiom::pad, "iPad", 12}}) {
    SCOPED_TRACE(std::string(c.storyboard) + " with " + std::to_string(c.rows) + " targets");
    platform::ui::Application::shared().setUserInterfaceIdiom(c.idiom);
    auto screen = openTargets(c.rows, c.storyboard);
    ASSERT_TRUE(driver.tap("growthStageButton"));
    driver.settle();
    auto& stages = *screen->tabeleViewGrowthStage.lock();
    // Measured at scroll offset zero, so tableTop is where the first row starts.
    stages.scrollToTopLeft({0, 0});
    // Where the table's rows start on the screen (the table's frame in the root moves with its scrolling).
    const double tableTop = stages.frameInRoot().minY();
    for (int number = 0; number < c.rows; ++number) {
      SCOPED_TRACE(number);
      // The row is tapped where the person sees it: from the rows' start, or brought into sight.
      stages.scrollToTopLeft({0, 0});
      stages.scrollToItem({0, number});
      stages.layoutIfNeeded();
      auto* cell = dynamic_cast<NamingTargetGS*>(stages.cellForRow({0, number}));
      ASSERT_NE(cell, nullptr);
      auto* field = cell->maj2TextField.lock().get();
      ASSERT_TRUE(driver.tap(*field));
      driver.settle();
      const double rowTop = stages.frameForItem({0, number})->minY();
      // The largest scroll offset: content height plus bottom inset less the visible height. A row
      // whose top lies beyond it cannot reach the top.
      const double furthest =
          stages.contentSize().height + stages.contentInset().bottom - stages.bounds().size.height;
      if (rowTop <= furthest) {
        EXPECT_EQ(cell->frameInRoot().minY(), tableTop) << "the row is at the top";
      } else {
        EXPECT_EQ(stages.contentOffset().y, furthest) << "the rows are scrolled as far as they go";
      }
      auto* bar = dynamic_cast<platform::ui::Toolbar*>(field->inputAccessoryView().get());
      ASSERT_NE(bar, nullptr);
      ASSERT_TRUE(driver.tap(*bar->items()[0]));
      driver.settle();
    }
    navigation.reset();
    platform::ui::Application::shared().reset();
  }
}

// A change of targets from the counts screen: only the target count can change, the target screen shows
// the assessment's own definitions, and Yes replaces the stored tree by one with the values carried over.
// In a change of targets a stored definition that lacks its type or its part rated shows no subsample
// count, and one that lacks growth stage 1's major or minor shows none of its six growth stages.
TEST_F(TargetScreen, AChangeOfTargetsEmptiesTheCountsAndGrowthStagesOfIncompleteDefinitions) {
  using Stages = std::vector<std::string>;
  // Values for all six growth-stage fields in row order: major, minor, maximum of stage 1, then of
  // stage 2.
  const Stages allStages = {"BBCH1", "10", "20", "3", "4", "5"};
  const Stages noStages(6, "");
  struct Row {
    const char* name;
    void (*strip)(AssetItemsCustom&);
    const char* shownCount;
    Stages shownStages;
  };
  const Row rows[] = {
      {"complete", [](AssetItemsCustom&) {}, "2", allStages},
      {"without a part rated", [](AssetItemsCustom& d) { d.partRated.reset(); }, "", allStages},
      {"without a type", [](AssetItemsCustom& d) { d.assessmentType.reset(); }, "", allStages},
      {"without stage 1's minor", [](AssetItemsCustom& d) { d.min1.reset(); }, "2", noStages},
      {"without stage 1's major", [](AssetItemsCustom& d) { d.maj1.reset(); }, "2", noStages},
  };
  StoredAssessmentPlan plan;
  plan.targets.clear();
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    // Row i's definition, made complete and then stripped as its case says.
    auto definition = targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, i);
    definition.maj1 = allStages[0];
    definition.min1 = allStages[1];
    definition.max1 = allStages[2];
    definition.maj2 = allStages[3];
    definition.min2 = allStages[4];
    definition.max2 = allStages[5];
    rows[i].strip(definition);
    plan.targets.push_back(definition);
  }
  auto source = storeAssessment(delegate, plan);

  // A change of the stored T1 with five targets, one for each case.
  auto record = changeOfStoredT1(std::size(rows));
  auto screen = instantiate<NamingOfTargetVCNew>("Main", "NamingOfTargetVCNew");
  screen->assessmentCreatingData = record;
  screen->changeMode = true;
  screen->selectedAssessment = source;
  push(screen);
  ASSERT_TRUE(driver.tap("growthStageButton"));
  driver.settle();
  auto& stages = *screen->tabeleViewGrowthStage.lock();

  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    SCOPED_TRACE(rows[i].name);
    auto& rowsTable = *screen->tableViewObject.lock();
    // Each row is scrolled into view before row() reads it.
    rowsTable.scrollToItem({0, i});
    rowsTable.layoutIfNeeded();
    EXPECT_EQ(row(*screen, i).assessGroupButton.lock()->currentTitle(), "EC");
    EXPECT_EQ(row(*screen, i).subSampleField.lock()->text(), rows[i].shownCount);
    stages.scrollToItem({0, i});
    stages.layoutIfNeeded();
    auto* cell = dynamic_cast<NamingTargetGS*>(stages.cellForRow({0, i}));
    ASSERT_NE(cell, nullptr);
    Stages shown;
    for (const auto& field : {cell->maj1TextField, cell->min1TextField, cell->max1TextField, cell->maj2TextField,
                              cell->min2TextField, cell->max2TextField})
      shown.push_back(field.lock()->text());
    EXPECT_EQ(shown, rows[i].shownStages);
  }
}

TEST_F(TargetScreen, AChangeOfTargetsLoadsTheOwnDefinitionsAndRebuildsWithTheValuesCarriedOver) {
  StoredAssessmentPlan plan;  // T1, order 1, DAA 14, 3 treatments x 2 replications
  // Stored first, with the same trial, DAA and operator name as the source, so the rebuild must
  // replace the right one.
  plan.targets = {targetDefinition("CC  Crop Condition", "N-A = Not Applicable", 4, 0)};
  plan.operatorName = "OTHER";
  plan.createTime = platform::Date{1'600'000'000.25};
  storeAssessment(delegate, plan);  // stored first, with the same trial, DAA and name
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
                  targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
  plan.operatorName = "ANNA";
  plan.operatorCode = "X1";
  plan.createTime = platform::Date{1'700'000'000.5};
  // In the source's two targets, position k is subsample k / 2 of target k % 2, so position 2 is
  // subsample 1 of target 0.
  plan.values[{"101", 0}] = "11";  // target 0, subsample 0
  plan.values[{"101", 2}] = "12";  // target 0, subsample 1
  plan.values[{"101", 1}] = "21";  // target 1
  plan.values[{"203", 2}] = "7";
  auto source = storeAssessment(delegate, plan);

  openCounts(changeOfStoredT1(2), true, source);
  ASSERT_TRUE(driver.tap("treatmentCount"));
  // The treatment count is not editable in a change, so the key changes nothing.
  ASSERT_TRUE(driver.tap("key9"));
  EXPECT_EQ(labelText("treatmentCount"), "3") << "only the target count is editable";
  ASSERT_TRUE(driver.tap("targetCount"));
  ASSERT_TRUE(driver.tap("key3"));
  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle();
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();

  auto* screen = dynamic_cast<NamingOfTargetVCNew*>(driver.visibleViewController());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->changeMode);
  // The screen loads the operator name and code of the source.
  EXPECT_EQ(screen->operatorTextField.lock()->text(), "ANNA");
  EXPECT_EQ(screen->assessmentTextField.lock()->text(), "X1");
  EXPECT_EQ(row(*screen, 0).assessGroupButton.lock()->currentTitle(), "EC");
  EXPECT_EQ(row(*screen, 0).subSampleField.lock()->text(), "2");
  EXPECT_EQ(row(*screen, 1).assessGroupButton.lock()->currentTitle(), "PE");
  // The third row, added by the raised count, starts empty; it gets a group and one subsample.
  EXPECT_EQ(row(*screen, 2).assessGroupButton.lock()->currentTitle(), "");
  pick(*screen, row(*screen, 2).assessGroupButton, "EC  Efficacy Count");
  typeSubsamples(*screen, 2, "1");

  ASSERT_TRUE(driver.tap("confirmButton"));
  driver.settle();
  EXPECT_NE(driver.findByText(kBuildQuestion), nullptr) << "the same question holds for a change of targets";
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  driver.advance(3);
  driver.settle();
  auto* plotTable = dynamic_cast<TreatmentTableVC*>(navigation->viewControllers().back().get());
  ASSERT_NE(plotTable, nullptr);
  ASSERT_NE(plotTable->assessment, nullptr);
  const auto& rebuilt = *plotTable->assessment;
  EXPECT_NE(plotTable->assessment, source);
  EXPECT_EQ(rebuilt.numberOfTarget(), "3");
  // The subsample count is the sum 2 + 1 + 1 = 4.
  EXPECT_EQ(rebuilt.numberOfSubSample(), "4");
  EXPECT_EQ(rebuilt.operatorname(), "ANNA");

  // Three targets of at most two subsamples: position k is subsample k / 3 of target k % 3.
  auto plots = plotsInCreationOrder(rebuilt);
  ASSERT_EQ(plots.size(), 6u);
  auto values = [](const Treatment& plot) {
    std::vector<std::string> texts;
    for (const auto& sample : samplesInOrder(plot)) texts.push_back(sample->sampleValue().value_or("?"));
    return texts;
  };
  EXPECT_EQ(plots[0]->treatmentNumber(), "101");
  // Traced: positions 0, 1 and 2 are subsample 0 of targets 0, 1 and 2, giving "11", "21" and "".
  // Position 3 is subsample 1 of target 0, "12".
  EXPECT_EQ(values(*plots[0]), (std::vector<std::string>{"11", "21", "", "12", "", ""}));
  EXPECT_EQ(plots[5]->treatmentNumber(), "203");
  // Plot 203's source position 2, subsample 1 of target 0, moves to position 3 in the rebuild.
  EXPECT_EQ(values(*plots[5]), (std::vector<std::string>{"", "", "", "7", "", ""}));
  // The third row has a group but no target pick, so its name is "EC ".
  EXPECT_EQ(screen->targetName, (std::vector<std::string>{"EC ABUTH", "PE N-A", "EC "}));

  AppDelegate reopened;  // what reached the store file
  auto stored =
      reopened.managedObjectContext().fetch<Assessment>(platform::store::FetchRequest{"Assessment"});
  std::vector<std::string> operators;
  for (const auto& assessment : stored) operators.push_back(assessment->operatorname().value_or(""));
  std::sort(operators.begin(), operators.end());
  // One "ANNA" and one "OTHER" remain: the source's tree is replaced, not added to.
  EXPECT_EQ(operators, (std::vector<std::string>{"ANNA", "OTHER"}))
      << "the old tree is replaced, the other kept";
}

}  // namespace
}  // namespace ftq::testing
