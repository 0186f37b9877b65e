// The plot table on a device whose storage is full: a change of the layout that cannot be stored is never
// shown as done. The container (or only its store folder) lies on a small tmpfs that the test fills.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomTreatmentVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "platform/foundation/console.h"
#include "platform/foundation/container.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"
#include "support/plot_grid.h"
#include "support/small_disk.h"
#include "support/stored_assessment.h"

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
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Saving Core Data Failed: ")));
  EXPECT_EQ(alertOnScreen(), platform::ui::localizedText("PlotLayoutNotSaved"));
  EXPECT_EQ(grid(), kSeededGrid);
  EXPECT_EQ(plotNumbers(*assessment), kSeededPlotNumbers);
  closeAlert();
  storeDisk.release();

  restart();
  EXPECT_EQ(grid(), kSeededGrid);
  EXPECT_EQ(plotNumbers(*table->assessment), kSeededPlotNumbers);
}

}  // namespace
}  // namespace ftq::testing
