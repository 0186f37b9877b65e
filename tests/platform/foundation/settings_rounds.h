#pragma once

// What the settings writer of the durability test writes, for the test to check what it reads back.

#include <string>

#include "platform/foundation/property_list.h"

namespace settings_rounds {

// Enough rounds for the changes to be folded into the file more than once.
constexpr int kRounds = 60;

// A list large enough that the file outweighs many changes.
inline platform::PropertyList::Array layout() {
  platform::PropertyList::Array cells;
  for (int cell = 0; cell < 10'000; ++cell) cells.emplace_back("cell " + std::to_string(cell));
  return cells;
}

inline std::string cellsKey(int round) {
  return "Cells-" + std::to_string(round % 3);
}

inline platform::PropertyList::Array cells(int round) {
  platform::PropertyList::Array cells;
  for (int cell = 0; cell < 300; ++cell) cells.emplace_back(std::to_string(round) + "/" + std::to_string(cell));
  return cells;
}

}  // namespace settings_rounds
