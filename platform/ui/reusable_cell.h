#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A cell of a table or collection view: reused for other rows once it scrolls out of sight. Its content
// goes into its content view.
class ReusableCell : public View {
 public:
  explicit ReusableCell(Rect frame = {});
  std::string_view platformClassName() const override { return "ReusableCell"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  View& contentView() { return *contentView_; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  // Called before the cell is handed out again from the reuse pool.
  virtual void prepareForReuse() {}

  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
};

// What tables and collections share: cell makers by reuse identifier (storyboard prototypes or
// registered classes), the pool of cells waiting for reuse, the frames of all items, the cells of the
// items inside the viewport, and the selection. Data loads on the first layout pass or on reloadData().
class CellReusingView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<ReusableCell>()>;
  using ScrollView::ScrollView;

  void registerCell(const std::string& reuseIdentifier, CellFactory factory);
  bool hasCellFactory(const std::string& reuseIdentifier) const {
    return factories_.contains(reuseIdentifier);
  }
  // How many cells were ever made (not reused), for tests of reuse.
  int cellsCreated() const { return cellsCreated_; }

  // Asks the data source again for everything; visible cells go back to the pool first.
  void reloadData();
  // Asks the data source again for the cells of these items only (those out of sight need nothing).
  void reloadItems(const std::vector<IndexPath>& paths);
  bool hasLoadedData() const { return loaded_; }

  std::vector<IndexPath> indexPathsForVisibleItems() const;
  ReusableCell* visibleCell(IndexPath path) const;
  std::vector<ReusableCell*> visibleCells() const;
  // The item whose visible cell is `view` or holds it.
  std::optional<IndexPath> indexPathForCell(const View& view) const;
  std::optional<Rect> frameForItem(IndexPath path) const;
  // Scrolls so that the item is in the viewport, clear of the content insets (top aligned where the content
  // allows); an item already in sight stays where it is.
  void scrollToItem(IndexPath path);
  // Scrolls the item to the top left of the viewport, clear of the insets, as far as the content allows,
  // also when it is already in sight.
  void scrollItemToTop(IndexPath path);

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
  // From code: no delegate is told.
  void selectItem(IndexPath path);
  void deselectItem(IndexPath path);
  const std::set<IndexPath>& selectedIndexPaths() const { return selected_; }
  // The user taps the item: it is selected (scrolled into view first) and the delegate is told.
  // False when selection is off or the item does not exist.
  bool selectItemByUser(IndexPath path);

  void layoutSubviews() override;

 protected:
  struct ItemFrame {
    IndexPath path;
    Rect frame;
  };
  // A waiting cell of that identifier (after prepareForReuse) or a new one. Throws for an identifier
  // that was never registered: a programming error.
  std::shared_ptr<ReusableCell> dequeueCell(const std::string& reuseIdentifier);
  // The subclass lays out every item of its data and answers their frames and the content size.
  virtual std::vector<ItemFrame> layoutItems(Size& contentSize) = 0;
  // Asks the data source for the cell of an item.
  virtual std::shared_ptr<ReusableCell> makeCell(IndexPath path) = 0;
  virtual void willDisplay(ReusableCell& cell, IndexPath path) {}
  virtual void didSelectByUser(IndexPath path) {}
  virtual void didDeselectByUser(IndexPath path) {}

 private:
  void updateVisibleCells();
  void recycle(std::shared_ptr<ReusableCell> cell);

  std::map<std::string, CellFactory, std::less<>> factories_;
  std::map<std::string, std::vector<std::shared_ptr<ReusableCell>>, std::less<>> pool_;
  std::vector<ItemFrame> items_;
  std::map<IndexPath, std::shared_ptr<ReusableCell>> visible_;
  std::set<IndexPath> selected_;
  bool loaded_ = false;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  int cellsCreated_ = 0;
};

}  // namespace platform::ui
