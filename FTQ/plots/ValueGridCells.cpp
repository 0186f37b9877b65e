/*
 * Supplies the value grid's cells and its layout. Each of the three cell types draws a two-point
 * border when it is built and registers its class name, its base and its label or button outlets
 * with the UI class registry. The layout works out every item's frame from its item number alone,
 * filling a column of numberOfTarget rows before starting the next column to the right. It keeps
 * those frames in cache during prepare and answers rectangle queries from that cache only.
 */
#include "FTQ/plots/ValueGridCells.h"

#include "platform/ui/class_registry.h"

namespace ftq {

using platform::ui::Color;
using platform::ui::Rect;

namespace {

void frameCell(platform::ui::View& cell, Color border) {
  cell.layer().borderWidth = 2;
  cell.layer().borderColor = border;
}

}  // namespace

TargetNameCollectionViewHeaderCell::TargetNameCollectionViewHeaderCell(Rect frame)
    : CollectionViewCell(frame) {
  frameCell(*this, Color::white());
}

void TargetNameCollectionViewHeaderCell::registerClass() {
  using Cell = TargetNameCollectionViewHeaderCell;
  platform::ui::registerClass<Cell>("TargetNameCollectionViewHeaderCell", "CollectionViewCell")
      .outlet("uiLabelTargetName", &Cell::uiLabelTargetName)
      .outlet("overLayButton", &Cell::overLayButton)
      .outlet("infoButton", &Cell::infoButton);
}

SubSampleCollectionViewHeaderCell::SubSampleCollectionViewHeaderCell(Rect frame) : CollectionViewCell(frame) {
  frameCell(*this, Color::clear());
}

void SubSampleCollectionViewHeaderCell::registerClass() {
  using Cell = SubSampleCollectionViewHeaderCell;
  platform::ui::registerClass<Cell>("SubSampleCollectionViewHeaderCell", "CollectionViewCell")
      .outlet("uiSubSampleIndexLabel", &Cell::uiSubSampleIndexLabel);
}

TargetValueCollectionViewCells::TargetValueCollectionViewCells(Rect frame) : CollectionViewCell(frame) {
  frameCell(*this, Color::white());
}

void TargetValueCollectionViewCells::registerClass() {
  using Cell = TargetValueCollectionViewCells;
  platform::ui::registerClass<Cell>("TargetValueCollectionViewCells", "CollectionViewCell")
      .outlet("uiSampleValueLabel", &Cell::uiSampleValueLabel);
}

// ----- Layout -----

std::optional<Rect> TargetDataCollectionViewLayout::itemFrame(int item) const {
  // Item 7 with three targets lies in column 2, row 1: x is 2 × cellWeight and y is cellHeight. A
  // missing or non-positive row count, or a negative item, gives nothing.
  if (!numberOfTarget || *numberOfTarget <= 0 || item < 0) return std::nullopt;
  return Rect(cellWeight * (item / *numberOfTarget), cellHeight * (item % *numberOfTarget), cellWeight,
              cellHeight);
}

void TargetDataCollectionViewLayout::prepare(platform::ui::CollectionView& collection) {
  // The cache is rebuilt from scratch, so a rectangle query sees only the frames of the latest
  // prepare.
  cache.clear();
  // Items are placed by their number alone: a second section lies on the first.
  for (int section = 0; section < std::min(collection.numberOfSections(), 2); ++section) {
    for (int item = 0; item < collection.numberOfItems(section); ++item) {
      if (auto frame = itemFrame(item)) cache.push_back(*frame);
    }
  }
}

platform::ui::Size TargetDataCollectionViewLayout::contentSize(platform::ui::CollectionView&) {
  // Until both counts are set, the content has no size.
  if (!numberOfTarget || !numberOfSubSample) return {0, 0};
  return {cellWeight * *numberOfSubSample, cellHeight * *numberOfTarget};
}

Rect TargetDataCollectionViewLayout::frameForItem(platform::ui::CollectionView&,
                                                  platform::ui::IndexPath path) {
  // Only the row is used, so items of different sections with the same row share a frame. Without
  // a row count the frame is empty.
  return itemFrame(path.row).value_or(Rect{});
}

std::vector<Rect> TargetDataCollectionViewLayout::layoutAttributesForElementsInRect(Rect rect) const {
  std::vector<Rect> found;
  for (const auto& frame : cache) {
    if (frame.intersects(rect)) found.push_back(frame);
  }
  return found;
}

}  // namespace ftq
