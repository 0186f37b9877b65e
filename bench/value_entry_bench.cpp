// What a person waits for at each key press on value entry: from the touch on a keypad key to the value
// committed; against a bare single-row UPDATE and commit on a copy of the same file, the floor any store on
// this disk has, round by round in the same run (floor_timing.h: "x_floor" by CPU time, "x_floor_wall" by
// the wall clock; the time shown is the wall time of one press). Figures only; nothing is asserted.
//
// Two stores, each of one assessment shape stored as the application's builder stores it and then copied
// row by row: 25 × 40 plots of 5 targets × 4 subsamples, copied to 50 assessments (1,000,000 samples), and
// the largest field, 99 × 99 plots of 10 targets, alone (its plot table has 9,801 cells). Built once and
// kept in the temporary folder between runs; each run works on a copy.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "floor_timing.h"
#include "platform/foundation/container.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "store_copies.h"
#include "support/plot_opening.h"
#include "support/stored_assessment.h"

namespace {

namespace fs = std::filesystem;

// An assessment's shape and how many copies of it the store holds.
struct Shape {
  int treatments;
  int replications;
  int targets;
  int subsamples;
  int copies;
  std::int64_t samples() const {
    return std::int64_t{treatments} * replications * targets * subsamples * copies;
  }
  std::string name() const {
    return std::to_string(treatments) + "x" + std::to_string(replications) + "x" +
           std::to_string(targets * subsamples) + "x" + std::to_string(copies);
  }
};

Shape shapeOf(const benchmark::State& state) {
  return Shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
               static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
               static_cast<int>(state.range(4))};
}

// The application delegate of a container, with the classes and the virtual clock a screen needs.
struct Application {
  explicit Application(const fs::path& container) {
    platform::Container::useRootForTesting(container);
    platform::UserDefaults::standard().resetForTesting();
    platform::MainQueue::shared().useVirtualClock();
    ftq::registerApplicationClasses();
    platform::ui::Application::shared().reset();
    ftq::AppDelegate::setShared(&delegate);
  }
  ~Application() {
    platform::ui::Application::shared().reset();
    ftq::AppDelegate::setShared(nullptr);
  }
  ftq::AppDelegate delegate;
};

fs::path storeFileIn(const fs::path& container) {
  Application application(container);
  return application.delegate.applicationDocumentsDirectory() / ftq::AppDelegate::kStoreFileName;
}

// The container with the shape's store, built on first use.
fs::path containerOf(const Shape& shape) {
  const fs::path folder = fs::temp_directory_path() / ("value-entry-bench-cache-" + shape.name());
  const fs::path container = folder / "container";
  const fs::path done = folder / "complete";
  if (fs::exists(done)) return container;
  fs::remove_all(folder);
  fs::create_directories(container);
  {
    Application application(container);
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = shape.treatments;
    plan.replications = shape.replications;
    plan.targets.clear();
    for (int target = 0; target < shape.targets; ++target) {
      plan.targets.push_back(ftq::testing::targetDefinition(
          "EC  Efficacy Count", "WEED" + std::to_string(target), shape.subsamples, target));
    }
    ftq::testing::storeAssessment(application.delegate, plan);
  }
  if (shape.copies > 1) multiplyRows(storeFileIn(container), shape.copies);
  std::ofstream(done) << shape.samples() << "\n";
  return container;
}

