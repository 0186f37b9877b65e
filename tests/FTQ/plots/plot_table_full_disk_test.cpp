// The plot table on a device whose storage is full: a change of the layout that cannot be stored is never
// shown as done. The container (or only its store folder) lies on a small tmpfs that the test fills.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/sqlite_reader.h"
#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomEmailAlert.h"
#include "FTQ/kit/CustomTreatmentVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "platform/foundation/console.h"
#include "platform/foundation/container.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/switch.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_view.h"
#include "support/fresh_container.h"
#include "support/plot_grid.h"
#include "support/small_disk.h"
#include "support/stored_assessment.h"

namespace {

// While set, a rename into the settings' folder runs this and fails (as on a file system that refuses
// it); every other rename goes through.
std::function<void()> settingsRenameFails;

bool isInSettingsFolder(const char* path) {
  const auto folder = platform::Container::current().preferencesDirectory().lexically_normal();
  const auto relative = std::filesystem::path(path).lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  if (settingsRenameFails && isInSettingsFolder(to)) {
    settingsRenameFails();
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

namespace ftq::testing {
namespace {

using platform::PropertyList;
using platform::ui::Button;

constexpr std::size_t kSmallDiskBytes = 768 * 1024;

using Rows = std::vector<std::string>;

// What a person does in the options popup, and the cells picked after it.
struct LayoutChange {
  const char* name;
  const char* option;  // the popup button's accessibility id
  std::vector<std::string> picks;
};
const LayoutChange kPlotMove{"a plot move", "movePlotButton", {"101", "103"}};
const LayoutChange kLayoutChanges[] = {
    kPlotMove,
    {"a treatment move", "moveTreatmentButton", {"101", "203"}},
    {"an added row", "addRowButton", {}},
    {"an added column", "addColumnButton", {}},
};

class PlotTableOnAFullDisk : public ::testing::Test {
 protected:
  PlotTableOnAFullDisk() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(delegate.get());
    platform::UserDefaults::standard().set("BatterLogin", true);
  }

  ~PlotTableOnAFullDisk() override {
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  void SetUp() override {
    if (!containerDisk.mounted()) GTEST_SKIP() << containerDisk.whyNotMounted();
  }

  std::shared_ptr<Assessment> store() {
    StoredAssessmentPlan plan;
    plan.date = platform::Date::now();  // a tap then opens no date question
    return storeAssessment(*delegate, plan);
  }

  void open(const std::shared_ptr<Assessment>& assessment) {
    platform::ui::Application::shared().setUserInterfaceIdiom(platform::ui::UserInterfaceIdiom::phone);
    auto storyboard = platform::ui::Storyboard::load("Main");
    auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateViewController("ZediNavigationVC"));
    table =
        std::static_pointer_cast<TreatmentTableVC>(storyboard->instantiateViewController("TreatmentTableVC"));
    table->assessment = assessment;
    navigation->setViewControllers({storyboard->instantiateViewController("HomeVC"), table}, false);
    driver.show(navigation);
    driver.settle();
  }

  // A later start of the application on the same container: a delegate with a store connection of its
  // own, the defaults read from their file again, and the plot table opened on the stored assessment.
  void restart() {
    platform::ui::Application::shared().reset();
    restarted = std::make_unique<AppDelegate>();
    AppDelegate::setShared(restarted.get());
    platform::UserDefaults::standard().reloadFromDisk();
    auto stored =
        restarted->managedObjectContext().fetch<Assessment>(platform::store::FetchRequest{"Assessment"});
    ASSERT_EQ(stored.size(), 1u);
    open(stored.front());
  }

  void make(const LayoutChange& change) {
    ASSERT_TRUE(driver.tap("settingsButton"));
    driver.settle();
    ASSERT_NE(driver.visibleAs<CustomTreatmentVC>(), nullptr);
    ASSERT_TRUE(driver.tap(change.option));
    driver.settle();
    for (const auto& code : change.picks) {
      ASSERT_TRUE(driver.tap(cell(code)));
      driver.settle();
    }
  }

  Button& cell(const std::string& code) const { return plotCell(*table, code); }
  Rows grid() const { return plotGrid(*table); }

  // Each plot's label in the context, "code/label", in descending code order.
  static Rows plotNumbers(const Assessment& assessment) {
    Rows labels;
    for (const auto& plot : sortedByPlotCodeDescending(assessment.assToTreatment()))
      labels.push_back(plot->treatmentNumber().value_or("") + "/" + plot->plotNo().value_or(""));
    return labels;
  }

  // The message of the alert on screen; empty when none is.
  std::string alertOnScreen() const {
    auto* alert = driver.visibleAs<CustomYesOnlyAlertVC>();
    return alert && alert->uiContentLabel ? alert->uiContentLabel->text() : "";
  }

  void closeAlert() {
    ASSERT_TRUE(driver.tap("yesButton"));
    driver.settle();
  }

  void press(const std::string& identifier) {
    ASSERT_TRUE(driver.tap(identifier)) << identifier;
    driver.settle();
  }

  // A column of the stored assessment, or of plot 101, straight from the file.
  std::string storedAssessment(const std::string& column) const {
    return storeReader().column("SELECT " + column + " FROM ZASSESSMENT").at(0);
  }
  std::string storedPlot(const std::string& column) const {
    return storeReader().column("SELECT " + column + " FROM ZTREATMENT WHERE ZTREATMENTNUMBER = '101'").at(0);
  }
  std::string storedFirstValue() const {
    return storeReader()
        .column(
            "SELECT s.ZSAMPLEVALUE FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
            "WHERE t.ZTREATMENTNUMBER = '101' AND s.ZSAMPLEINDEX = '0'")
        .at(0);
  }
  SqliteReader storeReader() const {
    return SqliteReader(delegate->applicationDocumentsDirectory() / AppDelegate::kStoreFileName);
  }

  // A device that gives its position at once.
  static void giveLocation() {
    auto profile = platform::DeviceProfile::current();
    profile.locationAuthorization = "whenInUse";
    profile.latitude = -33.8688;
    profile.longitude = 151.2093;
    platform::DeviceProfile::setForTesting(profile);
  }

  SmallDisk containerDisk{kSmallDiskBytes};
  FreshContainer container{containerDisk.path()};
  std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
  std::unique_ptr<AppDelegate> restarted;
  platform::ui::TestDriver driver;
  std::shared_ptr<TreatmentTableVC> table;
};

const Rows kSeededGrid{"201/1 202/2 203/3", "101/1 102/2 103/3"};
const Rows kSeededPlotNumbers{"203/3", "202/2", "201/1", "103/3", "102/2", "101/1"};

TEST_F(PlotTableOnAFullDisk, AChangeThatCannotBeSavedIsUndoneAndThePersonIsTold) {
  auto assessment = store();
  open(assessment);
  ASSERT_EQ(grid(), kSeededGrid);
  const auto layoutFile = platform::UserDefaults::standard().filePath();

  for (const auto& change : kLayoutChanges) {
    SCOPED_TRACE(change.name);
    containerDisk.fill();
    platform::console::beginCapture();
    make(change);
    platform::console::endCapture();
    EXPECT_EQ(alertOnScreen(), platform::ui::localizedText("PlotLayoutNotSaved"));
    EXPECT_EQ(grid(), kSeededGrid);
    EXPECT_EQ(plotNumbers(*assessment), kSeededPlotNumbers);
    EXPECT_FALSE(table->movePlotSelected || table->moveTreatmentSelected);
    EXPECT_EQ(table->sortedTreatments.size(), 6u);  // no placeholder plot of an added row or column
    closeAlert();
    containerDisk.release();
  }

  restart();
  EXPECT_EQ(grid(), kSeededGrid);
  EXPECT_EQ(plotNumbers(*table->assessment), kSeededPlotNumbers);

  // With room again, the same change is stored.
  make(kPlotMove);
  EXPECT_EQ(alertOnScreen(), "");
  restart();
  EXPECT_EQ(grid(), (Rows{"201/1 202/2 203/3", "101/3 102/2 103/1"}));
}

// The layout's file has room, the store's folder has none: the layout written first is put back.
TEST_F(PlotTableOnAFullDisk, APlotMoveTheStoreCannotTakeIsUndoneInTheLayoutToo) {
  SmallDisk storeDisk(kSmallDiskBytes);
  ASSERT_TRUE(storeDisk.mounted());
  // The store is made in the small disk's folder at its first use.
  delegate = nullptr;
  AppDelegate::setShared(nullptr);
  const auto documents = platform::Container::current().documentsDirectory();
  std::filesystem::remove_all(documents);
  std::filesystem::create_directory_symlink(storeDisk.path(), documents);
  delegate = std::make_unique<AppDelegate>();
  AppDelegate::setShared(delegate.get());

  auto assessment = store();
  open(assessment);
  ASSERT_EQ(grid(), kSeededGrid);
  storeDisk.fill();
  platform::console::beginCapture();
  make(kPlotMove);
  const auto lines = platform::console::endCapture();
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Unresolved error ")));
  EXPECT_EQ(alertOnScreen(), platform::ui::localizedText("PlotLayoutNotSaved"));
  EXPECT_EQ(grid(), kSeededGrid);
  EXPECT_EQ(plotNumbers(*assessment), kSeededPlotNumbers);
  closeAlert();
  storeDisk.release();

  restart();
  EXPECT_EQ(grid(), kSeededGrid);
  EXPECT_EQ(plotNumbers(*table->assessment), kSeededPlotNumbers);
}

// The store took both plots' labels, then the settings with the traded labels could not be put in place:
// the store gets the old labels back, so the grid, the store and the CSV agree, and the person is told.
TEST_F(PlotTableOnAFullDisk, APlotMoveWhoseSettingsCannotBePutInPlaceIsTakenBackInTheStore) {
  auto assessment = store();
  open(assessment);
  ASSERT_EQ(plotNumbers(*assessment), kSeededPlotNumbers);
  platform::console::beginCapture();
  ASSERT_TRUE(driver.tap("settingsButton"));
  driver.settle();
  ASSERT_TRUE(driver.tap("movePlotButton"));
  driver.settle();
  ASSERT_TRUE(driver.tap(cell("101")));
  driver.settle();
  settingsRenameFails = [] {};
  ASSERT_TRUE(driver.tap(cell("103")));
  settingsRenameFails = nullptr;
  driver.settle();
  platform::console::endCapture();
  EXPECT_EQ(alertOnScreen(), platform::ui::localizedText("PlotLayoutNotSaved"));
  EXPECT_EQ(plotNumbers(*assessment), kSeededPlotNumbers) << "the context";
  EXPECT_EQ(storedPlot("ZPLOTNO"), "1") << "the store file";
  EXPECT_EQ(grid(), kSeededGrid);
  closeAlert();

  restart();
  EXPECT_EQ(grid(), kSeededGrid);
  EXPECT_EQ(plotNumbers(*table->assessment), kSeededPlotNumbers);
}

// A save of the plot table that the store refuses: the screen shows what is stored, the person is told, and
// the same action, once there is room, is stored.
struct TableSave {
  const char* name;
  const char* storedColumn;  // of the assessment
  std::function<void()> act;
  // Whether the screen shows the change just made (else what is stored).
  std::function<bool()> showsTheChange;
};

TEST_F(PlotTableOnAFullDisk, ATableSaveTheStoreRefusesIsTakenBackAndTold) {
  giveLocation();
  const TableSave saves[] = {
      {"the lock switch", "ZASSESSMENTLOCKED",
       [this] {
         auto lock = table->toggleSwitch.lock();
         lock->setOn(true, false);
         lock->sendActions(platform::ui::ControlEvent::valueChanged);
         driver.settle();
       },
       [this] {
         return table->toggleSwitch.lock()->isOn() &&
                !table->settingsButton.lock()->isUserInteractionEnabled();
       }},
      {"the GPS position", "ZGPSCODE",
       [this] {
         press("locationButton");
         press("yesButton");
       },
       [this] {
         return table->uiLocationBtn.lock()->backgroundImage(platform::ui::kControlStateNormal) ==
                "location_check2";
       }},
      {"the date confirmation", "ZDATE",
       [this] {
         ASSERT_TRUE(driver.tap(cell("101")));
         driver.settle();
         press("yesButton");
       },
       [this] { return driver.visibleAs<TargetFillDataVC>() != nullptr; }},
  };
  for (const auto& save : saves) {
    SCOPED_TRACE(save.name);
    StoredAssessmentPlan plan;  // dated long ago: a tap on a plot asks to confirm the date
    auto assessment = storeAssessment(*delegate, plan);
    open(assessment);
    const std::string stored = storedAssessment(save.storedColumn);

    containerDisk.fill();
    platform::console::beginCapture();
    save.act();
    platform::console::endCapture();
    EXPECT_EQ(alertOnScreen(), platform::ui::localizedText(kStorageFullNotKeptKey));
    closeAlert();
    EXPECT_EQ(driver.visibleViewController(), table.get());
    EXPECT_FALSE(save.showsTheChange());
    EXPECT_FALSE(delegate->managedObjectContext().hasChanges());
    EXPECT_EQ(storedAssessment(save.storedColumn), stored);

    containerDisk.release();
    save.act();
    EXPECT_EQ(alertOnScreen(), "");
    EXPECT_TRUE(save.showsTheChange());
    EXPECT_NE(storedAssessment(save.storedColumn), stored);
    driver.advance(3);  // notices that close themselves
    driver.settle();
    delegate->managedObjectContext().deleteObject(assessment);
    ASSERT_TRUE(delegate->saveContext());
  }
}

// Value entry on a full disk: the refused key, fill key or memo is undone on the screen and in the context,
// the person is told, and the same keys work once there is room.
TEST_F(PlotTableOnAFullDisk, AValueOrMemoTheStoreRefusesIsUndoneAndTheSameKeysWorkWithRoom) {
  open(store());
  ASSERT_TRUE(driver.tap(cell("101")));
  driver.settle();
  auto* entry = driver.visibleAs<TargetFillDataVC>();
  ASSERT_NE(entry, nullptr);
  auto shownValue = [&] { return entry->valueCell(0)->currentTitle(); };
  auto memo = entry->uiMemoTextView.lock();
  press("key5");
  ASSERT_EQ(storedFirstValue(), "5");

  containerDisk.fill();
  platform::console::beginCapture();
  for (const char* key : {"key7", "keyFill100"}) {
    SCOPED_TRACE(key);
    press(key);
    EXPECT_EQ(alertOnScreen(), platform::ui::localizedText(kStorageFullNotKeptKey));
    closeAlert();
    EXPECT_EQ(shownValue(), "5");
    EXPECT_EQ(entry->selectedTargetButton.lock()->tag(), 0) << "the selection stays on the refused value";
    EXPECT_EQ(storedFirstValue(), "5");
  }
  press("memoButton");
  EXPECT_TRUE(memo->insertText("w"));
  EXPECT_EQ(alertOnScreen(), platform::ui::localizedText(kStorageFullNotKeptKey));
  closeAlert();
  EXPECT_EQ(memo->text(), "");
  EXPECT_EQ(entry->selectedTreatment->memo().value_or(""), "");
  platform::console::endCapture();
  EXPECT_FALSE(delegate->managedObjectContext().hasChanges());
  EXPECT_EQ(storedPlot("ZMEMO"), "");
  EXPECT_EQ(storedPlot("ZHADEDITED"), "1");

  containerDisk.release();
  EXPECT_TRUE(memo->insertText("w"));
  EXPECT_EQ(storedPlot("ZMEMO"), "w");
  memo->resignFirstResponder();
  driver.settle();
  ASSERT_TRUE(driver.tap(*entry->valueCell(0)));
  driver.settle();
  press("key5");
  press("key7");
  EXPECT_EQ(alertOnScreen(), "");
  EXPECT_EQ(shownValue(), "57");
  EXPECT_EQ(storedFirstValue(), "57");
}

}  // namespace
}  // namespace ftq::testing
