// How fast the plot table of a large assessment (99 treatments × 99 replications, 9,801 plots) comes to a
// screen the browser can draw: the assessment read from the store file by a fresh context, the layout
// seeded (first opening) or read (later openings), the grid of 9,801 cell buttons built and laid out,
// and the whole screen described as the JSON the page draws. Figures only; nothing is asserted.
//
// Run from the build folder (the bundle's resources are found beside the executable):
//   bench/plot_table_bench

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "platform/web/screen_description.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace {

constexpr int kTreatments = 99;
constexpr int kReplications = 99;

// The store with one large assessment, made once for all benchmarks.
struct LargeAssessmentStore {
  LargeAssessmentStore() {
    ftq::registerApplicationClasses();
    ftq::AppDelegate delegate;
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = kTreatments;
    plan.replications = kReplications;
    for (int plot = 1; plot <= kTreatments; plot += 7) plan.values[{std::to_string(500 + plot), 0}] = "3";
    keyTitle = ftq::assessmentKeyTitle(*ftq::testing::storeAssessment(delegate, plan));
  }

  FreshContainer container;
  std::string keyTitle;
};

LargeAssessmentStore& largeStore() {
  static LargeAssessmentStore store;
  return store;
}

void forgetLayout(const std::string& keyTitle) {
  auto& defaults = platform::UserDefaults::standard();
  for (const char* prefix : ftq::kPlotLayoutKeyPrefixes) defaults.remove(prefix + keyTitle);
}

// Opens the plot table of the stored assessment over a home screen and describes the screen; returns the
// size of the description.
std::size_t openPlotTable(ftq::AppDelegate& delegate, platform::ui::TestDriver& driver) {
  auto assessments = delegate.managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName});
  auto storyboard = platform::ui::Storyboard::load("Main");
  auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
      storyboard->instantiateViewController("ZediNavigationVC"));
  auto table = std::static_pointer_cast<ftq::TreatmentTableVC>(
      storyboard->instantiateViewController("TreatmentTableVC"));
  table->assessment = assessments.at(0);
  navigation->setViewControllers({storyboard->instantiateViewController("HomeVC"), table}, false);
  driver.show(navigation);
  const std::string screen = platform::web::describeScreen(platform::ui::Application::shared()).dump();
  return screen.size();
}

void runOpenings(benchmark::State& state, bool firstOpening) {
  auto& store = largeStore();
  platform::UserDefaults::standard().set("BatterLogin", true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (firstOpening) forgetLayout(store.keyTitle);
    auto delegate = std::make_unique<ftq::AppDelegate>();
    ftq::AppDelegate::setShared(delegate.get());
    platform::ui::Application::shared().reset();
    platform::ui::TestDriver driver;
    state.ResumeTiming();

    bytes = openPlotTable(*delegate, driver);

    // Letting go of the screens and the context is not part of opening.
    state.PauseTiming();
    ftq::sharedSpeechController().delegate.reset();
    platform::ui::Application::shared().reset();
    ftq::AppDelegate::setShared(nullptr);
    delegate.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = kTreatments * kReplications;
  state.counters["screenBytes"] = static_cast<double>(bytes);
}

void BM_PlotTableFirstOpening(benchmark::State& state) {
  runOpenings(state, true);
}
BENCHMARK(BM_PlotTableFirstOpening)->Unit(benchmark::kMillisecond);

void BM_PlotTableLaterOpening(benchmark::State& state) {
  runOpenings(state, false);
}
BENCHMARK(BM_PlotTableLaterOpening)->Unit(benchmark::kMillisecond);

// The share of the screen's description in an opening: the open plot table described again and again.
void BM_PlotTableScreenDescription(benchmark::State& state) {
  largeStore();
  platform::UserDefaults::standard().set("BatterLogin", true);
  auto delegate = std::make_unique<ftq::AppDelegate>();
  ftq::AppDelegate::setShared(delegate.get());
  platform::ui::Application::shared().reset();
  platform::ui::TestDriver driver;
  openPlotTable(*delegate, driver);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = platform::web::describeScreen(platform::ui::Application::shared()).dump().size();
  }
  state.counters["screenBytes"] = static_cast<double>(bytes);
  ftq::sharedSpeechController().delegate.reset();
  platform::ui::Application::shared().reset();
  ftq::AppDelegate::setShared(nullptr);
}
BENCHMARK(BM_PlotTableScreenDescription)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
