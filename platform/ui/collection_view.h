/*
 * Declares the collection view's side of cell reuse: its cell type, a data source giving counts
 * and cells, an optional delegate, and the layout interface with a flow layout. On each reload,
 * CollectionView caches the item counts from the data source, calls the layout's prepare, then
 * asks the layout for each item's frame and the content size. The data source and delegate are
 * held as raw pointers, and the layout is shared.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/reusable_cell.h"

namespace platform::ui {

class CollectionView;

class CollectionViewCell : public ReusableCell {
 public:
  using ReusableCell::ReusableCell;
  std::string_view platformClassName() const override { return "CollectionViewCell"; }
  std::string_view kind() const override { return "collectionViewCell"; }
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  // Returning nullopt gives one section.
  virtual std::optional<int> numberOfSections(CollectionView& collection) { return std::nullopt; }
  virtual int numberOfItems(CollectionView& collection, int section) = 0;
  // Called only for an item whose frame meets the viewport and that has no cell on screen yet.
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collection, IndexPath path) = 0;
};

// Optional answers: nullopt and empty bodies are "not implemented". sizeForItem is the flow layout's.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // Returning nullopt keeps the flow layout's itemSize for that item.
  virtual std::optional<Size> sizeForItem(CollectionView& collection, IndexPath path) { return std::nullopt; }
  // Called once the cell has its frame and selection and has been added to the view.
  virtual void willDisplayCell(CollectionView& collection, CollectionViewCell& cell, IndexPath path) {}
  // Called only for selections made through selectItemByUser, not for selectItem.
  virtual void didSelectItem(CollectionView& collection, IndexPath path) {}
  virtual void didDeselectItem(CollectionView& collection, IndexPath path) {}
};

// Places the items of a collection view. A custom layout answers each item's frame and the content size.
class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout() = default;
  // Called on every reload, before any frame is asked for.
  virtual void prepare(CollectionView& collection) {}
  virtual Size contentSize(CollectionView& collection) = 0;
  // Asked once per item, after prepare, during every reload.
  virtual Rect frameForItem(CollectionView& collection, IndexPath path) = 0;
};

// Items in lines: rows that wrap at the view's width (vertical scrolling) or columns that wrap at its
// height (horizontal scrolling).
class FlowLayout : public CollectionViewLayout {
 public:
  enum class ScrollDirection { vertical, horizontal };

  // Used for every item the delegate gives no size for.
  Size itemSize{50, 50};
  // The gap between consecutive lines, along the scrolling direction.
  double minimumLineSpacing = 10;
  // The gap placed after each item within a line; items are not spread to fill the line.
  double minimumInteritemSpacing = 10;
  // Space around each section's items; the insets at the scrolling ends also separate sections.
  EdgeInsets sectionInset;
  ScrollDirection scrollDirection = ScrollDirection::vertical;

  void prepare(CollectionView& collection) override;
  Size contentSize(CollectionView& collection) override { return contentSize_; }
  Rect frameForItem(CollectionView& collection, IndexPath path) override;

 private:
  // Frames by section and then by item, filled by prepare; frameForItem reads only from here.
  std::vector<std::vector<Rect>> frames_;
  Size contentSize_;
};

class CollectionView : public CellReusingView {
 public:
  // With no layout given, a FlowLayout is used.
  explicit CollectionView(Rect frame = {},
                          std::shared_ptr<CollectionViewLayout> layout = std::make_shared<FlowLayout>());
  std::string_view platformClassName() const override { return "CollectionView"; }
  std::string_view kind() const override { return "collectionView"; }

  CollectionViewDataSource* dataSource() const { return dataSource_; }
  // Not owned. Counts are read only during a reload, so a new data source's counts appear after
  // the next reloadData.
  void setDataSource(CollectionViewDataSource* dataSource) { dataSource_ = dataSource; }
  CollectionViewDelegate* delegate() const { return delegate_; }
  void setDelegate(CollectionViewDelegate* delegate);
  CollectionViewLayout& collectionViewLayout() { return *layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

  // The number of sections cached at the last reload, or 0 before the first.
  int numberOfSections() const { return static_cast<int>(itemCounts_.size()); }
  int numberOfItems(int section) const;
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath path);
  CollectionViewCell* cellForItem(IndexPath path) const;

  bool connectToOwner(std::string_view name, Object& owner) override;

 protected:
  std::vector<ItemFrame> layoutItems(Size& contentSize) override;
  std::shared_ptr<ReusableCell> makeCell(IndexPath path) override;
  void willDisplay(ReusableCell& cell, IndexPath path) override;
  void didSelectByUser(IndexPath path) override;
  void didDeselectByUser(IndexPath path) override;

 private:
  CollectionViewDataSource* dataSource_ = nullptr;
  CollectionViewDelegate* delegate_ = nullptr;
  std::shared_ptr<CollectionViewLayout> layout_;
  // One item count per section, cached by layoutItems.
  std::vector<int> itemCounts_;
};

}  // namespace platform::ui
