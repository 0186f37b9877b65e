// How fast the plot table of an assessment comes to a screen the browser can draw, from small fields to the
// largest (99 treatments × 99 replications, 9,801 plots): the assessment read from the store file by a
// fresh context, the layout seeded (first opening) or read (later openings), the grid built and laid out,
// and the whole screen described as the JSON the page draws. The application runs already (its storyboard
// loaded, the home screen shown), as it does when a person opens an assessment. Figures only; nothing is
// asserted.
//
// Floors, each alternating with its work round by round (floor_timing.h):
//   opening      plain SQLite in this process opening the same file, reading the same rows (the assessment
//                and its plots, every column) into values of its own and closing the file again
//                (plain_read.h), as the opening opens the store; every field size opened for the first
//                time (no layout stored yet) and again (the layout read)
//   settings     the settings file that keeps the layouts: read against libplist reading the same file
//                into its own tree, written against the same bytes written durably
// The screen's description alone (its share of an opening) is timed without a floor.
//
// Run from the build folder (the bundle's resources are found beside the executable):
//   bench/plot_table_bench

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <memory>
#include <string>
#include <utility>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/shell/SpeechController.h"
#include "floor_timing.h"
#include "plain_read.h"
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

// A store with one assessment of the given field, a few of its plots edited.
struct AssessmentStore {
  AssessmentStore(int treatments, int replications) {
    ftq::registerApplicationClasses();
    ftq::AppDelegate delegate;
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = treatments;
    plan.replications = replications;
    for (int plot = 1; plot <= treatments; plot += 7) plan.values[{std::to_string(100 + plot), 0}] = "3";
    keyTitle = ftq::assessmentKeyTitle(*ftq::testing::storeAssessment(delegate, plan));
    file = delegate.applicationDocumentsDirectory() / ftq::AppDelegate::kStoreFileName;
    platform::UserDefaults::standard().set("BatterLogin", true);
  }

  FreshContainer container;
  std::string keyTitle;
  std::filesystem::path file;
};

void forgetLayout(const std::string& keyTitle) {
  auto& defaults = platform::UserDefaults::standard();
  for (const char* prefix : ftq::kPlotLayoutKeyPrefixes) defaults.remove(prefix + keyTitle);
}

// The running application with its home screen shown, and a fresh context on the store file.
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

  // Pushes the plot table of the stored assessment and describes the screen; returns the size of the
  // description.
  std::size_t openPlotTable() {
    auto assessments =
        delegate->managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName});
    auto table = std::static_pointer_cast<ftq::TreatmentTableVC>(
        storyboard->instantiateViewController("TreatmentTableVC"));
    table->assessment = assessments.at(0);
    navigation->pushViewController(table, false);
    driver.settle();
    return platform::web::describeScreen(platform::ui::Application::shared()).dump().size();
  }

  std::unique_ptr<ftq::AppDelegate> delegate;
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::Storyboard> storyboard;
  std::shared_ptr<platform::ui::NavigationController> navigation;
};

floor_timing::Spent plainReadOfTheSameRows(const AssessmentStore& store) {
  return floor_timing::spentOn([&] {
    const auto rows = readRowsPlainly(
        store.file, {"SELECT * FROM ZASSESSMENT WHERE Z_PK = (SELECT MIN(Z_PK) FROM ZASSESSMENT)",
                     "SELECT * FROM ZTREATMENT WHERE ZTREATMENTTOASS = (SELECT MIN(Z_PK) FROM ZASSESSMENT)"});
    benchmark::DoNotOptimize(rows.data());
  });
}

// Arguments: treatments, replications, and 1 for the first opening (the layout seeded and stored).
void BM_PlotTableOpening(benchmark::State& state) {
  const int treatments = static_cast<int>(state.range(0));
  const int replications = static_cast<int>(state.range(1));
  const bool firstOpening = state.range(2) == 1;
  const AssessmentStore store(treatments, replications);
  if (!firstOpening) {
    // The layout seeded and stored, as every later opening finds it.
    RunningApplication application;
    application.openPlotTable();
  }
  floor_timing::Comparison comparison;
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (firstOpening) forgetLayout(store.keyTitle);
    const floor_timing::Spent floor = plainReadOfTheSameRows(store);
    RunningApplication application;
    const auto opening = floor_timing::spentOn([&] { bytes = application.openPlotTable(); });
    state.SetIterationTime(opening.wall);
    comparison.add(opening, floor);
  }
  comparison.report(state);
  state.counters["cells"] = treatments * replications;
  state.counters["screenBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlotTableOpening)
    ->ArgNames({"treatments", "replications", "first"})
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
      for (const int first : {0, 1}) {
        for (const auto& [treatments, replications] : {std::pair{10, 4}, {20, 6}, {50, 20}, {99, 99}})
          benchmark->Args({treatments, replications, first});
      }
    })
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The share of the screen's description in an opening: the open plot table described again and again.
void BM_PlotTableScreenDescription(benchmark::State& state) {
  const AssessmentStore store(99, 99);
  RunningApplication application;
  application.openPlotTable();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = platform::web::describeScreen(platform::ui::Application::shared()).dump().size();
  }
  state.counters["screenBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlotTableScreenDescription)->Unit(benchmark::kMillisecond);

// The settings file of a device that keeps the layouts of `layouts` fields of 99 × 99 plots (two lists of
// 9,801 entries each): read when the application starts (the defaults loaded again from the file), or
// written whole when one value changes. Against its floors, round by round: libplist reading the same file
// into its own tree, and the same bytes written durably.
// Arguments: layouts, and 1 for the write.
void BM_SettingsFileWithLayouts(benchmark::State& state) {
  const auto layouts = state.range(0);
  const bool writing = state.range(1) == 1;
  const FreshContainer container;
  auto& defaults = platform::UserDefaults::standard();
  std::vector<std::string> codes;
  for (int replication = 99; replication >= 1; --replication) {
    for (int treatment = 99; treatment >= 1; --treatment)
      codes.push_back(std::to_string(replication * 100 + treatment));
  }
  const auto layout = ftq::seedPlotLayout(codes, 99, 99);
  for (int field = 0; field < layouts; ++field)
    ftq::PlotLayoutStore("T" + std::to_string(field) + "_ASS1_7DAA").write(layout);
  const auto file = defaults.filePath();
  const auto bytes = platform::readFile(file).value();
  auto libraryRead = [&] {
    const auto read = platform::readFile(file).value();
    plist_t root = nullptr;
    plist_from_bin(read.data(), static_cast<std::uint32_t>(read.size()), &root);
    plist_free(root);
  };
  auto durableWrite = [&] { platform::writeFileDurably(file, std::string_view(bytes)); };
  floor_timing::Comparison comparison;
  int round = 0;
  for (auto _ : state) {
    const auto floor = writing ? floor_timing::spentOn(durableWrite) : floor_timing::spentOn(libraryRead);
    const auto work = floor_timing::spentOn([&] {
      if (writing) {
        defaults.set("Round", ++round);
      } else {
        defaults.reloadFromDisk();
        benchmark::DoNotOptimize(defaults.contains("Round"));
      }
    });
    state.SetIterationTime(work.wall);
    comparison.add(work, floor);
  }
  comparison.report(state);
  state.counters["fileBytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SettingsFileWithLayouts)
    ->ArgNames({"layouts", "write"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({1, 1})
    ->Args({10, 1})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
