#pragma once

// The heat map's arithmetic: one plot's value for one target, and the at most four value ranges that
// colour the plots. Kept apart from the screen so that it can be checked value by value.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"

namespace ftq {

// Rounds to the nearest whole number, halves away from zero (2.5 → 3, 0.49 → 0).
long roundedHalfAway(double value);

// The mean of the plot's positive subsample values for the target at `targetPosition` (1-based) among
// `targetCount` targets, rounded. Placeholder plots ("-1"), plots without samples and a target count
// below 1 give 0.
long heatPlotValue(const Treatment& plot, int targetCount, int targetPosition);

// A closed range of plot values and its legend text.
struct HeatRange {
  double lower = 0;
  double upper = 0;
  std::string text;
  bool contains(double value) const { return lower <= value && value <= upper; }
};

// The ranges of one pass; a range the pass does not use stays empty (nothing from an earlier pass
// survives into the next).
struct HeatRanges {
  static constexpr int kCount = 4;
  std::array<std::optional<HeatRange>, kCount> ranges;

  // The range (0 to 3) whose colour a plot of this value takes: 0 for the value 0 and range 1, else the
  // first of ranges 2 and 3 that holds it, else the last.
  int rangeOf(long value) const;
};

HeatRanges heatRanges(const std::vector<long>& plotValues);

// The fixed colours of ranges 1 to 4 as 0–255 components.
struct HeatColor {
  int red;
  int green;
  int blue;
};
inline constexpr std::array<HeatColor, HeatRanges::kCount> kHeatColors{
    {{220, 254, 219}, {24, 255, 141}, {28, 252, 4}, {20, 141, 10}}};

}  // namespace ftq
