// How fast an assessment becomes its CSV attachment: 99 treatments × 99 replications, ten values a plot,
// read from the store file by a fresh context and written as text, beside the sqlite3 shell dumping the
// same rows of the same file as CSV. Figures only; nothing is asserted.
//
// Run from the build folder (the bundle's resources are found beside the executable):
//   bench/csv_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/library/CSVGenerator.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace {

constexpr int kTreatments = 99;
constexpr int kReplications = 99;

// The store with one large assessment, made once for all benchmarks.
struct LargeAssessmentStore {
  LargeAssessmentStore() {
    ftq::AppDelegate delegate;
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
    storeFile = delegate.applicationDocumentsDirectory() / ftq::AppDelegate::kStoreFileName;
  }

  FreshContainer container;
  std::filesystem::path storeFile;
};

LargeAssessmentStore& largeStore() {
  static LargeAssessmentStore store;
  return store;
}

void BM_CSVGeneratorFromStoreFile(benchmark::State& state) {
  largeStore();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh context: every object is read from the file. Letting go of it is not part of the export
    // (the application's context lives on), so it happens off the clock.
    auto delegate = std::make_unique<ftq::AppDelegate>();
    auto assessments =
        delegate->managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName});
    const ftq::Data csv = ftq::CSVGenerator().createCSVData(*assessments.at(0));
    bytes = csv.size();
    benchmark::DoNotOptimize(csv.data());
    state.PauseTiming();
    assessments.clear();
    delegate.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["values"] = kTreatments * kReplications * 10;
}
BENCHMARK(BM_CSVGeneratorFromStoreFile)->Unit(benchmark::kMillisecond);

// The same rows (plot code, treatment, sample index, value, memo) in the same order, by the sqlite3
// shell as its own process, as a user would dump them.
void BM_Sqlite3ShellCSVOfTheSameRows(benchmark::State& state) {
  const std::string command =
      "sqlite3 -csv -separator '|' '" + largeStore().storeFile.string() +
      "' 'SELECT t.ZTREATMENTNUMBER, t.ZPLOTNO, s.ZSAMPLEINDEX, s.ZSAMPLEVALUE, t.ZMEMO "
      "FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
      "ORDER BY CAST(t.ZTREATMENTNUMBER AS INTEGER), CAST(s.ZSAMPLEINDEX AS INTEGER)'";
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<FILE, decltype(&pclose)> shell(popen(command.c_str(), "r"), pclose);
    if (!shell) throw std::runtime_error("sqlite3 does not start");
    char buffer[1 << 16];
    bytes = 0;
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, shell.get())) bytes += got;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Sqlite3ShellCSVOfTheSameRows)->Unit(benchmark::kMillisecond);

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
