// Building a new assessment as the wizard's last screen does (the application's own builder in its real
// store), against its floor, plain SQLite inserting the same rows into the same tables in one transaction,
// interleaved round by round (floor_timing.h); beside them plain SQLite committing plot by plot, as the
// builder once saved. Figures only; nothing is asserted. The counters give the ratios, the read and write
// calls of one build and of the floor (pages a build writes to the log twice show there first), and the
// process's peak memory.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/setup/NewAssessment.h"
#include "floor_timing.h"
#include "platform/foundation/container.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "sqlite_statement.h"
#include "support/stored_assessment.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// Rounds of the comparison; each figure is the median of its rounds.
constexpr int kRounds = 5;

struct Shape {
  int treatments;
  int replications;
  int targets;
  int subsamples;
  int plots() const { return treatments * replications; }
  int samplesPerPlot() const { return targets * subsamples; }
};

Shape shapeOf(const benchmark::State& state) {
  return Shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
               static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
}

double peakMemoryMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The read and write calls this process has made so far (the kernel counts them).
struct FileCalls {
  double reads = 0;
  double writes = 0;
};

FileCalls fileCallsSoFar() {
  FileCalls calls;
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") calls.reads = value;
    if (key == "syscw:") calls.writes = value;
  }
  return calls;
}

// Runs `work` timed, and adds the read and write calls it made to `calls`.
template <class Work>
floor_timing::Spent spentCounting(std::vector<FileCalls>& calls, Work&& work) {
  const FileCalls before = fileCallsSoFar();
  const auto spent = floor_timing::spentOn(std::forward<Work>(work));
  const FileCalls after = fileCallsSoFar();
  calls.push_back({after.reads - before.reads, after.writes - before.writes});
  return spent;
}

double medianOf(const std::vector<FileCalls>& calls, double FileCalls::*count) {
  std::vector<double> counts;
  for (const auto& call : calls) counts.push_back(call.*count);
  return floor_timing::median(counts);
}

// A fresh container with the application delegate and its store.
struct Application {
  explicit Application(const fs::path& container) {
    platform::Container::useRootForTesting(container);
    platform::UserDefaults::standard().resetForTesting();
    platform::MainQueue::shared().useVirtualClock();
    ftq::registerApplicationClasses();
    ftq::AppDelegate::setShared(&delegate);
  }
  ~Application() { ftq::AppDelegate::setShared(nullptr); }
  fs::path storeFile() { return delegate.applicationDocumentsDirectory() / ftq::AppDelegate::kStoreFileName; }
  ftq::AppDelegate delegate;
};

ftq::AssessmentCreatingData recordOf(const Shape& shape) {
  ftq::AssessmentCreatingData record;
  record.title = "BENCH1";
  record.trialNumber = "BENCH";
  record.assessmentOrder = "1";
  record.daaNumber = "14";
  record.gpsCode = "";
  record.totalNumberOfTreatment = std::to_string(shape.treatments);
  record.Repetition = std::to_string(shape.replications);
  record.noOfAssTarget = std::to_string(shape.targets);
  return record;
}

std::vector<ftq::AssetItemsCustom> definitionsOf(const Shape& shape) {
  std::vector<ftq::AssetItemsCustom> definitions;
  for (int t = 0; t < shape.targets; ++t) {
    definitions.push_back(
        ftq::testing::targetDefinition("EC  Efficacy Count", "N-A = Not Applicable", shape.subsamples, t));
  }
  return definitions;
}

