#pragma once

// The plot table's grid as a person reads it: rows from the top, each cell "code/label" from the left,
// "--" for an empty cell.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FTQ/plots/TreatmentTableVC.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace ftq::testing {

inline std::vector<platform::ui::Button*> plotCells(const TreatmentTableVC& table) {
  std::vector<platform::ui::Button*> found;
  for (const auto& view : table.myScrollContentView->subviews()) {
    if (auto* cell = dynamic_cast<platform::ui::Button*>(view.get())) found.push_back(cell);
  }
  return found;
}

// Scrolls the plot table's grid, as a person drags it, until the cell of the plot code stands at the top
// left (as far as the grid allows): a large field makes its cells as they come near the view.
inline void scrollToPlot(TreatmentTableVC& table, const std::string& code) {
  const auto& codes = table.treatementCacheArray;
  const auto found = std::find(codes.begin(), codes.end(), code);
  auto scroller = table.uiTreatmentScrollView.lock();
  if (found == codes.end() || !scroller || table.treatmentTotalCount <= 0) return;
  const auto index = static_cast<int>(found - codes.begin());
  const int columns = table.treatmentTotalCount;
  const int row = index / columns;
  const int column = columns - 1 - index % columns;
  const double cellSize =
      isPhoneIdiom() ? TreatmentTableVC::kPhoneCellSize : TreatmentTableVC::kTabletCellSize;
  const double step = (cellSize - TreatmentTableVC::kCellOverlap) * scroller->zoomScale();
  scroller->endDragging({column * step, row * step});
}

// The cell titled with the plot code; the grid scrolls to it first when it is out of view.
inline platform::ui::Button& plotCell(TreatmentTableVC& table, const std::string& code) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (auto* candidate : plotCells(table)) {
      if (candidate->currentTitle() == code) return *candidate;
    }
    scrollToPlot(table, code);
  }
  throw std::invalid_argument("no cell " + code);
}

// The small treatment label of a cell; empty when it has none.
inline std::string plotLabelOf(const platform::ui::Button& cell) {
  for (const auto& view : cell.subviews()) {
    if (auto* label = dynamic_cast<platform::ui::Label*>(view.get())) return label->text();
  }
  return "";
}

inline std::vector<std::string> plotGrid(const TreatmentTableVC& table) {
  auto sorted = plotCells(table);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) {
    return std::pair(a->frame().y(), a->frame().x()) < std::pair(b->frame().y(), b->frame().x());
  });
  std::vector<std::string> rows;
  double rowTop = -1;
  for (auto* cell : sorted) {
    if (cell->frame().y() != rowTop) {
      rows.emplace_back();
      rowTop = cell->frame().y();
    } else {
      rows.back() += " ";
    }
    const std::string title = cell->currentTitle();
    rows.back() += title.empty() ? "--" : title + "/" + plotLabelOf(*cell);
  }
  return rows;
}

}  // namespace ftq::testing
