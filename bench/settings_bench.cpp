// The settings (user defaults) of a device that keeps the plot layouts of 50 fields of 99 × 99 plots (two
// lists of 9,801 entries each per field), as every change of them is paid.
//
// BM_FirstOpeningBesideStoredLayouts: the first opening of the plot table of a 20 × 6 assessment (the
// assessment read from the store, its layout seeded and stored in the settings, the grid built and the
// screen described as the page draws it), the application running already. Its floor: the same opening
// in this process on a device whose settings keep no layout, alternating with it round by round.
// Goal: within 1.25 × of the floor.
//
// BM_SettingsFileOfStoredLayouts: the settings file those layouts make once every change is folded into it
// ("fileBytes"), and the fold itself, which runs off the person's path on the defaults' own thread. Its
// floor: libplist's own binary writer writing the same values into a file of its own, durably, in this
// process, alternating with the fold round by round ("floorFileBytes"). Goal: the file within 1.1 × of
// the floor's.
//
// Figures only; nothing is asserted. Run from the build folder (the bundle's resources are found beside
// the executable):
//   bench/settings_bench

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/shell/SpeechController.h"
#include "floor_timing.h"
#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "platform/web/screen_description.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace {

constexpr int kRounds = 9;
constexpr int kStoredLayouts = 50;

// The layout of a field of 99 × 99 plots, as the plot table seeds it.
ftq::PlotLayout largeFieldLayout() {
  std::vector<std::string> codes;
  for (int replication = 99; replication >= 1; --replication) {
    for (int treatment = 99; treatment >= 1; --treatment) codes.push_back(std::to_string(replication * 100 + treatment));
  }
  return ftq::seedPlotLayout(codes, 99, 99);
}

// Every layout folded into the settings file.
void storeLargeFieldLayouts() {
  const auto layout = largeFieldLayout();
  for (int field = 0; field < kStoredLayouts; ++field)
    ftq::PlotLayoutStore("T" + std::to_string(field) + "_ASS1_7DAA").write(layout);
  platform::UserDefaults::standard().synchronize();
}

// The running application with its home screen shown and a fresh context on the store.
struct RunningApplication {
  RunningApplication() : delegate(std::make_unique<ftq::AppDelegate>()) {
    ftq::AppDelegate::setShared(delegate.get());
    platform::ui::Application::shared().reset();
    storyboard = platform::ui::Storyboard::load("Main");
    navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateViewController("ZediNavigationVC"));
    navigation->setViewControllers({storyboard->instantiateViewController("HomeVC")}, false);
    driver.show(navigation);
    driver.settle();
  }
  ~RunningApplication() {
    ftq::sharedSpeechController().delegate.reset();
    platform::ui::Application::shared().reset();
    navigation.reset();
    ftq::AppDelegate::setShared(nullptr);
  }

  // Pushes the plot table of the stored assessment and describes the screen.
  void openPlotTable() {
    auto assessments = delegate->managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName});
    auto table = std::static_pointer_cast<ftq::TreatmentTableVC>(storyboard->instantiateViewController("TreatmentTableVC"));
    table->assessment = assessments.at(0);
    navigation->pushViewController(table, false);
    driver.settle();
    benchmark::DoNotOptimize(platform::web::describeScreen(platform::ui::Application::shared()).dump().size());
  }

  std::unique_ptr<ftq::AppDelegate> delegate;
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::Storyboard> storyboard;
  std::shared_ptr<platform::ui::NavigationController> navigation;
};

