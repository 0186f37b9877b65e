#pragma once

// The rules of value entry that need no screen: what a key press makes of a cell's text, how the
// selection walks through a plot's samples, and the order in which the plots are walked.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"

namespace ftq {

// Longest value text, longest whole part without a point, most decimals.
inline constexpr std::size_t kMaxValueLength = 6;
inline constexpr std::size_t kMaxWholeDigits = 5;
inline constexpr std::size_t kMaxDecimals = 3;

// What the keypad makes of the selected cell's value, as the cell shows it (with a decimal comma in comma
// display). A selection is fresh: its first digit replaces the value instead of extending it. The point and
// delete keys act on the value held and leave the selection fresh.
class ValueTyping {
 public:
  static constexpr char kPoint = '.';
  static constexpr char kDelete = '<';

  ValueTyping() = default;
  // A fresh selection of a cell that shows `shown`.
  ValueTyping(std::string shown, bool commaDisplay) : text_(std::move(shown)), commaDisplay_(commaDisplay) {}

  // The text after a digit, kPoint or kDelete, which the value now holds; nothing when a limit refuses the
  // key (the value stays). A digit after a lone "0" is dropped. Decimals are counted after a "." only, so a
  // value shown with a decimal comma counts as a whole part. Values of 100 and more take no point.
  std::optional<std::string> press(char key);
  // A fill key's value replaces whatever the cell held; a fresh selection stays fresh.
  void fill(std::string shown) { text_ = std::move(shown); }
  // The next digit replaces the value.
  void freshen() { fresh_ = true; }

  const std::string& text() const { return text_; }

 private:
  std::optional<std::string> afterDigit(char digit);
  std::optional<std::string> afterPoint() const;

  std::string text_;
  bool commaDisplay_ = false;
  bool fresh_ = true;
};

// A shown value as stored: every "," becomes ".".
std::string storedValueText(std::string shown);
// A stored value as shown: every "." becomes "," in comma display.
std::string shownValueText(std::string stored, bool commaDisplay);

// The selection's walk through a plot's samples. Sample index = subsample × targets + target; `subsamples`
// holds each target's count. Nothing when the step has nowhere to go.
std::optional<int> nextSampleIndex(int index, const std::vector<int>& subsamples, int sampleCount);
std::optional<int> previousSampleIndex(int index, const std::vector<int>& subsamples, int sampleCount);

// The serpentine walk through the plot layout's treatment list (`columns` cells per row, `rows` rows from
// the top): the bottom row keeps its stored order, the rows above alternate; empty cells are skipped.
std::vector<std::string> plotWalkingOrder(std::vector<std::string> treatmentList, int columns, int rows);

// The plots in which a code of the walk is looked up: the first treatments × replications plots in
// descending code order, row by row in the walk's direction. Fewer plots give a shorter list.
std::vector<std::shared_ptr<Treatment>> plotLookupList(const std::vector<std::shared_ptr<Treatment>>& plots,
                                                       int treatments, int replications);

}  // namespace ftq
