// How fast the object store writes what the application writes: an assessment built plot by plot, and a
// single changed value saved in a large store. Figures only; nothing is asserted.
//
// Floors: plain SQLite in this process writing the same rows into the same tables in one transaction with
// prepared statements (BM_BuildAssessmentWithPlainSQLite; beside the store's build as "x_plain_sqlite", the
// fastest of a few plain runs after the store's rounds), and plain SQLite opening the same files and reading
// the same rows for the store's opening (round by round, floor_timing.h). The single saved change and the
// read of one plot's samples have none here: value_entry_bench puts a saved key press against a bare UPDATE.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor_timing.h"
#include "platform/store/context.h"
#include "platform/store/coordinator.h"
#include "platform/store/model.h"
#include "sqlite_statement.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::store::FetchRequest;
using platform::store::ManagedObject;
using platform::store::ManagedObjectContext;
using platform::store::ObjectModel;
using platform::store::PersistentStoreCoordinator;
using platform::store::Predicate;

// The application's shape of data: an assessment owns targets and plots (treatments), a plot owns samples.
constexpr const char* kModel = R"({"name": "Bench", "version": 1, "entities": [
  {"name": "Assessment", "attributes": [
     {"name": "assessmentID", "type": "string"}, {"name": "createTime", "type": "string"},
     {"name": "numberOfRepetition", "type": "string"}, {"name": "numberOfSubSample", "type": "string"},
     {"name": "numberOfTarget", "type": "string"}, {"name": "numberOfTreatment", "type": "string"},
     {"name": "trialNumber", "type": "string"}, {"name": "daaNumber", "type": "string"},
     {"name": "comment", "type": "string"}, {"name": "gpsCode", "type": "string"},
     {"name": "assessmentOrder", "type": "string"}, {"name": "operatorname", "type": "string"},
     {"name": "operatorCode", "type": "string"}, {"name": "cropName", "type": "string"},
     {"name": "siteName", "type": "string"}, {"name": "date", "type": "date"},
     {"name": "targetArrayData", "type": "binary"},
     {"name": "assessmentLocked", "type": "boolean", "optional": false, "default": false}],
   "relationships": [
     {"name": "assToTargetName", "destination": "TargetName", "toMany": true, "inverse": "targetToAss", "deleteRule": "cascade"},
     {"name": "assToTreatment", "destination": "Treatment", "toMany": true, "inverse": "treatmentToAss", "deleteRule": "cascade"}]},
  {"name": "Sample", "attributes": [
     {"name": "sampleIndex", "type": "string"}, {"name": "sampleValue", "type": "string"}],
   "relationships": [
     {"name": "sampleToTreatment", "destination": "Treatment", "inverse": "treatmentToSample", "deleteRule": "nullify"}]},
  {"name": "TargetName", "attributes": [
     {"name": "targetIndex", "type": "string"}, {"name": "targetName", "type": "string"}],
   "relationships": [
     {"name": "targetToAss", "destination": "Assessment", "inverse": "assToTargetName", "deleteRule": "nullify"}]},
  {"name": "Treatment", "attributes": [
     {"name": "memo", "type": "string"}, {"name": "gps", "type": "string"}, {"name": "hadEdited", "type": "boolean"},
     {"name": "treatmentIndex", "type": "string"}, {"name": "treatmentNumber", "type": "string"},
     {"name": "photoNumber", "type": "integer64"}, {"name": "plotNo", "type": "string"}],
   "relationships": [
     {"name": "treatmentToAss", "destination": "Assessment", "inverse": "assToTreatment", "deleteRule": "nullify"},
     {"name": "treatmentToSample", "destination": "Sample", "toMany": true, "inverse": "sampleToTreatment", "deleteRule": "cascade"}]}
]})";

std::shared_ptr<const ObjectModel> benchModel() {
  return ObjectModel::fromJSON(kModel);
}

