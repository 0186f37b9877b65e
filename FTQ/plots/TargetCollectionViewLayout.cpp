/*
 * Lays out section 0's items as fixed-size cells, column by column. The frames are cached on the
 * first preparation, and frame and rectangle queries are answered only from that cache.
 */
#include "FTQ/plots/TargetCollectionViewLayout.h"

namespace ftq {

using platform::ui::Rect;

void TargetCollectionViewLayout::prepare(platform::ui::CollectionView& collection) {
  if (!cache.empty() || !numberOfRepetition || *numberOfRepetition <= 0) return;
  const int rows = *numberOfRepetition;
  for (int item = 0; item < collection.numberOfItems(0); ++item) {
    // Item i goes to column i / rows and row i % rows. With 3 rows, item 7 sits in column 2, row
    // 1: x = 2 × cellWeight, y = cellHeight.
    cache.emplace_back(static_cast<double>(item / rows * cellWeight),
                       static_cast<double>(item % rows * cellHeight), cellWeight, cellHeight);
  }
}

platform::ui::Size TargetCollectionViewLayout::contentSize(platform::ui::CollectionView&) {
  return {static_cast<double>(numberOfTreatment.value_or(0) * cellWeight),
          static_cast<double>(numberOfRepetition.value_or(0) * cellHeight)};
}

Rect TargetCollectionViewLayout::frameForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
  if (path.section != 0 || path.row < 0 || static_cast<std::size_t>(path.row) >= cache.size()) return {};
  return cache[static_cast<std::size_t>(path.row)];
}

std::vector<Rect> TargetCollectionViewLayout::layoutAttributesForElementsInRect(Rect rect) const {
  std::vector<Rect> found;
  for (const auto& frame : cache) {
    if (frame.intersects(rect)) found.push_back(frame);
  }
  return found;
}

}  // namespace ftq
