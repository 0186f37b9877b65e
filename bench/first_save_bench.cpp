// What the first save of a session costs as the store grows: the store opened, one sample's value changed and
// saved, the store closed, as a person's first key press after starting the application; against its floor,
// a plain SQLite connection in this process that opens the same file, runs the same row's UPDATE and closes.
// The two alternate round by round (floor_timing.h: "x_floor" by CPU time, "x_floor_wall" by the wall
// clock); every round is a session's first save, so nothing a first save pays is left out. Stores of 1, 21 and
// 100 assessments, the first stored as the application's builder stores it (99 × 10 plots of 10 targets × 4
// subsamples) and copied row by row; built once and kept in the temporary folder between runs, each run
// working on a copy. Figures only; nothing is asserted.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "floor_timing.h"
#include "platform/foundation/container.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/context.h"
#include "platform/store/coordinator.h"
#include "store_copies.h"
#include "support/stored_assessment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTreatments = 99;
constexpr int kReplications = 10;
constexpr int kTargets = 10;
constexpr int kSubsamples = 4;

struct Application {
  explicit Application(const fs::path& container) {
    platform::Container::useRootForTesting(container);
    platform::UserDefaults::standard().resetForTesting();
    platform::MainQueue::shared().useVirtualClock();
    ftq::AppDelegate::setShared(&delegate);
  }
  ~Application() { ftq::AppDelegate::setShared(nullptr); }
  ftq::AppDelegate delegate;
};

// The store file of `assessments` equal assessments, built on first use.
fs::path storeOf(int assessments) {
  const fs::path folder = fs::temp_directory_path() / ("first-save-bench-cache-" + std::to_string(assessments));
  const fs::path container = folder / "container";
  const fs::path done = folder / "complete";
  fs::path file;
  {
    Application application(container);
    file = application.delegate.applicationDocumentsDirectory() / ftq::AppDelegate::kStoreFileName;
    if (fs::exists(done)) return file;
    fs::remove_all(folder);
    fs::create_directories(container);
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = kTreatments;
    plan.replications = kReplications;
    plan.targets.clear();
    for (int target = 0; target < kTargets; ++target) {
      plan.targets.push_back(ftq::testing::targetDefinition("EC  Efficacy Count", "WEED" + std::to_string(target),
                                                            kSubsamples, target));
    }
    ftq::testing::storeAssessment(application.delegate, plan);
  }
  if (assessments > 1) multiplyRows(file, assessments);
  std::ofstream(done) << fs::file_size(file) << "\n";
  return file;
}

std::shared_ptr<const platform::store::ObjectModel> applicationModel() {
  static const auto model = [] {
    Application application(fs::temp_directory_path() / "first-save-bench-model");
    return application.delegate.managedObjectModel();
  }();
  return model;
}

// A copy of the store in a folder of its own, removed with it.
struct StoreCopy {
  explicit StoreCopy(const fs::path& store) {
    std::string pattern = (fs::temp_directory_path() / "first-save-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder = pattern;
    file = folder / store.filename();
    fs::copy_file(store, file);
  }
  ~StoreCopy() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  fs::path file;
};

void BM_FirstSaveOfASession(benchmark::State& state) {
  const int assessments = static_cast<int>(state.range(0));
  const StoreCopy copy(storeOf(assessments));
  const auto model = applicationModel();
  std::int64_t key = 0;
  {
    Database database(copy.file);
    database.execute("PRAGMA journal_mode = WAL");
    key = database.integer("SELECT MAX(Z_PK) FROM ZSAMPLE") / 2;
  }
  floor_timing::Comparison comparison;
  int round = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++round % 10);
    const floor_timing::Spent floor = floor_timing::spentOn([&] {
      sqlite3* database = nullptr;
      if (sqlite3_open_v2(copy.file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
      sqlite3_stmt* update = nullptr;
      sqlite3_prepare_v2(database, "UPDATE ZSAMPLE SET ZSAMPLEVALUE = ?, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?", -1,
                         &update, nullptr);
      sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(update, 2, key);
      const int stepped = sqlite3_step(update);
      sqlite3_finalize(update);
      sqlite3_close(database);
      if (stepped != SQLITE_DONE) throw std::runtime_error("the update failed");
    });
    const floor_timing::Spent work = floor_timing::spentOn([&] {
      auto coordinator = std::make_shared<platform::store::PersistentStoreCoordinator>(model);
      if (auto error = coordinator->addSQLiteStore(copy.file)) throw std::runtime_error(error->description());
      platform::store::ManagedObjectContext context(coordinator);
      auto sample = context.existingObject({"Sample", key});
      if (!sample) throw std::runtime_error("no sample");
      sample->setText("sampleValue", value + "!");
      if (auto error = context.save()) throw std::runtime_error(error->description());
    });
    state.SetIterationTime(work.wall);
    comparison.add(work, floor);
  }
  comparison.report(state);
  state.counters["store_mb"] = static_cast<double>(fs::file_size(copy.file)) / 1e6;
}

BENCHMARK(BM_FirstSaveOfASession)
    ->Arg(1)
    ->Arg(21)
    ->Arg(100)
    ->ArgName("assessments")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
