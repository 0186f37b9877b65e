// How fast an assessment becomes its CSV attachment: 99 treatments × 99 replications, ten values a plot,
// read from the store file by a fresh context and written as text. Two stores: the assessment alone, and
// the assessment in a library of 21 such assessments. Figures only; nothing is asserted.
//
// Floor: plain SQLite in this process opening the same file, reading the same rows (plot code, label,
// sample index, value, memo) in the same order and writing them as CSV text, then closing the file.
// Floor and export alternate round by round (floor_timing.h).
//
// Run from the build folder (the bundle's resources are found beside the executable):
//   bench/csv_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/library/CSVGenerator.h"
#include "floor_timing.h"
#include "store_copies.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace {

constexpr int kTreatments = 99;
constexpr int kReplications = 99;

// A store of `assessments` equal large assessments (copies of one built as the application stores it), made
// once for each benchmark; the first is the one exported.
struct LibraryStore {
  explicit LibraryStore(int assessments) {
    {
      ftq::AppDelegate delegate;
      storeFile = storeLargeAssessment(delegate);
    }
    if (assessments > 1) multiplyRows(storeFile, assessments);
  }

  static std::filesystem::path storeLargeAssessment(ftq::AppDelegate& delegate) {
    ftq::testing::StoredAssessmentPlan plan;
    plan.treatments = kTreatments;
    plan.replications = kReplications;
    plan.targets = {
        ftq::testing::targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 5, 0),
        ftq::testing::targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 5, 1)};
    plan.gpsCode = "48.1 , 11.5";
    auto assessment = ftq::testing::storeAssessment(delegate, plan);
    int n = 0;
    for (const auto& plot : assessment->assToTreatment()) {
      if (++n % 7 == 0) plot->setMemo("wet soil");
      for (const auto& sample : plot->treatmentToSample()) {
        sample->setSampleValue(std::to_string(n % 97) + "." + std::to_string(n % 10));
      }
    }
    if (!delegate.saveContext()) throw std::runtime_error("the store refused the save");
    return delegate.applicationDocumentsDirectory() / ftq::AppDelegate::kStoreFileName;
  }

  FreshContainer container;
  std::filesystem::path storeFile;
};

// Rounds of each comparison; each figure is the median of its rounds.
constexpr int kRounds = 7;

// The same rows (plot code, label, sample index, value, memo) of the same assessment in the same order, by
// plain SQLite, written as CSV text: fields split by "|", quoted where they hold a quote, the separator or
// a line break.
floor_timing::Spent plainDumpOfTheSameRows(const LibraryStore& store) {
  return floor_timing::spentOn([&] {
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(store.storeFile.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the store");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database,
                           "SELECT t.ZTREATMENTNUMBER, t.ZPLOTNO, s.ZSAMPLEINDEX, s.ZSAMPLEVALUE, t.ZMEMO "
                           "FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
                           "WHERE t.ZTREATMENTTOASS = (SELECT MIN(Z_PK) FROM ZASSESSMENT) "
                           "ORDER BY CAST(t.ZTREATMENTNUMBER AS INTEGER), CAST(s.ZSAMPLEINDEX AS INTEGER)",
                           -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(database));
    std::string csv;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int column = 0; column < columns; ++column) {
        if (column > 0) csv += '|';
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string_view field(text ? text : "",
                                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (field.find_first_of("|\"\r\n") == std::string_view::npos) {
          csv += field;
          continue;
        }
        csv += '"';
        for (const char c : field) csv += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
        csv += '"';
      }
      csv += '\n';
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    benchmark::DoNotOptimize(csv.data());
  });
}

// The export by a fresh context (every object read from the file), against the plain dump, round by
// round. Letting go of the context is not part of the export (the application's context lives on).
void BM_CSVGeneratorFromStoreFile(benchmark::State& state) {
  const LibraryStore store(static_cast<int>(state.range(0)));
  floor_timing::Comparison comparison;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const floor_timing::Spent floor = plainDumpOfTheSameRows(store);
    auto delegate = std::make_unique<ftq::AppDelegate>();
    const floor_timing::Spent export_ = floor_timing::spentOn([&] {
      auto assessments =
          delegate->managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName});
      const auto exported = std::min_element(
          assessments.begin(), assessments.end(),
          [](const auto& a, const auto& b) { return a->objectID().primaryKey < b->objectID().primaryKey; });
      const ftq::Data csv = ftq::CSVGenerator().createCSVData(**exported);
      bytes = csv.size();
      benchmark::DoNotOptimize(csv.data());
    });
    state.SetIterationTime(export_.wall);
    comparison.add(export_, floor);
    delegate.reset();
  }
  comparison.report(state);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["values"] = kTreatments * kReplications * 10;
}
BENCHMARK(BM_CSVGeneratorFromStoreFile)
    ->ArgName("assessments")
    ->Arg(1)
    ->Arg(21)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The export also prints each row and value to the console; a terminal would measure itself.
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, STDERR_FILENO);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
