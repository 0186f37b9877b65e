/*
 * Reads numbers kept as text: whole numbers go through the platform's strict parser, counts add a
 * range check to those, order positions put unreadable text at the lowest 64-bit value, and
 * decimals go through std::from_chars.
 */
#include "FTQ/app/StoredNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/foundation/text.h"

namespace ftq {

namespace {

std::optional<int> countWithin(const OptionalText& text, int smallest) {
  auto number = storedWholeNumber(text);
  // With smallest 1, the text "0" gives nothing, as does "100001".
  if (!number || *number < smallest || *number > kMaxStoredCount) return std::nullopt;
  return static_cast<int>(*number);
}

}  // namespace

std::optional<std::int64_t> storedWholeNumber(const OptionalText& text) {
  if (!text) return std::nullopt;
  return platform::parseStrictInteger(*text);
}

std::optional<int> storedCount(const OptionalText& text) {
  return countWithin(text, 0);
}

std::optional<int> storedPositiveCount(const OptionalText& text) {
  return countWithin(text, 1);
}

std::int64_t orderPosition(const OptionalText& text) {
  return storedWholeNumber(text).value_or(std::numeric_limits<std::int64_t>::min());
}

std::optional<double> storedDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars reads "inf" and "nan", so isfinite refuses them; stop != end refuses trailing text
  // such as "12a".
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace ftq
