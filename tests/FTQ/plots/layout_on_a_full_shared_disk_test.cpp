// The store and the settings file on one small disk with only a little room left: a change that takes
// both (a deletion, a plain copy, a plot move, a new assessment) is either kept whole or refused whole
// and told, and no plot layout is lost or shown apart from what the store holds. The room left decides
// which of the two writes fails, so every case runs with several amounts of it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomLongPressAlertVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/library/LoadAssessmentVC.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/setup/NamingOfTargetVCNew.h"
#include "platform/foundation/console.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_field.h"
#include "support/fresh_container.h"
#include "support/plot_grid.h"
#include "support/small_disk.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

using platform::ui::IndexPath;
using Rows = std::vector<std::string>;
using Labels = std::map<std::string, std::string>;  // plot code → treatment label

// Room left on the disk once the change starts, in KiB.
constexpr int kRoomLeft[] = {0, 4, 8, 16, 24, 32};

// Trial T1's layout as a person arranged it: the plot codes ascend where a fresh seed would descend.
const StoredLayout kArranged{3, 2, {"101", "102", "103", "201", "202", "203"}, {1, 2, 3, 1, 2, 3}};
const Rows kArrangedGrid{"103/3 102/2 101/1", "203/3 202/2 201/1"};
const std::string kT1Title = "T1_ASS1_14DAA";

// One device: its container on a small disk of its own, the application started on it, screens on the
// virtual clock. Made afresh for each amount of room.
class Device {
 public:
  Device() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(delegate.get());
    platform::UserDefaults::standard().set("BatterLogin", true);
  }
  ~Device() {
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  bool mounted() const { return disk.mounted(); }

  std::shared_ptr<Assessment> storeT1(bool withLayout = true) {
    StoredAssessmentPlan plan;
    plan.date = platform::Date::now();  // a tap on a plot asks no date question
    if (withLayout) plan.layout = kArranged;
    return storeAssessment(*delegate, plan);
  }

  void leaveRoom(int kib) { disk.fill(static_cast<std::size_t>(kib) * 1024); }

  // The application started again on what the disk holds.
  void restart() {
    disk.release();
    driver.settle();
    navigation = nullptr;
    platform::ui::Application::shared().reset();
    restarted = std::make_unique<AppDelegate>();
    AppDelegate::setShared(restarted.get());
    platform::UserDefaults::standard().reloadFromDisk();
  }
  AppDelegate& application() { return restarted ? *restarted : *delegate; }

  std::vector<std::shared_ptr<Assessment>> storedAssessments() {
    return application().managedObjectContext().fetch<Assessment>(
        {.entityName = Assessment::kEntityName, .sortDescriptors = {{"daaNumber", true}}});
  }

  // The four layout values of a key title as the defaults hold them ("" for an absent one).
  static std::vector<std::string> layoutValues(const std::string& keyTitle) {
    std::vector<std::string> values;
    for (const auto& key : plotLayoutKeys(keyTitle)) {
      auto value = platform::UserDefaults::standard().object(key);
      values.push_back(value ? value->toXML() : "");
    }
    return values;
  }

  // Screens.

  void showOver(const std::string& identifier, const std::shared_ptr<platform::ui::ViewController>& screen) {
    auto storyboard = platform::ui::Storyboard::load("Main");
    navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateViewController("ZediNavigationVC"));
    navigation->setViewControllers({storyboard->instantiateViewController(identifier), screen}, false);
    driver.show(navigation);
    driver.settle();
  }
  template <class Screen>
  std::shared_ptr<Screen> instantiate(const std::string& identifier) {
    return std::static_pointer_cast<Screen>(
        platform::ui::Storyboard::load("Main")->instantiateViewController(identifier));
  }

  void press(const std::string& identifier) {
    ASSERT_TRUE(driver.tap(identifier)) << identifier;
    driver.settle();
  }

  // Whether the screen shows the message of the string table's key.
  bool shows(const std::string& key) const {
    return driver.findByText(platform::ui::localizedText(key)) != nullptr;
  }

  std::shared_ptr<LoadAssessmentVC> showLibrary() {
    library = instantiate<LoadAssessmentVC>("LoadAssessmentVC");
    showOver("HomeVC", library);
    return library;
  }
  // The first card's menu, answered with the item.
  void menuOfFirstCard(const std::string& item) {
    auto& cards = *library->uiAssessmentCollectionView.lock();
    cards.layoutIfNeeded();
    auto* card = cards.visibleCell(IndexPath{0, 0});
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(driver.longPress(*card));
    driver.settle();
    ASSERT_NE(driver.visibleAs<CustomLongPressAlertVC>(), nullptr);
    press(item);
  }

  std::shared_ptr<TreatmentTableVC> openPlotTable(const std::shared_ptr<Assessment>& assessment) {
    auto table = instantiate<TreatmentTableVC>("TreatmentTableVC");
    table->assessment = assessment;
    showOver("HomeVC", table);
    return table;
  }

  // Each plot's label as the grid shows it, and as the store holds it (what the CSV writes).
  static Labels gridLabels(const TreatmentTableVC& table) {
    Labels labels;
    for (auto* cell : plotCells(table)) {
      if (!cell->currentTitle().empty()) labels[cell->currentTitle()] = plotLabelOf(*cell);
    }
    return labels;
  }
  static Labels storedLabels(const Assessment& assessment) {
    Labels labels;
    for (const auto& plot : assessment.assToTreatment())
      labels[plot->treatmentNumber().value_or("")] = plot->plotNo().value_or("");
    return labels;
  }

  SmallDisk disk{1024 * 1024};
  FreshContainer container{disk.path()};
  std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
  std::unique_ptr<AppDelegate> restarted;
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<LoadAssessmentVC> library;
};