// Plain SQLite on a store file the application laid out: the rows the builder writes, with prepared
// statements, committed plot by plot or once.
class PlainWriter {
 public:
  explicit PlainWriter(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &database_) != SQLITE_OK) throw std::runtime_error("cannot open");
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = NORMAL");
  }
  ~PlainWriter() { sqlite3_close(database_); }
  PlainWriter(const PlainWriter&) = delete;
  PlainWriter& operator=(const PlainWriter&) = delete;

  void write(const Shape& shape, bool commitPerPlot) {
    SqliteStatement assessment(
        database_,
        "INSERT INTO ZASSESSMENT (Z_PK, Z_ENT, Z_OPT, ZASSESSMENTID, ZASSESSMENTORDER, "
        "ZTRIALNUMBER, ZDAANUMBER, ZCREATETIME, ZNUMBEROFTREATMENT, ZNUMBEROFREPETITION, "
        "ZNUMBEROFTARGET, ZNUMBEROFSUBSAMPLE, ZGPSCODE, ZTARGETARRAYDATA, ZOPERATORNAME, "
        "ZOPERATORCODE) VALUES (1, 1, 1, 'BENCH1', '1', 'BENCH', '14', '1.5', ?, ?, ?, ?, '', "
        "?, '', '')");
    SqliteStatement target(
        database_,
        "INSERT INTO ZTARGETNAME (Z_PK, Z_ENT, Z_OPT, ZTARGETINDEX, ZTARGETNAME, ZTARGETTOASS) "
        "VALUES (?, 3, 1, ?, 'EC N-A', 1)");
    SqliteStatement plot(
        database_,
        "INSERT INTO ZTREATMENT (Z_PK, Z_ENT, Z_OPT, ZMEMO, ZGPS, ZHADEDITED, ZTREATMENTINDEX, "
        "ZTREATMENTNUMBER, ZPHOTONUMBER, ZPLOTNO, ZTREATMENTTOASS) VALUES (?, 4, 1, '', '', 0, ?, "
        "?, 1, ?, 1)");
    SqliteStatement sample(
        database_,
        "INSERT INTO ZSAMPLE (Z_PK, Z_ENT, Z_OPT, ZSAMPLEINDEX, ZSAMPLEVALUE, ZSAMPLETOTREATMENT) "
        "VALUES (?, 2, 1, ?, '', ?)");
    execute("BEGIN");
    assessment.text(1, std::to_string(shape.treatments));
    assessment.text(2, std::to_string(shape.replications));
    assessment.text(3, std::to_string(shape.targets));
    assessment.text(4, std::to_string(shape.targets * shape.subsamples));
    const std::vector<std::uint8_t> archive(600, 7);
    sqlite3_bind_blob(assessment.get(), 5, archive.data(), static_cast<int>(archive.size()), SQLITE_STATIC);
    assessment.run();
    for (int t = 0; t < shape.targets; ++t) {
      target.integer(1, t + 1);
      target.text(2, std::to_string(t));
      target.run();
    }
    std::int64_t plotKey = 0;
    std::int64_t sampleKey = 0;
    for (int t = 1; t <= shape.treatments; ++t) {
      for (int r = 1; r <= shape.replications; ++r) {
        if (commitPerPlot) {
          execute("COMMIT");
          execute("BEGIN");
        }
        plot.integer(1, ++plotKey);
        plot.text(2, std::to_string(plotKey - 1));
        plot.text(3, std::to_string(r * 100 + t));
        plot.text(4, std::to_string(t));
        plot.run();
        for (int s = 0; s < shape.samplesPerPlot(); ++s) {
          sample.integer(1, ++sampleKey);
          sample.text(2, std::to_string(s));
          sample.integer(3, plotKey);
          sample.run();
        }
      }
    }
    execute("COMMIT");
  }

 private:
  void execute(const std::string& sql) {
    if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(database_)) + " in " + sql);
  }

  sqlite3* database_ = nullptr;
};

// An empty store file laid out by the application, copied to `file`.
void emptyStoreAt(const fs::path& file) {
  TemporaryFolder folder("new-assessment-bench");
  fs::path laidOut;
  {
    Application application(folder.path());
    laidOut = application.storeFile();
    if (!application.delegate.saveContext()) throw std::runtime_error("the store refused the save");
  }
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(file.string() + suffix);
  fs::copy_file(laidOut, file, fs::copy_options::overwrite_existing);
}

floor_timing::Spent plainWrite(const Shape& shape, bool commitPerPlot, std::vector<FileCalls>& calls) {
  TemporaryFolder folder("new-assessment-bench");
  const fs::path file = folder.path() / "Plain.sqlite";
  emptyStoreAt(file);
  PlainWriter writer(file);
  return spentCounting(calls, [&] { writer.write(shape, commitPerPlot); });
}

// Round by round: the builder in a fresh store, then plain SQLite in one transaction (the floor), then
// plain SQLite committing plot by plot (as the builder once saved).
void BM_CreateAssessment(benchmark::State& state) {
  const Shape shape = shapeOf(state);
  const auto record = recordOf(shape);
  const auto definitions = definitionsOf(shape);
  floor_timing::Comparison comparison;
  std::vector<double> perPlotSeconds;
  std::vector<FileCalls> buildCalls;
  std::vector<FileCalls> floorCalls;
  std::vector<FileCalls> perPlotCalls;
  for (auto _ : state) {
    floor_timing::Spent build;
    {
      TemporaryFolder folder("new-assessment-bench");
      Application application(folder.path());
      if (!application.delegate.saveContext()) throw std::runtime_error("the store refused the save");
      build = spentCounting(buildCalls, [&] {
        auto built =
            ftq::buildNewAssessment(application.delegate, record, definitions, "", "", platform::Date::now());
        benchmark::DoNotOptimize(built.assessment);
      });
    }
    state.SetIterationTime(build.wall);
    comparison.add(build, plainWrite(shape, false, floorCalls));
    perPlotSeconds.push_back(plainWrite(shape, true, perPlotCalls).wall);
  }
  comparison.report(state);
  state.counters["reads"] = medianOf(buildCalls, &FileCalls::reads);
  state.counters["writes"] = medianOf(buildCalls, &FileCalls::writes);
  state.counters["floor_reads"] = medianOf(floorCalls, &FileCalls::reads);
  state.counters["floor_writes"] = medianOf(floorCalls, &FileCalls::writes);
  state.counters["plain_commit_per_plot_writes"] = medianOf(perPlotCalls, &FileCalls::writes);
  state.counters["samples"] = static_cast<double>(shape.plots()) * shape.samplesPerPlot();
  state.counters["plain_commit_per_plot_ms"] = floor_timing::median(perPlotSeconds) * 1000;
  state.counters["peak_MB"] = peakMemoryMegabytes();
}

// {treatments, replications, targets, subsamples}: 20 x 6 plots of 5 targets x 4 subsamples, and 99 x 99
// plots of 10 targets x 1 subsample.
BENCHMARK(BM_CreateAssessment)
    ->ArgNames({"treatments", "replications", "targets", "subsamples"})
    ->Args({20, 6, 5, 4})
    ->Args({99, 99, 10, 1})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
