// How long a date picker's description takes to find its formatter. The page's description of every screen
// asks DateFormatter::fromTemplate for each date picker's locale pattern ("yMMMd" and the like).
//
// - BM_TemplateDescribedAgain: a picker described again, in a locale and template asked for before, in
//   batches of 1,000. Its floor: the same formatter made from its pattern already found,
//   DateFormatter(pattern, locale, zone), the same work done plainly once the pattern is kept.
// - BM_TemplateInANewLocale: the first description in a locale not asked for before, so that the first-time
//   cost shows. Its floor: ICU's pattern generator for that locale, its best pattern and a formatter of it,
//   made plainly (each round takes locales of its own, so that neither finds what the other loaded).
//
// Floor and measured work alternate round by round (floor_timing.h). Figures only; nothing is asserted.
//   bench/date_formatter_bench

#include <benchmark/benchmark.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor_timing.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/locale_names.h"

namespace {

constexpr int kRounds = 15;
constexpr int kBatch = 1000;
constexpr const char* kTemplate = "yMMMd";
constexpr platform::Date kDay{1'715'904'000};

void BM_TemplateDescribedAgain(benchmark::State& state) {
  const std::string kept = platform::DateFormatter::fromTemplate(kTemplate, "de_DE", "UTC").pattern();
  floor_timing::Comparison comparison;
  for (auto _ : state) {
    const floor_timing::Spent floor = floor_timing::spentOn([&] {
      for (int n = 0; n < kBatch; ++n) {
        benchmark::DoNotOptimize(platform::DateFormatter(kept, "de_DE", "UTC").string(kDay));
      }
    });
    const floor_timing::Spent described = floor_timing::spentOn([&] {
      for (int n = 0; n < kBatch; ++n) {
        benchmark::DoNotOptimize(platform::DateFormatter::fromTemplate(kTemplate, "de_DE", "UTC").string(kDay));
      }
    });
    state.SetIterationTime(described.wall);
    comparison.add(described, floor);
  }
  comparison.report(state);
  state.counters["calls_per_round"] = kBatch;
}
BENCHMARK(BM_TemplateDescribedAgain)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Locales ICU has data for that the formatter accepts, none asked for yet.
std::vector<std::string> unusedLocales() {
  std::vector<std::string> locales;
  for (int n = 0; n < uloc_countAvailable(); ++n) {
    const std::string name = uloc_getAvailable(n);
    if (name.find('_') != std::string::npos && platform::isAcceptedLocale(name)) locales.push_back(name);
  }
  return locales;
}

std::string plainlyFormatted(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu::Locale::createFromName(locale.c_str()), status));
  const icu::UnicodeString pattern = generator->getBestPattern(kTemplate, status);
  icu::SimpleDateFormat format(pattern, icu::Locale::createFromName(locale.c_str()), status);
  format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no pattern for " + locale);
  icu::UnicodeString text;
  format.format(kDay.secondsSince1970 * 1000.0, text);
  std::string result;
  return text.toUTF8String(result);
}

void BM_TemplateInANewLocale(benchmark::State& state) {
  const std::vector<std::string> locales = unusedLocales();
  if (locales.size() < 2 * kRounds) throw std::runtime_error("ICU has too few locales here");
  floor_timing::Comparison comparison;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& forFloor = locales[next++];
    const std::string& forDescription = locales[next++];
    const floor_timing::Spent floor =
        floor_timing::spentOn([&] { benchmark::DoNotOptimize(plainlyFormatted(forFloor)); });
    const floor_timing::Spent described = floor_timing::spentOn([&] {
      benchmark::DoNotOptimize(platform::DateFormatter::fromTemplate(kTemplate, forDescription, "UTC").string(kDay));
    });
    state.SetIterationTime(described.wall);
    comparison.add(described, floor);
  }
  comparison.report(state);
}
BENCHMARK(BM_TemplateInANewLocale)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
