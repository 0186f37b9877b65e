/*
 * Turns subsample values into heat-map numbers and legend ranges. heatPlotValue averages one
 * target's positive values for a plot. heatRanges sorts the values of all plots, drops duplicates
 * and gives 0 its own first range. It splits the rest at their mean and then splits the upper part
 * again at its mean, giving at most four ranges, and rangeOf places each plot value in one of
 * them. The steps are written to the console as they run.
 */
#include "FTQ/plots/HeatMapRanges.h"
#include "FTQ/app/StoredOrder.h"
#include "FTQ/app/StoredNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "platform/foundation/console.h"
#include "platform/foundation/text.h"

namespace ftq {

namespace {

// A typed value that counts: the whole text is a decimal number greater than 0.
std::optional<double> positiveValue(const std::string& text) {
  auto value = storedDecimal(text);
  // Zero, negative and non-numeric entries are left out of the mean rather than counted as 0.
  return value && *value > 0 ? value : std::nullopt;
}

std::string wholeText(double value) {
  return std::to_string(roundedHalfAway(value));
}

HeatRange single(double value) {
  return {value, value, wholeText(value)};
}

// A range whose two bounds round to the same whole number reads as that one number ("4", not "4-4").
HeatRange span(double lower, double upper) {
  if (lower == upper) return single(lower);
  const std::string lowerText = wholeText(lower);
  const std::string upperText = wholeText(upper);
  return {lower, upper, lowerText == upperText ? lowerText : lowerText + "-" + upperText};
}

double meanOf(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

struct Split {
  double mean;
  std::vector<double> lower;
  std::vector<double> upper;
};

// Members below the mean, and the rest; both ascending as the sorted input.
Split splitAtMean(const std::vector<double>& sorted) {
  Split split{meanOf(sorted), {}, {}};
  for (double value : sorted) (value < split.mean ? split.lower : split.upper).push_back(value);
  return split;
}

std::string listText(const std::vector<double>& values) {
  std::vector<std::string> parts;
  for (double value : values) parts.push_back(platform::shortestDoubleText(value));
  return "(" + platform::joined(parts, ", ") + ")";
}

}  // namespace

long roundedHalfAway(double value) {
  return std::lround(value);
}

long heatPlotValue(const Treatment& plot, int targetCount, int targetPosition) {
  if (plot.treatmentNumber() == "-1" || targetCount < 1 || targetPosition < 1) return 0;
  const auto samples = samplesInIndexOrder(plot);
  double sum = 0;
  int counted = 0;
  // This target's values sit every targetCount places. With 3 targets, target 2 reads positions 1,
  // 4, 7 and so on; values 4, empty and 7 there give (4 + 7) / 2 = 5.5, rounded to 6.
  for (std::size_t position = static_cast<std::size_t>(targetPosition - 1); position < samples.size();
       position += static_cast<std::size_t>(targetCount)) {
    if (auto value = positiveValue(samples[position]->sampleValue().value_or(""))) {
      sum += *value;
      ++counted;
    }
  }
  return counted == 0 ? 0 : roundedHalfAway(sum / counted);
}

int HeatRanges::rangeOf(long value) const {
  const auto holds = [&](int range) { return ranges[range] && ranges[range]->contains(value); };
  // Value 0 always takes range 0, even when range 0 holds another value (four values and no 0).
  if (value == 0 || holds(0)) return 0;
  if (holds(1)) return 1;
  if (holds(2)) return 2;
  // A value that is in none of the ranges also gets range 3.
  return 3;
}

HeatRanges heatRanges(const std::vector<long>& plotValues) {
  HeatRanges result;
  auto& ranges = result.ranges;
  std::vector<double> values(plotValues.begin(), plotValues.end());
  std::sort(values.begin(), values.end());
  // Equal plot values count once, so the means are taken over distinct values.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  platform::console::writeLine("Values: " + listText(values));

  const bool zeroRemoved = !values.empty() && values.front() == 0;
  if (zeroRemoved) {
    ranges[0] = single(0);
    values.erase(values.begin());
  }
  const std::size_t count = values.size();
  if (count == 0) return result;
  if (count <= 3 || (count == 4 && !zeroRemoved)) {
    // Each value its own range, from range 2 on (from range 1 when four values and no 0 fill them all).
    const std::size_t first = count == 4 ? 0 : 1;
    for (std::size_t i = 0; i < count; ++i) ranges[first + i] = single(values[i]);
    return result;
  }

  // With at least four distinct values the smallest lies below the mean and the largest does not,
  // so both halves are non-empty. For 1, 2, 3, 10, 12, 30 the mean is 9.67, range 1 reads "1-3"
  // and the upper part is 10, 12, 30.
  const Split first = splitAtMean(values);
  ranges[1] = span(values.front(), first.lower.back());
  platform::console::writeLine("Seocond Range: " + listText({ranges[1]->lower, ranges[1]->upper}));
  platform::console::writeLine("Average: " + platform::shortestDoubleText(first.mean));
  platform::console::writeLine("NextRemainingArray: " + listText(first.upper));
  const auto& upper = first.upper;
  // With one or two values above the mean, each takes its own range; a single value leaves range 3
  // empty.
  if (upper.size() <= 2) {
    ranges[2] = single(upper[0]);
    if (upper.size() == 2) ranges[3] = single(upper[1]);
    return result;
  }
  // The first mean joins the upper part, so range 2 starts at that mean and the second split
  // always has a lower part. In the example the mean of 9.67, 10, 12 and 30 is 15.42, range 2
  // reads "10-12" and range 3 reads "30".
  std::vector<double> grouped{first.mean};
  grouped.insert(grouped.end(), upper.begin(), upper.end());
  const Split second = splitAtMean(grouped);
  ranges[2] = span(first.mean, second.lower.back());
  platform::console::writeLine("third range : " + listText({ranges[2]->lower, ranges[2]->upper}));
  platform::console::writeLine("Average: " + platform::shortestDoubleText(second.mean));
  ranges[3] = span(second.upper.front(), second.upper.back());
  return result;
}

}  // namespace ftq