void BM_FirstOpeningBesideStoredLayouts(benchmark::State& state) {
  ftq::registerApplicationClasses();
  const FreshContainer container;
  std::string keyTitle;
  {
    ftq::AppDelegate delegate;
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = 20;
    plan.replications = 6;
    keyTitle = ftq::assessmentKeyTitle(*ftq::testing::storeAssessment(delegate, plan));
  }
  // Two settings folders, swapped in turn: one keeping the 50 layouts, one keeping none.
  auto& defaults = platform::UserDefaults::standard();
  const auto preferences = platform::Container::current().preferencesDirectory();
  const auto withLayouts = preferences.parent_path() / "Preferences with layouts";
  const auto withoutLayouts = preferences.parent_path() / "Preferences without layouts";
  defaults.set("BatterLogin", true);
  defaults.synchronize();
  std::filesystem::copy(preferences, withoutLayouts, std::filesystem::copy_options::recursive);
  storeLargeFieldLayouts();
  std::filesystem::rename(preferences, withLayouts);
  // The settings as the running application has them, read at its start; the layout of the 20 × 6
  // assessment not stored yet, and no fold under way.
  auto useSettings = [&](const std::filesystem::path& folder) {
    std::filesystem::rename(folder, preferences);
    defaults.reloadFromDisk();
    for (const char* prefix : ftq::kPlotLayoutKeyPrefixes) defaults.remove(prefix + keyTitle);
    defaults.synchronize();
  };
  auto putSettingsBack = [&](const std::filesystem::path& folder) {
    defaults.reloadFromDisk();
    std::filesystem::rename(preferences, folder);
  };
  auto firstOpening = [&](const std::filesystem::path& settings) {
    useSettings(settings);
    RunningApplication application;
    const auto spent = floor_timing::spentOn([&] { application.openPlotTable(); });
    putSettingsBack(settings);
    return spent;
  };

  floor_timing::Comparison comparison;
  for (auto _ : state) {
    const auto floor = firstOpening(withoutLayouts);
    const auto work = firstOpening(withLayouts);
    state.SetIterationTime(work.wall);
    comparison.add(work, floor);
  }
  comparison.report(state);
  std::filesystem::rename(withLayouts, preferences);
  state.counters["storedLayouts"] = kStoredLayouts;
}
BENCHMARK(BM_FirstOpeningBesideStoredLayouts)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same values as libplist's own nodes, as a program that keeps them in libplist's tree would hold them.
plist_t libraryNodes(const platform::PropertyList::Dictionary& values) {
  plist_t root = plist_new_dict();
  for (const auto& [key, value] : values) {
    plist_t node = nullptr;
    if (const auto* entries = value.array()) {
      node = plist_new_array();
      for (const auto& entry : *entries) {
        plist_array_append_item(node, entry.string() ? plist_new_string(entry.string()->c_str())
                                                     : plist_new_uint(static_cast<std::uint64_t>(*entry.integer())));
      }
    } else if (value.string()) {
      node = plist_new_string(value.string()->c_str());
    } else if (value.boolean()) {
      node = plist_new_bool(*value.boolean() ? 1 : 0);
    } else {
      node = plist_new_uint(static_cast<std::uint64_t>(value.integer().value_or(0)));
    }
    plist_dict_set_item(root, key.c_str(), node);
  }
  return root;
}

void BM_SettingsFileOfStoredLayouts(benchmark::State& state) {
  const FreshContainer container;
  auto& defaults = platform::UserDefaults::standard();
  defaults.set("BatterLogin", true);
  storeLargeFieldLayouts();
  const auto values = defaults.dictionaryRepresentation();
  const auto floorFile = container.root() / "libplist.plist";
  std::size_t floorBytes = 0;
  auto libraryWrite = [&] {
    plist_t root = libraryNodes(values);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    platform::writeFileDurably(floorFile, std::string_view(bytes, length));
    floorBytes = length;
    std::free(bytes);
    plist_free(root);
  };
  floor_timing::Comparison comparison;
  int round = 0;
  for (auto _ : state) {
    const auto floor = floor_timing::spentOn(libraryWrite);
    defaults.set("Round", ++round);  // a change for the fold to take into the file
    const auto fold = floor_timing::spentOn([&] { defaults.synchronize(); });
    state.SetIterationTime(fold.wall);
    comparison.add(fold, floor);
  }
  comparison.report(state);
  const auto fileBytes = std::filesystem::file_size(defaults.filePath());
  state.counters["fileBytes"] = static_cast<double>(fileBytes);
  state.counters["floorFileBytes"] = static_cast<double>(floorBytes);
  state.counters["x_floor_bytes"] = static_cast<double>(fileBytes) / static_cast<double>(floorBytes);
}
BENCHMARK(BM_SettingsFileOfStoredLayouts)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