struct Shape {
  int treatments;
  int replications;
  int samplesPerPlot;
  int targets;
  bool savePerPlot = true;  // as the application's builder does; otherwise one save at the end
  int plots() const { return treatments * replications; }
  std::int64_t samples() const { return static_cast<std::int64_t>(plots()) * samplesPerPlot; }
};

// The benchmark's arguments: treatments, replications, samples per plot, targets and, where given, whether to
// save per plot.
Shape shapeOf(const benchmark::State& state, bool withSaveFlag) {
  return Shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
               static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
               !withSaveFlag || state.range(4) != 0};
}

void removeStore(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

// An open store with its context.
struct Store {
  explicit Store(const fs::path& file)
      : coordinator(std::make_shared<PersistentStoreCoordinator>(benchModel())) {
    if (auto error = coordinator->addSQLiteStore(file)) throw std::runtime_error(error->description());
    context = std::make_unique<ManagedObjectContext>(coordinator);
  }
  void save() {
    if (auto error = context->save()) throw std::runtime_error(error->description());
  }
  std::shared_ptr<PersistentStoreCoordinator> coordinator;
  std::unique_ptr<ManagedObjectContext> context;
};

// The application's builder: the assessment and its targets, saved; then each plot, saved, and its samples,
// which the next save writes; and a last save.
void buildAssessment(Store& store, const Shape& shape) {
  auto& context = *store.context;
  auto assessment = context.insertNewObject("Assessment");
  const std::vector<std::string> texts{
      "assessmentID",      "createTime",   "numberOfRepetition", "numberOfSubSample", "numberOfTarget",
      "numberOfTreatment", "trialNumber",  "daaNumber",          "comment",           "gpsCode",
      "assessmentOrder",   "operatorname", "operatorCode",       "cropName",          "siteName"};
  for (const auto& name : texts) assessment->setText(name, name + " value");
  assessment->setDate("date", platform::Date::fromReferenceDate(700'000'000.0));
  assessment->setData("targetArrayData", std::vector<std::uint8_t>(256, 7));
  for (int t = 0; t < shape.targets; ++t) {
    auto target = context.insertNewObject("TargetName");
    target->setText("targetIndex", std::to_string(t));
    target->setText("targetName", "Target " + std::to_string(t));
    target->setToOne("targetToAss", assessment);
  }
  store.save();
  int index = 0;
  for (int t = 1; t <= shape.treatments; ++t) {
    for (int r = 1; r <= shape.replications; ++r) {
      auto plot = context.insertNewObject("Treatment");
      plot->setText("memo", "");
      plot->setText("gps", "");
      plot->setBoolean("hadEdited", false);
      plot->setText("treatmentIndex", std::to_string(index++));
      plot->setText("treatmentNumber", std::to_string(r * 100 + t));
      plot->setInteger("photoNumber", 1);
      plot->setText("plotNo", std::to_string(t));
      plot->setToOne("treatmentToAss", assessment);
      if (shape.savePerPlot) store.save();
      for (int s = 0; s < shape.samplesPerPlot; ++s) {
        auto sample = context.insertNewObject("Sample");
        sample->setText("sampleIndex", std::to_string(s));
        sample->setText("sampleValue", "");
        sample->setToOne("sampleToTreatment", plot);
      }
    }
  }
  store.save();
}

// Plain SQLite: the same rows into the same tables, in one transaction, with prepared statements.
class PlainWriter {
 public:
  explicit PlainWriter(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &database_) != SQLITE_OK) throw std::runtime_error("cannot open");
    execute("PRAGMA synchronous = NORMAL");  // as the store commits
  }
  ~PlainWriter() { sqlite3_close(database_); }

  void write(const Shape& shape, int assessments = 1) {
    execute("BEGIN");
    SqliteStatement assessment(
        database_,
        "INSERT INTO ZASSESSMENT (Z_PK, Z_ENT, Z_OPT, ZASSESSMENTID, ZCREATETIME, ZNUMBEROFREPETITION, "
        "ZNUMBEROFSUBSAMPLE, ZNUMBEROFTARGET, ZNUMBEROFTREATMENT, ZTRIALNUMBER, ZDAANUMBER, ZCOMMENT, "
        "ZGPSCODE, ZASSESSMENTORDER, ZOPERATORNAME, ZOPERATORCODE, ZCROPNAME, ZSITENAME, ZDATE, "
        "ZTARGETARRAYDATA, ZASSESSMENTLOCKED) VALUES (?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, 0)");
    SqliteStatement target(
        database_,
        "INSERT INTO ZTARGETNAME (Z_PK, Z_ENT, Z_OPT, ZTARGETINDEX, ZTARGETNAME, ZTARGETTOASS) "
        "VALUES (?, 3, 1, ?, ?, ?)");
    SqliteStatement plot(
        database_,
        "INSERT INTO ZTREATMENT (Z_PK, Z_ENT, Z_OPT, ZMEMO, ZGPS, ZHADEDITED, ZTREATMENTINDEX, "
        "ZTREATMENTNUMBER, ZPHOTONUMBER, ZPLOTNO, ZTREATMENTTOASS) VALUES (?, 4, 1, '', '', 0, ?, "
        "?, 1, ?, ?)");
    SqliteStatement sample(
        database_,
        "INSERT INTO ZSAMPLE (Z_PK, Z_ENT, Z_OPT, ZSAMPLEINDEX, ZSAMPLEVALUE, ZSAMPLETOTREATMENT) "
        "VALUES (?, 2, 1, ?, '', ?)");
    const std::vector<std::uint8_t> data(256, 7);
    for (int a = 0; a < assessments; ++a) {
      const std::int64_t assessmentKey = ++keys_.assessment;
      assessment.integer(1, assessmentKey);
      for (int column = 2; column <= 16; ++column) assessment.text(column, "value");
      assessment.real(17, 700'000'000.0);
      sqlite3_bind_blob(assessment.get(), 18, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
      assessment.run();
      for (int t = 0; t < shape.targets; ++t) {
        target.integer(1, ++keys_.target);
        target.text(2, std::to_string(t));
        target.text(3, "Target " + std::to_string(t));
        target.integer(4, assessmentKey);
        target.run();
      }
      int index = 0;
      for (int t = 1; t <= shape.treatments; ++t) {
        for (int r = 1; r <= shape.replications; ++r) {
          const std::int64_t plotKey = ++keys_.plot;
          plot.integer(1, plotKey);
          plot.text(2, std::to_string(index++));
          plot.text(3, std::to_string(r * 100 + t));
          plot.text(4, std::to_string(t));
          plot.integer(5, assessmentKey);
          plot.run();
          for (int s = 0; s < shape.samplesPerPlot; ++s) {
            sample.integer(1, ++keys_.sample);
            sample.text(2, std::to_string(s));
            sample.integer(3, plotKey);
            sample.run();
          }
        }
      }
    }
    execute("UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(keys_.assessment) +
            " WHERE Z_NAME = 'Assessment'");
    execute("UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(keys_.sample) + " WHERE Z_NAME = 'Sample'");
    execute("UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(keys_.target) +
            " WHERE Z_NAME = 'TargetName'");
    execute("UPDATE Z_PRIMARYKEY SET Z_MAX = " + std::to_string(keys_.plot) + " WHERE Z_NAME = 'Treatment'");
    execute("COMMIT");
  }

 private:
  void execute(const std::string& sql) {
    if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(database_));
    }
  }

  struct Keys {
    std::int64_t assessment = 0, target = 0, plot = 0, sample = 0;
  };
  sqlite3* database_ = nullptr;
  Keys keys_;
};

