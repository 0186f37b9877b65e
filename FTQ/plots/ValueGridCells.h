#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"

namespace ftq {

// A row of the value grid's target-name header: the target's short name, an overlay button over the
// whole row and an info button, both asking for the target's details.
class TargetNameCollectionViewHeaderCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "targetNameCollectionViewHeaderCell";
  static void registerClass();
  explicit TargetNameCollectionViewHeaderCell(platform::ui::Rect frame = {});

  std::weak_ptr<platform::ui::Label> uiLabelTargetName;
  std::weak_ptr<platform::ui::Button> overLayButton;
  std::weak_ptr<platform::ui::Button> infoButton;
};

// A column of the value grid's subsample header: the subsample's number.
class SubSampleCollectionViewHeaderCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "subSampleCollectionViewHeaderCell";
  static void registerClass();
  explicit SubSampleCollectionViewHeaderCell(platform::ui::Rect frame = {});

  std::weak_ptr<platform::ui::Label> uiSubSampleIndexLabel;
};

// One value of the plot in the value collection view.
class TargetValueCollectionViewCells : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "targetValueCollectionViewCells";
  static void registerClass();
  explicit TargetValueCollectionViewCells(platform::ui::Rect frame = {});

  std::weak_ptr<platform::ui::Label> uiSampleValueLabel;
};

// The values in sample-index order: a column of `numberOfTarget` rows per subsample, columns left to
// right, every item `cellWeight` wide and `cellHeight` high.
class TargetDataCollectionViewLayout : public platform::ui::CollectionViewLayout {
 public:
  double cellHeight = 0;
  double cellWeight = 0;
  std::optional<int> numberOfTarget;
  std::optional<int> numberOfSubSample;
  // The frames of the items of the last preparation, section 0 first, then section 1.
  std::vector<platform::ui::Rect> cache;

  void prepare(platform::ui::CollectionView& collection) override;
  platform::ui::Size contentSize(platform::ui::CollectionView& collection) override;
  platform::ui::Rect frameForItem(platform::ui::CollectionView& collection,
                                  platform::ui::IndexPath path) override;
  // The prepared frames that meet the rectangle, in preparation order.
  std::vector<platform::ui::Rect> layoutAttributesForElementsInRect(platform::ui::Rect rect) const;
  // Every scroll and resize lays the items out anew.
  bool shouldInvalidateLayoutForBoundsChange() const { return true; }

  // Where item `item` lies; nothing without a row count.
  std::optional<platform::ui::Rect> itemFrame(int item) const;
};

}  // namespace ftq
