#pragma once

// Numbers that the store keeps as text (counts, sample and target indexes, plot codes, typed values), read
// the one way every screen and builder reads them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "FTQ/app/entities.h"

namespace ftq {

// The largest count of treatments, replications, targets or subsamples that is read as a count. The
// application's own screens write at most two digits; a larger stored count is taken as damaged, so that
// no grid or build tries to make millions of cells.
inline constexpr int kMaxStoredCount = 100'000;

// The whole text as a whole number in decimal digits with an optional sign ("12", "-3"; not " 12", "1.0",
// "0x1A"); nothing for no text, a number beyond 64 bits and anything else.
std::optional<std::int64_t> storedWholeNumber(const OptionalText& text);

// A count: a whole number from 0 to kMaxStoredCount; nothing otherwise.
std::optional<int> storedCount(const OptionalText& text);
// A count of something that must exist to be drawn or built (columns, rows, targets): 1 to kMaxStoredCount.
std::optional<int> storedPositiveCount(const OptionalText& text);

// The position a stored index or code gives in an ascending order: its whole number, and a text that is no
// whole number before every number (and equal to every other such text, so a stable sort keeps their order).
std::int64_t orderPosition(const OptionalText& text);

// A typed value as a number: the whole text in decimal notation with "." as decimal point ("12.5", "12.",
// ".5", "-3", "1e3"); nothing for the empty text, a comma, blanks, "inf", "nan" or anything else.
std::optional<double> storedDecimal(std::string_view text);

}  // namespace ftq
