// What a person waits for at each key press on value entry: from the touch on a keypad key to the value
// committed, in a store of a million samples; against a bare single-row UPDATE and commit on the same file,
// the floor any store on this disk has. Figures only; nothing is asserted.
//
// The store: one assessment stored as the application's builder stores it (1,000 plots of 5 targets × 4
// subsamples), then copied 49 times row by row, 1,000,000 samples in all. Built once and kept in the
// temporary folder between runs; each run works on a copy.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "platform/foundation/container.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/plot_opening.h"
#include "support/stored_assessment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 50;
constexpr int kTreatments = 25;
constexpr int kReplications = 40;

class Database {
 public:
  explicit Database(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &database_) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
  }
  ~Database() { sqlite3_close(database_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void execute(const std::string& sql) {
    if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(database_)) + " in " + sql);
    }
  }
  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(database_));
    }
    std::vector<std::string> values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    return values;
  }
  std::int64_t integer(const std::string& sql) { return std::stoll(column(sql).at(0)); }
  sqlite3* get() const { return database_; }

 private:
  sqlite3* database_ = nullptr;
};

// Copies every row of the four entity tables `copies - 1` times, with keys and references moved past the
// rows before, so that the store holds that many assessments of the same shape.
void multiplyRows(const fs::path& file, int copies) {
  Database database(file);
  struct Table {
    const char* name;
    const char* entity;
    std::vector<std::pair<std::string, const char*>> references;  // column → referenced table
  };
  const std::vector<Table> tables{{"ZASSESSMENT", "Assessment", {}},
                                  {"ZTARGETNAME", "TargetName", {{"ZTARGETTOASS", "ZASSESSMENT"}}},
                                  {"ZTREATMENT", "Treatment", {{"ZTREATMENTTOASS", "ZASSESSMENT"}}},
                                  {"ZSAMPLE", "Sample", {{"ZSAMPLETOTREATMENT", "ZTREATMENT"}}}};
  std::map<std::string, std::int64_t> rows;
  for (const auto& table : tables)
    rows[table.name] = database.integer(std::string("SELECT MAX(Z_PK) FROM ") + table.name);
  database.execute("BEGIN");
  for (const auto& table : tables) {
    const auto columns =
        database.column(std::string("SELECT name FROM pragma_table_info('") + table.name + "')");
    for (int copy = 1; copy < copies; ++copy) {
      std::string names;
      std::string values;
      for (const auto& column : columns) {
        std::string value = column;
        if (column == "Z_PK") value = "Z_PK + " + std::to_string(copy * rows[table.name]);
        for (const auto& [reference, target] : table.references) {
          if (column == reference) value = column + " + " + std::to_string(copy * rows[target]);
        }
        names += (names.empty() ? "" : ", ") + column;
        values += (values.empty() ? "" : ", ") + value;
      }
      database.execute(std::string("INSERT INTO ") + table.name + " (" + names + ") SELECT " + values +
                       " FROM " + table.name + " WHERE Z_PK <= " + std::to_string(rows[table.name]));
    }
    database.execute("UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(copies * rows[table.name]) +
                     " WHERE Z_NAME = '" + table.entity + "'");
  }
  database.execute("COMMIT");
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

// The container with the million-sample store, built on first use.
fs::path millionSampleContainer() {
  const fs::path folder = fs::temp_directory_path() / "value-entry-bench-cache";
  const fs::path container = folder / "container";
  const fs::path done = folder / "complete";
  if (fs::exists(done)) return container;
  fs::remove_all(folder);
  fs::create_directories(container);
  {
    Application application(container);
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = kTreatments;
    plan.replications = kReplications;
    plan.targets.clear();
    for (int target = 0; target < 5; ++target) {
      plan.targets.push_back(
          ftq::testing::targetDefinition("EC  Efficacy Count", "WEED" + std::to_string(target), 4, target));
    }
    ftq::testing::storeAssessment(application.delegate, plan);
  }
  multiplyRows(storeFileIn(container), kCopies);
  std::ofstream(done) << kCopies * kTreatments * kReplications * 20 << "\n";
  return container;
}

struct ContainerCopy {
  ContainerCopy() {
    std::string pattern = (fs::temp_directory_path() / "value-entry-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    root = pattern;
    fs::copy(millionSampleContainer(), root, fs::copy_options::recursive);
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

// A bare UPDATE of one sample value and its commit, on the same file, as the store commits (WAL, synchronous
// NORMAL, a checkpoint every 10,000 pages); the fastest of a few rounds of `presses`, in seconds per UPDATE.
// As many commits as the key presses made, so that both pay for the same share of log checkpoints.
double bareUpdateSeconds(const fs::path& file, std::int64_t presses) {
  Database database(file);
  database.execute("PRAGMA journal_mode = WAL");
  database.execute("PRAGMA synchronous = NORMAL");
  database.execute("PRAGMA wal_autocheckpoint = 1000");  // as the store checkpoints
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(database.get(), "UPDATE ZSAMPLE SET ZSAMPLEVALUE = ? WHERE Z_PK = ?", -1, &update,
                     nullptr);
  const auto key = database.integer("SELECT MAX(Z_PK) FROM ZSAMPLE") / 2;
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t press = 0; press < presses; ++press) {
      const std::string value = std::to_string(press % 10);
      sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(update, 2, key);
      if (sqlite3_step(update) != SQLITE_DONE) throw std::runtime_error("update failed");
      sqlite3_reset(update);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                              static_cast<double>(presses));
  }
  sqlite3_finalize(update);
  return best;
}

// A key press: a digit, then the delete key, each accepted and saved.
void BM_KeyPressSavesTheValue(benchmark::State& state) {
  ContainerCopy copy;
  double pressSeconds = 0;
  std::int64_t presses = 0;
  {
    Application application(copy.root);
    platform::UserDefaults::standard().set("BatterLogin", true);
    platform::ui::TestDriver driver;
    auto& screen = openValueEntry(driver);
    auto* digit = driver.find<platform::ui::Button>("key5");
    auto* erase = driver.find<platform::ui::Button>("keyDelete");
    if (digit == nullptr || erase == nullptr) throw std::runtime_error("no keypad");
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      driver.tap(presses % 2 == 0 ? *digit : *erase);
      pressSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++presses;
    }
    if (screen.valueCell(0) == nullptr) throw std::runtime_error("the grid went away");
  }
  const double bare = bareUpdateSeconds(storeFileIn(copy.root), presses);
  state.counters["samples_in_store"] = static_cast<double>(kCopies * kTreatments * kReplications * 20);
  state.counters["bare_update_us"] = bare * 1e6;
  state.counters["x_bare_update"] = (pressSeconds / static_cast<double>(presses)) / bare;
}
BENCHMARK(BM_KeyPressSavesTheValue)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