// An empty store file with the tables laid out.
void createEmptyStore(const fs::path& file) {
  removeStore(file);
  Store store(file);
}

double plainSeconds(const fs::path& file, const Shape& shape) {
  createEmptyStore(file);
  PlainWriter writer(file);
  const auto start = std::chrono::steady_clock::now();
  writer.write(shape);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BuildAssessmentWithTheStore(benchmark::State& state) {
  const Shape shape = shapeOf(state, true);
  TemporaryFolder folder{"store-bench"};
  const fs::path file = folder.path() / "Bench.sqlite";
  double storeSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removeStore(file);
    auto store = std::make_unique<Store>(file);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    buildAssessment(*store, shape);
    storeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  // The same rows written by plain SQLite, outside the timed loop; the fastest of a few runs, as disk flushes
  // left over from the store's runs can slow down any one of them.
  double plain = plainSeconds(file, shape);
  for (int i = 0; i < 4; ++i) plain = std::min(plain, plainSeconds(file, shape));
  state.counters["samples"] = benchmark::Counter(static_cast<double>(shape.samples()));
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(shape.samples()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_plain_sqlite"] = (storeSeconds / static_cast<double>(state.iterations())) / plain;
}

void BM_BuildAssessmentWithPlainSQLite(benchmark::State& state) {
  const Shape shape = shapeOf(state, false);
  TemporaryFolder folder{"store-bench"};
  const fs::path file = folder.path() / "Plain.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    createEmptyStore(file);
    auto writer = std::make_unique<PlainWriter>(file);
    state.ResumeTiming();
    writer->write(shape);
    state.PauseTiming();
    writer.reset();  // closing checkpoints the log: not part of the writing, as for the store
    state.ResumeTiming();
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(shape.samples()), benchmark::Counter::kIsIterationInvariantRate);
}

// {treatments, replications, samples per plot, targets, save per plot}: 20 x 6 plots of 5 targets x 4
// subsamples, and 99 x 99 plots of 10 samples; saved plot by plot as the application does, and (to tell the
// store's own cost from the cost of the commits) in one save.
void builderShapes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"treatments", "replications", "samples", "targets", "savePerPlot"});
  for (int savePerPlot : {1, 0}) {
    benchmark->Args({20, 6, 20, 5, savePerPlot})->Args({99, 99, 10, 10, savePerPlot});
  }
  // Wall time: the store's cost is in good part waiting for the disk.
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_BuildAssessmentWithTheStore)->Apply(builderShapes);
BENCHMARK(BM_BuildAssessmentWithPlainSQLite)
    ->ArgNames({"treatments", "replications", "samples", "targets"})
    ->Args({20, 6, 20, 5})
    ->Args({99, 99, 10, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A store of 1,000,000 samples (50 assessments of 1,000 plots of 20), built once and kept in the temporary
// folder between runs.
fs::path millionSampleStore() {
  const fs::path folder = fs::temp_directory_path() / "store-bench-cache";
  const fs::path file = folder / "MillionSamples.sqlite";
  const fs::path done = folder / "MillionSamples.complete";
  if (fs::exists(done)) return file;
  fs::create_directories(folder);
  createEmptyStore(file);
  PlainWriter(file).write(Shape{50, 20, 20, 5}, 50);  // closing the last connection checkpoints the log
  std::ofstream(done) << "1000000\n";
  return file;
}

// A copy of the cached store, so that the runs' changes do not pile up in the cache.
struct MillionSampleCopy {
  MillionSampleCopy() {
    removeStore(file);
    fs::copy_file(millionSampleStore(), file);
  }
  TemporaryFolder folder{"store-bench"};
  fs::path file = folder.path() / "Million.sqlite";
};

void BM_SaveOneChangedSampleInAMillion(benchmark::State& state) {
  MillionSampleCopy copy;
  Store store(copy.file);
  auto plot = store.context->fetch(
      FetchRequest{"Treatment", Predicate::equals("treatmentIndex", std::string("500"))});
  auto sample = plot.at(0)->toMany("treatmentToSample").at(0);
  std::int64_t value = 0;
  for (auto _ : state) {
    sample->setText("sampleValue", std::to_string(++value));
    store.save();
  }
  state.counters["samples_in_store"] = 1'000'000;
}
BENCHMARK(BM_SaveOneChangedSampleInAMillion)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Opening a plot: its samples read through the indexed to-one column, in a fresh context each time.
void BM_ReadOnePlotsSamplesInAMillion(benchmark::State& state) {
  MillionSampleCopy copy;
  Store store(copy.file);
  const platform::store::ObjectID plotID{"Treatment", 25'000};
  for (auto _ : state) {
    auto plot = store.context->existingObject(plotID);
    benchmark::DoNotOptimize(plot->toMany("treatmentToSample").size());
    state.PauseTiming();
    store.context->reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadOnePlotsSamplesInAMillion)->Unit(benchmark::kMicrosecond);

// The files of the million-sample store as a kill leaves them: 200 saves of one changed value in its log, the
// record beside it naming the log. Made once.
fs::path killedMillionSampleStore() {
  const fs::path folder = fs::temp_directory_path() / "store-bench-cache" / "killed";
  const fs::path file = folder / "MillionSamples.sqlite";
  const fs::path done = folder / "complete";
  if (fs::exists(done)) return file;
  fs::remove_all(folder);
  fs::create_directories(folder);
  TemporaryFolder working{"store-bench"};
  const fs::path live = working.path() / "MillionSamples.sqlite";
  fs::copy_file(millionSampleStore(), live);
  {
    Store store(live);
    auto plot = store.context->fetch(
        FetchRequest{"Treatment", Predicate::equals("treatmentIndex", std::string("500"))});
    auto sample = plot.at(0)->toMany("treatmentToSample").at(0);
    for (int value = 0; value < 200; ++value) {
      sample->setText("sampleValue", std::to_string(value));
      store.save();
    }
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::copy_file(live.string() + suffix, file.string() + suffix);
  }
  std::ofstream(done) << "killed\n";
  return file;
}

// The store's files copied into a folder of their own.
void copyStoreFiles(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(to.string() + suffix);
    if (fs::exists(from.string() + suffix)) fs::copy_file(from.string() + suffix, to.string() + suffix);
  }
}

// Opening the store of a million samples and reading one plot's samples, in a fresh coordinator, against
// plain SQLite opening the same files and reading the same rows, round by round (floor_timing.h): after a
// close (no log beside the file), and after a kill (the open judges the log beside the file and takes it in).
void BM_OpenAMillionSampleStoreAndReadAPlot(benchmark::State& state) {
  const bool afterAKill = state.range(0) != 0;
  const fs::path source = afterAKill ? killedMillionSampleStore() : millionSampleStore();
  TemporaryFolder folder{"store-bench"};
  const fs::path file = folder.path() / "Million.sqlite";
  const platform::store::ObjectID plotID{"Treatment", 25'000};
  floor_timing::Comparison comparison;
  for (auto _ : state) {
    copyStoreFiles(source, file);
    sqlite3* database = nullptr;
    const floor_timing::Spent floor = floor_timing::spentOn([&] {
      if (sqlite3_open(file.c_str(), &database) != SQLITE_OK) throw std::runtime_error("cannot open");
      SqliteStatement samples(database,
                              "SELECT Z_PK, Z_OPT, ZSAMPLEINDEX, ZSAMPLEVALUE FROM ZSAMPLE "
                              "WHERE ZSAMPLETOTREATMENT = 25000");
      std::int64_t rows = 0;
      while (sqlite3_step(samples.get()) == SQLITE_ROW) ++rows;
      benchmark::DoNotOptimize(rows);
    });
    sqlite3_close(database);  // its checkpoint is not part of the open, as the store's close is not
    copyStoreFiles(source, file);
    std::unique_ptr<Store> store;
    const floor_timing::Spent open = floor_timing::spentOn([&] {
      store = std::make_unique<Store>(file);
      benchmark::DoNotOptimize(store->context->existingObject(plotID)->toMany("treatmentToSample").size());
    });
    state.SetIterationTime(open.wall);
    comparison.add(open, floor);
    store.reset();
  }
  comparison.report(state);
}
BENCHMARK(BM_OpenAMillionSampleStoreAndReadAPlot)
    ->ArgName("afterAKill")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