bool canMount() {
  SmallDisk probe(64 * 1024);
  return probe.mounted();
}

class LayoutOnAFullSharedDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!canMount()) GTEST_SKIP() << SmallDisk(64 * 1024).whyNotMounted();
  }
};

TEST_F(LayoutOnAFullSharedDisk, ADeletionIsKeptWholeOrRefusedWithItsLayout) {
  for (const int room : kRoomLeft) {
    SCOPED_TRACE(std::to_string(room) + " KiB left");
    Device device;
    device.storeT1();
    const auto layoutBefore = Device::layoutValues(kT1Title);
    device.showLibrary();
    device.leaveRoom(room);
    platform::console::beginCapture();
    device.menuOfFirstCard("deleteButton");
    device.press("yesButton");
    device.driver.advance(LoadAssessmentVC::kOverlayDelay);
    device.driver.settle();
    platform::console::endCapture();
    const bool refused = !device.library->assessments.empty();
    EXPECT_EQ(device.shows(kStorageFullNotKeptKey), refused);
    if (refused) {
      EXPECT_EQ(Device::layoutValues(kT1Title), layoutBefore) << "the layout in memory";
    }

    device.restart();
    const auto stored = device.storedAssessments();
    ASSERT_EQ(stored.size(), refused ? 1u : 0u);
    if (!refused) continue;
    EXPECT_EQ(Device::layoutValues(kT1Title), layoutBefore) << "the layout on disk";
    auto table = device.openPlotTable(stored.front());
    EXPECT_EQ(plotGrid(*table), kArrangedGrid);
  }
}

TEST_F(LayoutOnAFullSharedDisk, APlotMoveIsShownAsTheStoreHoldsIt) {
  const Labels arranged{{"101", "1"}, {"102", "2"}, {"103", "3"}, {"201", "1"}, {"202", "2"}, {"203", "3"}};
  Labels moved = arranged;
  std::swap(moved["101"], moved["103"]);
  for (const int room : kRoomLeft) {
    SCOPED_TRACE(std::to_string(room) + " KiB left");
    Device device;
    auto table = device.openPlotTable(device.storeT1());
    ASSERT_EQ(Device::gridLabels(*table), arranged);
    device.leaveRoom(room);
    platform::console::beginCapture();
    device.press("settingsButton");
    device.press("movePlotButton");
    ASSERT_TRUE(device.driver.tap(plotCell(*table, "101")));
    device.driver.settle();
    ASSERT_TRUE(device.driver.tap(plotCell(*table, "103")));
    device.driver.settle();
    platform::console::endCapture();
    const bool refused = device.shows("PlotLayoutNotSaved");
    const Labels expected = refused ? arranged : moved;
    EXPECT_EQ(Device::gridLabels(*table), expected);
    EXPECT_EQ(Device::storedLabels(*table->assessment), expected);

    device.restart();
    const auto stored = device.storedAssessments();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(Device::storedLabels(*stored.front()), expected) << "what the CSV writes";
    table = device.openPlotTable(stored.front());
    EXPECT_EQ(Device::gridLabels(*table), expected) << "what the grid shows";
  }
}

