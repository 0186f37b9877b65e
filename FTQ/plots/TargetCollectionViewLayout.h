#pragma once

#include <optional>
#include <vector>

#include "platform/ui/collection_view.h"

namespace ftq {

// A grid layout of plots for a collection view: items fill a column of `numberOfRepetition` cells from the
// top before the next column begins, `numberOfTreatment` columns wide. Nothing in the application installs
// it; a storyboard may. The frames are worked out once, at the first preparation with items, and kept.
class TargetCollectionViewLayout : public platform::ui::CollectionViewLayout {
 public:
  int cellHeight = 50;
  int cellWeight = 50;
  std::optional<int> numberOfRepetition;
  std::optional<int> numberOfTreatment;
  // The frames of section 0's items, in item order; never cleared.
  std::vector<platform::ui::Rect> cache;

  // Fills `cache` when it is empty; without a row count (or with 0 rows) nothing is laid out.
  void prepare(platform::ui::CollectionView& collection) override;
  // numberOfTreatment × cellWeight wide, numberOfRepetition × cellHeight high (0 for a missing count).
  platform::ui::Size contentSize(platform::ui::CollectionView& collection) override;
  // The cached frame of the item; an empty frame for an item that was not laid out.
  platform::ui::Rect frameForItem(platform::ui::CollectionView& collection,
                                  platform::ui::IndexPath path) override;
  // The cached frames that meet the rectangle, in item order.
  std::vector<platform::ui::Rect> layoutAttributesForElementsInRect(platform::ui::Rect rect) const;
  // Every scroll and resize asks for the layout again.
  bool shouldInvalidateLayoutForBoundsChange() const { return true; }
};

}  // namespace ftq