struct ContainerCopy {
  explicit ContainerCopy(const Shape& shape) {
    std::string pattern = (fs::temp_directory_path() / "value-entry-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    root = pattern;
    fs::copy(containerOf(shape), root, fs::copy_options::recursive);
  }
  ~ContainerCopy() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

// Value entry on plot 101 of the first assessment, opened from its plot table as a person opens it.
ftq::TargetFillDataVC& openValueEntry(platform::ui::TestDriver& driver) {
  // Any of the equal assessments will do.
  auto assessment = ftq::AppDelegate::shared()
                        .managedObjectContext()
                        .fetch<ftq::Assessment>({ftq::Assessment::kEntityName})
                        .front();
  assessment->setDate(platform::Date::now());  // no date check on the way in
  auto table = ftq::testing::showPlotTable(driver, assessment);
  auto* screen = ftq::testing::tapPlot(driver, *table, "101");
  if (screen == nullptr) throw std::runtime_error("value entry did not open");
  return *screen;
}

// The floor of a key press: a bare UPDATE of one sample value and its commit, on a copy of the same file, as
// the store commits (WAL, synchronous NORMAL, a checkpoint every 1,000 pages). A copy, so that neither
// connection sees the other's commits.
class BareUpdates {
 public:
  explicit BareUpdates(const fs::path& file) : database_(file) {
    database_.execute("PRAGMA journal_mode = WAL");
    database_.execute("PRAGMA synchronous = NORMAL");
    database_.execute("PRAGMA wal_autocheckpoint = 1000");  // as the store checkpoints
    key_ = database_.integer("SELECT MAX(Z_PK) FROM ZSAMPLE") / 2;
    if (sqlite3_prepare_v2(database_.get(), "UPDATE ZSAMPLE SET ZSAMPLEVALUE = ? WHERE Z_PK = ?", -1,
                           &update_, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot prepare the update");
  }
  ~BareUpdates() { sqlite3_finalize(update_); }
  BareUpdates(const BareUpdates&) = delete;
  BareUpdates& operator=(const BareUpdates&) = delete;

  void run(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string value = std::to_string(++done_ % 10);
      sqlite3_bind_text(update_, 1, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(update_, 2, key_);
      if (sqlite3_step(update_) != SQLITE_DONE) throw std::runtime_error("update failed");
      sqlite3_reset(update_);
    }
  }

 private:
  Database database_;
  sqlite3_stmt* update_ = nullptr;
  std::int64_t key_ = 0;
  std::int64_t done_ = 0;
};

// Key presses in rounds: a digit, then the delete key, each accepted and saved, against as many bare updates,
// the two alternating round by round (floor_timing.h). As many commits on each side, so that both pay for the
// same share of log checkpoints.
void BM_KeyPressSavesTheValue(benchmark::State& state) {
  constexpr std::int64_t kPressesPerRound = 1000;  // about three checkpoints a round on each side
  const Shape shape = shapeOf(state);
  ContainerCopy copy(shape);
  ContainerCopy floorCopy(shape);
  BareUpdates bare(storeFileIn(floorCopy.root));
  floor_timing::Comparison comparison;
  {
    Application application(copy.root);
    platform::UserDefaults::standard().set("BatterLogin", true);
    platform::ui::TestDriver driver;
    auto& screen = openValueEntry(driver);
    auto* digit = driver.find<platform::ui::Button>("key5");
    auto* erase = driver.find<platform::ui::Button>("keyDelete");
    if (digit == nullptr || erase == nullptr) throw std::runtime_error("no keypad");
    std::int64_t presses = 0;
    for (auto _ : state) {
      const floor_timing::Spent floor = floor_timing::spentOn([&] { bare.run(kPressesPerRound); });
      const floor_timing::Spent work = floor_timing::spentOn([&] {
        for (std::int64_t i = 0; i < kPressesPerRound; ++i) driver.tap(presses++ % 2 == 0 ? *digit : *erase);
      });
      state.SetIterationTime(work.wall / kPressesPerRound);
      comparison.add(work, floor);
    }
    if (screen.valueCell(0) == nullptr) throw std::runtime_error("the grid went away");
  }
  comparison.report(state);
  state.counters["samples_in_store"] = static_cast<double>(shape.samples());
  state.counters["presses_per_round"] = kPressesPerRound;
}
BENCHMARK(BM_KeyPressSavesTheValue)
    ->ArgNames({"treatments", "replications", "targets", "subsamples", "copies"})
    ->Args({25, 40, 5, 4, 50})
    ->Args({99, 99, 10, 1, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