TEST_F(LayoutOnAFullSharedDisk, APlainCopyIsMadeWholeOrNotAtAll) {
  // Whether the copy's layout was written and then the store refused the copy: room for one write only.
  bool layoutWrittenStoreRefused = false;
  for (const int room : kRoomLeft) {
    SCOPED_TRACE(std::to_string(room) + " KiB left");
    Device device;
    device.storeT1();
    const auto sourceLayout = Device::layoutValues(kT1Title);
    device.showLibrary();
    device.leaveRoom(room);
    platform::console::beginCapture();
    device.menuOfFirstCard("duplicateButton");
    device.press("okButton");  // the naming screen's greeting
    device.driver.find<platform::ui::TextField>("daaField")->setText("21");
    device.press("nextButton");
    device.press("yesButton");
    device.driver.advance(1.0);
    device.driver.settle();
    platform::console::endCapture();
    const bool refused = device.shows(kStorageFullNotKeptKey) || device.shows("DuplicateNotSaved");
    layoutWrittenStoreRefused = layoutWrittenStoreRefused || device.shows(kStorageFullNotKeptKey);
    EXPECT_EQ(device.delegate->managedObjectContext().count({Assessment::kEntityName}), refused ? 1u : 2u);

    device.restart();
    const auto stored = device.storedAssessments();
    ASSERT_EQ(stored.size(), refused ? 1u : 2u);
    EXPECT_EQ(Device::layoutValues(kT1Title), sourceLayout);
    if (refused) continue;
    EXPECT_EQ(Device::layoutValues("T1_ASS1_21DAA"), sourceLayout) << "the copy takes the source's layout";
    auto table = device.openPlotTable(stored.back());
    EXPECT_EQ(plotGrid(*table), kArrangedGrid);
    EXPECT_EQ(Device::gridLabels(*table), Device::storedLabels(*stored.back()));
  }
  EXPECT_TRUE(layoutWrittenStoreRefused) << "no amount of room let the layout through and not the copy";
}

TEST_F(LayoutOnAFullSharedDisk, ANewAssessmentTakesNoLeftoverLayoutAndARefusalSpeaksOfStorage) {
  const std::string newTitle = "AB_ASS7_14DAA";
  const Rows seeded{"201/1 202/2 203/3", "101/1 102/2 103/3"};
  for (const int room : kRoomLeft) {
    SCOPED_TRACE(std::to_string(room) + " KiB left");
    Device device;
    // A layout nobody owns under the new assessment's key title, as a deletion may leave one.
    StoredAssessmentPlan leftover;
    leftover.trialNumber = "AB";
    leftover.order = "7";
    leftover.layout = kArranged;
    device.delegate->managedObjectContext().deleteObject(storeAssessment(*device.delegate, leftover));
    ASSERT_TRUE(device.delegate->saveContext());
    ASSERT_NE(Device::layoutValues(newTitle).front(), "");

    auto screen = device.instantiate<NamingOfTargetVCNew>("NamingOfTargetVCNew");
    screen->assessmentCreatingData = newAssessmentRecord(3, 2, 1);
    device.showOver("HomeVC", screen);
    screen->assessmentDataArray = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon", 2, 0)};
    device.leaveRoom(room);
    platform::console::beginCapture();
    ASSERT_TRUE(screen->didClickYes());
    device.driver.settle(1);
    device.driver.advance(3);
    device.driver.settle();
    platform::console::endCapture();
    auto* table = dynamic_cast<TreatmentTableVC*>(device.navigation->viewControllers().back().get());
    const bool refused = table == nullptr;
    if (refused) {
      EXPECT_TRUE(device.shows(kStorageFullNotKeptKey));
      EXPECT_FALSE(device.shows("assessmentNotBuilt")) << "the targets are not what stopped it";
    } else {
      EXPECT_EQ(plotGrid(*table), seeded);
    }

    device.restart();
    const auto stored = device.storedAssessments();
    ASSERT_EQ(stored.size(), refused ? 0u : 1u);
    if (refused) continue;
    auto reopened = device.openPlotTable(stored.front());
    EXPECT_EQ(plotGrid(*reopened), seeded);
  }
}

}  // namespace
}  // namespace ftq::testing
