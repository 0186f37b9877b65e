/*
 * Rules behind value entry. ValueTyping turns key presses into a value's text, keeps the text in
 * `text_`, and refuses keys that would break the length, decimal or whole-digit limits. Free
 * functions switch between the stored decimal point and a shown comma. They step through
 * subsamples stored target by target, so sample s of target t sits at index s × targets + t. They
 * also order plots by rows of alternating direction.
 */
#include "FTQ/plots/ValueEntryRules.h"

#include <algorithm>
#include <charconv>

#include "FTQ/app/StoredNumbers.h"
#include "FTQ/plots/PlotLayout.h"

namespace ftq {

namespace {

std::string replacedAll(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// Each remainder is normalised to 0 or 1 so negative numbers compare too: in C++, -3 % 2 is -1.
bool differInParity(int a, int b) {
  return (a % 2 + 2) % 2 != (b % 2 + 2) % 2;
}

// With 3 targets and subsamples {2, 3, 1}, target 1's last sample is 3 × (3 − 1) + 1 = 7.
int lastVisibleSample(int target, const std::vector<int>& subsamples) {
  const int targets = static_cast<int>(subsamples.size());
  return targets * (subsamples[static_cast<std::size_t>(target)] - 1) + target;
}

}  // namespace

std::optional<std::string> ValueTyping::press(char key) {
  std::optional<std::string> typed;
  if (key == kDelete) {
    typed = "";
  } else if (key == kPoint) {
    typed = afterPoint();
  } else if (key >= '0' && key <= '9') {
    typed = afterDigit(key);
  }
  // Keys other than delete, point and digits return nothing and leave the text as it was.
  if (typed) text_ = *typed;
  return typed;
}

std::optional<std::string> ValueTyping::afterDigit(char digit) {
  // A fresh selection is replaced by the first digit instead of being appended to.
  const std::string current = fresh_ ? "" : text_;
  // The first digit of a selection ends its freshness even when a limit refuses it.
  fresh_ = false;
  std::string candidate;
  if (current.empty()) {
    candidate = std::string(1, digit);
  } else if (current == "0") {
    candidate = "0";
  } else {
    candidate = current + digit;
  }
  if (candidate.size() > kMaxValueLength) return std::nullopt;
  const auto point = candidate.find('.');
  if (point != std::string::npos) {
    const auto secondPoint = candidate.find('.', point + 1);
    // Decimals are counted only up to a second point, if one is in the text.
    const auto decimals = (secondPoint == std::string::npos ? candidate.size() : secondPoint) - point - 1;
    if (decimals > kMaxDecimals) return std::nullopt;
  } else if (candidate.size() > kMaxWholeDigits) {
    return std::nullopt;
  }
  return candidate;
}

std::optional<std::string> ValueTyping::afterPoint() const {
  // Values of 100 or more take no point.
  if (auto number = storedDecimal(text_); number && *number >= 100) return std::nullopt;
  const bool hasSeparator =
      text_.find('.') != std::string::npos || (commaDisplay_ && text_.find(',') != std::string::npos);
  // A point pressed when the text already has a separator starts the text over as a bare
  // separator.
  std::string text = hasSeparator ? "." : text_ + ".";
  return commaDisplay_ ? replacedAll(std::move(text), '.', ',') : text;
}

std::string storedValueText(std::string shown) {
  return replacedAll(std::move(shown), ',', '.');
}

std::string shownValueText(std::string stored, bool commaDisplay) {
  return commaDisplay ? replacedAll(std::move(stored), '.', ',') : stored;
}

std::optional<int> nextSampleIndex(int index, const std::vector<int>& subsamples, int sampleCount) {
  const int targets = static_cast<int>(subsamples.size());
  if (targets == 0) return std::nullopt;
  for (int target = 0; target < targets; ++target) {
    if (index != lastVisibleSample(target, subsamples)) continue;
    // The last sample of a target leads to the first sample of the next target, at index target +
    // 1, and wraps to 0 after the last target. With subsamples {2, 3, 1} the walk runs 0 → 3 → 1 →
    // 4 → 7 → 2 → 0.
    return target + 1 < targets ? target + 1 : 0;
  }
  // Otherwise the same target's next sample lies one round of targets further on, if it exists.
  if (index >= 0 && index + targets < sampleCount) return index + targets;
  return std::nullopt;
}

std::optional<int> previousSampleIndex(int index, const std::vector<int>& subsamples, int sampleCount) {
  const int targets = static_cast<int>(subsamples.size());
  if (targets == 0) return std::nullopt;
  // The first sample of target t (index t) goes back to the last sample of target t − 1: index 2 →
  // 7 with subsamples {2, 3, 1}.
  if (index >= 1 && index < targets) {
    const int last = lastVisibleSample(index - 1, subsamples);
    return last >= 0 && last < sampleCount ? std::optional(last) : std::nullopt;
  }
  if (index >= targets && index < sampleCount) return index - targets;
  // The first subsample of the first target stays selected.
  return std::nullopt;
}

std::vector<std::string> plotWalkingOrder(std::vector<std::string> treatmentList, int columns, int rows) {
  std::vector<std::string> walk;
  if (columns < 1) return walk;
  auto rest = treatmentList.begin();
  // A row is reversed when its number differs in parity from `rows`, so the last row keeps list
  // order. With 3 columns, 2 rows and a…f the walk is c b a, then d e f.
  for (int row = 1; row <= rows && rest != treatmentList.end(); ++row) {
    const auto take = std::min<std::ptrdiff_t>(columns, treatmentList.end() - rest);
    std::vector<std::string> cells(rest, rest + take);
    rest += take;
    if (differInParity(row, rows)) std::reverse(cells.begin(), cells.end());
    walk.insert(walk.end(), cells.begin(), cells.end());
  }
  // Empty-cell codes are dropped only after reversing, so they still hold their places within each
  // row.
  std::erase(walk, std::string(kEmptyCellCode));
  return walk;
}

std::vector<std::shared_ptr<Treatment>> plotLookupList(const std::vector<std::shared_ptr<Treatment>>& plots,
                                                       int treatments, int replications) {
  const auto sorted = sortedByPlotCodeDescending(plots);
  std::vector<std::shared_ptr<Treatment>> list;
  if (treatments < 1) return list;
  for (int row = 0; row < replications; ++row) {
    const auto first = static_cast<std::size_t>(treatments) * static_cast<std::size_t>(row);
    // Stops at the first row with no plots left; the last row may be short.
    if (first >= sorted.size()) break;
    const auto last = std::min(first + static_cast<std::size_t>(treatments), sorted.size());
    std::vector<std::shared_ptr<Treatment>> cells(sorted.begin() + static_cast<std::ptrdiff_t>(first),
                                                  sorted.begin() + static_cast<std::ptrdiff_t>(last));
    // Uses the same alternation as plotWalkingOrder, with rows counted from 1 against
    // `replications`.
    if (differInParity(row + 1, replications)) std::reverse(cells.begin(), cells.end());
    list.insert(list.end(), cells.begin(), cells.end());
  }
  return list;
}

}  // namespace ftq
