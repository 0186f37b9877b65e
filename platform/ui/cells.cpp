/*
 * Implements the cell reuse that table views and collection views share. A subclass's layoutItems
 * gives every item's frame. updateVisibleCells keeps cells on screen only for the items whose
 * frames meet the viewport. Cells that leave sight go into a pool for their reuse identifier, and
 * dequeueCell takes from that pool before it calls a registered factory. Selection is kept by
 * index path in selected_, apart from the cells, and is copied onto each cell when the cell
 * appears. TableView stacks rows under an optional header, while CollectionView asks a layout
 * object such as FlowLayout.
 */
#include <algorithm>
#include <stdexcept>

#include "platform/ui/collection_view.h"
#include "platform/ui/reusable_cell.h"
#include "platform/ui/table_view.h"

namespace platform::ui {

// ReusableCell

ReusableCell::ReusableCell(Rect frame)
    : View(frame), contentView_(std::make_shared<View>(Rect(Point{}, frame.size))) {
  // The content view resizes with the cell, so it still fills the cell after setFrame gives the
  // cell the size of a taller or wider item.
  contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  addSubview(contentView_);
}

// Adds this cell's own properties to a description list; TableViewCell calls it first and then
// appends its own.
void ReusableCell::describeContent(std::vector<ViewProperty>& out) const {
  out.emplace_back("reuseIdentifier", reuseIdentifier_);
  out.emplace_back("selected", selected_);
}

// CellReusingView

void CellReusingView::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
  // A second registration under the same identifier replaces the factory, but cells already pooled
  // under that identifier stay and are still handed out first.
  factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<ReusableCell> CellReusingView::dequeueCell(const std::string& reuseIdentifier) {
  // The pool comes first, and its newest cell (the back of the vector) is handed out first, after
  // prepareForReuse has reset it. The factory is called only when that pool is empty.
  if (auto waiting = pool_.find(reuseIdentifier); waiting != pool_.end() && !waiting->second.empty()) {
    auto cell = std::move(waiting->second.back());
    waiting->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto factory = factories_.find(reuseIdentifier);
  // An identifier with no pooled cell and no factory throws logic_error.
  if (factory == factories_.end()) {
    throw std::logic_error("unable to dequeue a cell with identifier " + reuseIdentifier +
                           ": register a class or a prototype for it");
  }
  auto cell = factory->second();
  // Stamping the identifier here lets recycle later file the cell back under the same pool key.
  cell->setReuseIdentifier(reuseIdentifier);
  // Counts only cells made by a factory; a dequeue served from the pool leaves the count
  // unchanged.
  ++cellsCreated_;
  return cell;
}

void CellReusingView::recycle(std::shared_ptr<ReusableCell> cell) {
  // Takes the cell off screen and clears its selected look, so a reused cell cannot show another
  // item's selection; the selection itself lives in selected_.
  cell->removeFromSuperview();
  cell->setSelected(false);
  // The pool is keyed by the cell's own identifier, so a cell only comes back for dequeues of that
  // identifier.
  pool_[cell->reuseIdentifier()].push_back(std::move(cell));
}

// Full rebuild: every visible cell goes to the pool, the subclass lays out all items again, and
// cells for the viewport are then dequeued anew.
void CellReusingView::reloadData() {
  // Last item first into the pool, which hands out its newest cell first: items asked for again in their
  // order get the cells they had, so what is drawn from them stays in place rather than trading cells.
  for (auto it = visible_.rbegin(); it != visible_.rend(); ++it) recycle(it->second);
  visible_.clear();
  // loaded_ marks that items_ holds a layout; until it is set, reloadItems does nothing and
  // layoutSubviews reloads.
  loaded_ = true;
  Size contentSize;
  items_ = layoutItems(contentSize);
  setContentSize(contentSize);
  // Drops selections of items that no longer exist. With 3 rows and row 5 selected,
  // frameForItem({0,5}) gives nullopt, so {0,5} leaves selected_.
  std::erase_if(selected_, [&](const IndexPath& path) { return !frameForItem(path); });
  updateVisibleCells();
}

// Rebuilds only the listed items that are on screen: their cells are pooled and updateVisibleCells
// asks makeCell for them again. Frames and item counts stay as they were. Paths off screen are
// skipped, because they get a fresh cell when they come into view.
void CellReusingView::reloadItems(const std::vector<IndexPath>& paths) {
  if (!loaded_) return;
  for (const auto& path : paths) {
    auto found = visible_.find(path);
    if (found == visible_.end()) continue;
    recycle(found->second);
    visible_.erase(found);
  }
  updateVisibleCells();
}

// Cells follow scrolling through layout passes: the first pass loads the data, and later passes
// only change which items have cells.
void CellReusingView::layoutSubviews() {
  if (!loaded_) {
    reloadData();
  } else {
    updateVisibleCells();
  }
}

// Works in three steps. It collects the items whose frames intersect the viewport, pools every
// visible cell whose item is not among them, and then makes cells for wanted items that have none.
// Recycling before creating lets the new items reuse cells that left sight in the same pass.
void CellReusingView::updateVisibleCells() {
  Rect viewport = this->viewport();
  std::map<IndexPath, Rect> wanted;
  for (const auto& item : items_) {
    // Every item in items_ is tested, so the cost grows with the total number of items, not the
    // number visible.
    if (item.frame.intersects(viewport)) wanted.emplace(item.path, item.frame);
  }
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
    } else {
      recycle(it->second);
      // erase returns the next iterator, which keeps the loop valid while it removes entries.
      it = visible_.erase(it);
    }
  }
  for (const auto& [path, frame] : wanted) {
    if (visible_.contains(path)) continue;
    auto cell = makeCell(path);
    // A null cell from the data source throws logic_error; cells added earlier in this pass stay
    // in visible_.
    if (!cell) throw std::logic_error("the data source gave no cell");
    // The layout's frame is applied here whatever frame the data source left on the cell.
    cell->setFrame(frame);
    // The look comes from selected_, because recycle cleared the flag on pooled cells.
    cell->setSelected(selected_.contains(path));
    addSubview(cell);
    visible_.emplace(path, cell);
    // The delegate is told only after the cell has its final frame and selection and is a subview.
    willDisplay(*cell, path);
  }
}

std::vector<IndexPath> CellReusingView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> paths;
  for (const auto& [path, cell] : visible_) paths.push_back(path);
  return paths;
}

// Returns a non-owning pointer, or nullptr when the item has no cell on screen.
ReusableCell* CellReusingView::visibleCell(IndexPath path) const {
  auto it = visible_.find(path);
  return it != visible_.end() ? it->second.get() : nullptr;
}

std::vector<ReusableCell*> CellReusingView::visibleCells() const {
  std::vector<ReusableCell*> cells;
  for (const auto& [path, cell] : visible_) cells.push_back(cell.get());
  return cells;
}

// Finds which item a view inside a cell belongs to, such as a button in a row. Only cells on
// screen are searched, so a view in a pooled cell gives nullopt.
std::optional<IndexPath> CellReusingView::indexPathForCell(const View& view) const {
  for (const auto& [path, cell] : visible_) {
    if (view.isDescendantOf(*cell)) return path;
  }
  return std::nullopt;
}

// A linear scan of the current layout. The nullopt answer is also how the other methods test
// whether a path exists.
std::optional<Rect> CellReusingView::frameForItem(IndexPath path) const {
  for (const auto& item : items_) {
    if (item.path == path) return item.frame;
  }
  return std::nullopt;
}

// Leaves the offset alone only when the whole frame lies inside the viewport minus the insets. For
// example, with a viewport from 0 to 600 and a bottom inset of 100, a row spanning 550 to 594
// passes 500, so it is scrolled to the top-left.
void CellReusingView::scrollToItem(IndexPath path) {
  auto frame = frameForItem(path);
  if (!frame) return;
  // What the insets cover (a keyboard over the lower part, say) does not count as in sight.
  const Rect viewport = this->viewport();
  const EdgeInsets insets = contentInset();
  if (frame->minY() >= viewport.minY() + insets.top && frame->maxY() <= viewport.maxY() - insets.bottom &&
      frame->minX() >= viewport.minX() + insets.left && frame->maxX() <= viewport.maxX() - insets.right) {
    return;
  }
  scrollToTopLeft(frame->origin);
  // Updating the cells at once lets visibleCell answer for the target right after the call,
  // without waiting for the next layout pass.
  updateVisibleCells();
}

// Unlike scrollToItem, this always scrolls, even when the item is already fully in sight.
void CellReusingView::scrollItemToTop(IndexPath path) {
  auto frame = frameForItem(path);
  if (!frame) return;
  scrollToTopLeft(frame->origin);
  updateVisibleCells();
}

// Programmatic selection: no delegate callback is made, and a path not in the layout is ignored.
void CellReusingView::selectItem(IndexPath path) {
  if (!frameForItem(path)) return;
  if (!allowsMultipleSelection_) {
    // The loop runs over a copy because deselectItem erases from selected_.
    for (const auto& other : std::set<IndexPath>(selected_)) {
      if (other != path) deselectItem(other);
    }
  }
  selected_.insert(path);
  // Only a cell on screen is updated; an item off screen gets its look from selected_ when its
  // cell is made.
  if (ReusableCell* cell = visibleCell(path)) cell->setSelected(true);
}

void CellReusingView::deselectItem(IndexPath path) {
  selected_.erase(path);
  if (ReusableCell* cell = visibleCell(path)) cell->setSelected(false);
}

// Handles a selection made by the user. It loads data if needed, answers false when selection is
// off or the path does not exist, brings the item into sight and then tells the delegate.
bool CellReusingView::selectItemByUser(IndexPath path) {
  if (!loaded_) reloadData();
  if (!allowsSelection_ || !frameForItem(path)) return false;
  scrollToItem(path);
  // With multiple selection, a second tap on a selected item toggles it off. With single
  // selection, tapping the selected item reports didSelect again and no deselect.
  if (allowsMultipleSelection_ && selected_.contains(path)) {
    deselectItem(path);
    didDeselectByUser(path);
    return true;
  }
  // Copied before selectItem clears the other selections. For example, with row 2 selected,
  // tapping row 4 reports didDeselect for 2 and then didSelect for 4.
  std::set<IndexPath> previously = selected_;
  selectItem(path);
  for (const auto& other : previously) {
    if (other != path && !allowsMultipleSelection_) didDeselectByUser(other);
  }
  didSelectByUser(path);
  return true;
}

// TableViewCell

TableViewCell::TableViewCell(Rect frame)
    : ReusableCell(frame),
      textLabel_(std::make_shared<Label>()),
      detailTextLabel_(std::make_shared<Label>()) {
  // The label is inset 16 points on each side. The max with 0 keeps a cell narrower than 32
  // points, such as one with a zero frame, from giving it a negative width.
  textLabel_->setFrame(Rect(16, 0, std::max(0.0, frame.width() - 32), frame.height()));
  textLabel_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  // The detail label starts hidden and gets no frame here.
  detailTextLabel_->setHidden(true);
  contentView().addSubview(textLabel_);
  contentView().addSubview(detailTextLabel_);
}

void TableViewCell::describeContent(std::vector<ViewProperty>& out) const {
  ReusableCell::describeContent(out);
  // The accessory enum is described by its numeric value.
  out.emplace_back("accessoryType", static_cast<double>(accessory_));
}

// TableView

void TableView::setDelegate(TableViewDelegate* delegate) {
  // The same object also becomes the scroll delegate, so it receives both scroll and row
  // callbacks.
  delegate_ = delegate;
  setScrollDelegate(delegate);
}

int TableView::numberOfRows(int section) const {
  // Answers from the counts cached by the last layout, not from the data source. It gives 0 for a
  // section out of range, and there are no sections before the first reload.
  return section >= 0 && section < numberOfSections() ? rowCounts_[static_cast<std::size_t>(section)] : 0;
}

// Stacks full-width rows from the top: the header first, then each row in section order, with the
// delegate's height or rowHeight_. A 40-point header and two 44-point rows give rows at y 40 and
// 84 and a content height of 128.
std::vector<CellReusingView::ItemFrame> TableView::layoutItems(Size& contentSize) {
  rowCounts_.clear();
  std::vector<ItemFrame> items;
  double y = 0;
  if (headerView_) {
    headerView_->setFrame(Rect(0, 0, bounds().width(), headerView_->frame().height()));
    y = headerView_->frame().height();
  }
  if (dataSource_ != nullptr) {
    // A data source that does not answer the number of sections gets one section.
    int sections = dataSource_->numberOfSections(*this).value_or(1);
    for (int section = 0; section < sections; ++section) {
      int rows = dataSource_->numberOfRows(*this, section);
      rowCounts_.push_back(rows);
      for (int row = 0; row < rows; ++row) {
        IndexPath path{section, row};
        double height =
            delegate_ != nullptr ? delegate_->heightForRow(*this, path).value_or(rowHeight_) : rowHeight_;
        items.push_back({path, Rect(0, y, bounds().width(), height)});
        y += height;
      }
    }
  }
  // Without a data source, the content height is only the header's height.
  contentSize = Size{bounds().width(), y};
  return items;
}

// A new header moves every row's y, so loaded data is laid out again; before the first load, the
// first layout pass picks the header up.
void TableView::setTableHeaderView(std::shared_ptr<View> header) {
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(header);
  if (headerView_) addSubview(headerView_);
  if (hasLoadedData()) reloadData();
}

void TableView::reloadRows(const std::vector<IndexPath>& paths) {
  reloadItems(paths);
}

// Compares the point with each row's frame in turn; frames are in content coordinates.
std::optional<IndexPath> TableView::indexPathForRow(Point point) const {
  for (const auto& path : indexPathsForAllRows()) {
    auto frame = frameForItem(path);
    if (frame && frame->contains(point)) return path;
  }
  return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForAllRows() const {
  std::vector<IndexPath> paths;
  for (int section = 0; section < numberOfSections(); ++section) {
    for (int row = 0; row < numberOfRows(section); ++row) paths.push_back({section, row});
  }
  return paths;
}

std::shared_ptr<ReusableCell> TableView::makeCell(IndexPath path) {
  return dataSource_->cellForRow(*this, path);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                              IndexPath path) {
  // Fails with logic_error when the registered factory makes a cell of another kind.
  auto cell = std::dynamic_pointer_cast<TableViewCell>(dequeueCell(reuseIdentifier));
  if (!cell) throw std::logic_error("the cell for " + reuseIdentifier + " is not a table view cell");
  // Sizes the cell to the row's frame before the data source fills it, when the row is laid out.
  if (auto frame = frameForItem(path)) cell->setFrame(*frame);
  return cell;
}

TableViewCell* TableView::cellForRow(IndexPath path) const {
  return static_cast<TableViewCell*>(visibleCell(path));
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selectedIndexPaths().empty()) return std::nullopt;
  // With several rows selected, this is the first path in the selection's own ordering.
  return *selectedIndexPaths().begin();
}

void TableView::willDisplay(ReusableCell& cell, IndexPath path) {
  if (delegate_ != nullptr) delegate_->willDisplayCell(*this, static_cast<TableViewCell&>(cell), path);
}

void TableView::didSelectByUser(IndexPath path) {
  if (delegate_ != nullptr) delegate_->didSelectRow(*this, path);
}

void TableView::didDeselectByUser(IndexPath path) {
  if (delegate_ != nullptr) delegate_->didDeselectRow(*this, path);
}

// A known name whose value has the wrong type falls through to the base class, as unknown names
// do.
bool TableView::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "rowHeight") {
    // The comma operator runs the setter and then returns true.
    if (auto number = attributeAs<double>(value)) return setRowHeight(*number), true;
  } else if (name == "allowsSelection") {
    if (auto flag = attributeAs<bool>(value)) return setAllowsSelection(*flag), true;
  } else if (name == "allowsMultipleSelection") {
    if (auto flag = attributeAs<bool>(value)) return setAllowsMultipleSelection(*flag), true;
  }
  return CellReusingView::setAttribute(name, value);
}

// Connects the owner only if it adopts the matching interface; any other outlet name gives false.
bool TableView::connectToOwner(std::string_view name, Object& owner) {
  if (name == "dataSource")
    return connectIfAdopted<TableViewDataSource>(owner, [this](auto* p) { setDataSource(p); });
  if (name == "delegate")
    return connectIfAdopted<TableViewDelegate>(owner, [this](auto* p) { setDelegate(p); });
  return false;
}

// FlowLayout

void FlowLayout::prepare(CollectionView& collection) {
  // Computes every frame once per reload and caches them by section. Items run along a line across
  // the scrolling direction. When the next item would pass the line's end, a new line starts after
  // the current line's thickest item plus minimumLineSpacing. Sections stack one after another,
  // each with its insets.
  frames_.clear();
  bool vertical = scrollDirection == ScrollDirection::vertical;
  Size bounds = collection.bounds().size;
  // Lines run across the scrolling direction; `along` is the position along the scrolling direction.
  double along = vertical ? 0 : 0;
  double extent = 0;
  for (int section = 0; section < collection.numberOfSections(); ++section) {
    std::vector<Rect> frames;
    along += vertical ? sectionInset.top : sectionInset.left;
    double lineStart = vertical ? sectionInset.left : sectionInset.top;
    double lineEnd = (vertical ? bounds.width - sectionInset.right : bounds.height - sectionInset.bottom);
    double across = lineStart;
    double lineThickness = 0;
    for (int item = 0; item < collection.numberOfItems(section); ++item) {
      Size size = itemSize;
      if (auto* delegate = collection.delegate())
        size = delegate->sizeForItem(collection, {section, item}).value_or(itemSize);
      double length = vertical ? size.width : size.height;
      double thickness = vertical ? size.height : size.width;
      // Example, scrolling vertically with width 200, no insets and 50-point items: items go at x
      // 0, 60 and 120, and the fourth item (180 + 50 > 200) wraps to y 60. Testing across >
      // lineStart puts an item longer than the whole line alone on its own line, instead of
      // wrapping without end.
      if (across > lineStart && across + length > lineEnd) {
        along += lineThickness + minimumLineSpacing;
        across = lineStart;
        lineThickness = 0;
      }
      frames.push_back(vertical ? Rect(across, along, size.width, size.height)
                                : Rect(along, across, size.width, size.height));
      // Spacing is added after every item, so the gap is already included when the next item is
      // tested against the line's end.
      across += length + minimumInteritemSpacing;
      lineThickness = std::max(lineThickness, thickness);
    }
    // Closes the section with its last line's thickness and its end inset; an empty section still
    // adds both insets.
    along += lineThickness + (vertical ? sectionInset.bottom : sectionInset.right);
    extent = along;
    frames_.push_back(std::move(frames));
  }
  // Along the other direction, the content is exactly as large as the view's bounds.
  contentSize_ = vertical ? Size{bounds.width, extent} : Size{extent, bounds.height};
}

Rect FlowLayout::frameForItem(CollectionView& collection, IndexPath path) {
  // A path out of range, or any path before prepare, gives a default Rect instead of throwing.
  if (path.section < 0 || static_cast<std::size_t>(path.section) >= frames_.size()) return {};
  const auto& frames = frames_[static_cast<std::size_t>(path.section)];
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= frames.size()) return {};
  return frames[static_cast<std::size_t>(path.row)];
}

// CollectionView

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout)
    : CellReusingView(frame), layout_(std::move(layout)) {}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
  delegate_ = delegate;
  // The same object is also the scroll delegate.
  setScrollDelegate(delegate);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  layout_ = std::move(layout);
  // A new layout applies at once when data is loaded, or otherwise at the first layout pass.
  if (hasLoadedData()) reloadData();
}

int CollectionView::numberOfItems(int section) const {
  // Answers from the counts cached by layoutItems, and 0 for a section out of range.
  return section >= 0 && section < numberOfSections() ? itemCounts_[static_cast<std::size_t>(section)] : 0;
}

// Caches the counts first, because the layout's prepare reads them back through numberOfSections
// and numberOfItems. Then it takes each item's frame in order and finally the content size.
std::vector<CellReusingView::ItemFrame> CollectionView::layoutItems(Size& contentSize) {
  itemCounts_.clear();
  if (dataSource_ != nullptr) {
    int sections = dataSource_->numberOfSections(*this).value_or(1);
    for (int section = 0; section < sections; ++section)
      itemCounts_.push_back(dataSource_->numberOfItems(*this, section));
  }
  layout_->prepare(*this);
  std::vector<ItemFrame> items;
  for (int section = 0; section < numberOfSections(); ++section) {
    for (int item = 0; item < numberOfItems(section); ++item) {
      IndexPath path{section, item};
      items.push_back({path, layout_->frameForItem(*this, path)});
    }
  }
  contentSize = layout_->contentSize(*this);
  return items;
}

std::shared_ptr<ReusableCell> CollectionView::makeCell(IndexPath path) {
  return dataSource_->cellForItem(*this, path);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                        IndexPath path) {
  // Throws when the registered factory makes a cell that is not a CollectionViewCell; otherwise
  // sizes the cell to its laid-out frame.
  auto cell = std::dynamic_pointer_cast<CollectionViewCell>(dequeueCell(reuseIdentifier));
  if (!cell) throw std::logic_error("the cell for " + reuseIdentifier + " is not a collection view cell");
  if (auto frame = frameForItem(path)) cell->setFrame(*frame);
  return cell;
}

CollectionViewCell* CollectionView::cellForItem(IndexPath path) const {
  return static_cast<CollectionViewCell*>(visibleCell(path));
}

void CollectionView::willDisplay(ReusableCell& cell, IndexPath path) {
  if (delegate_ != nullptr) delegate_->willDisplayCell(*this, static_cast<CollectionViewCell&>(cell), path);
}

void CollectionView::didSelectByUser(IndexPath path) {
  if (delegate_ != nullptr) delegate_->didSelectItem(*this, path);
}

void CollectionView::didDeselectByUser(IndexPath path) {
  if (delegate_ != nullptr) delegate_->didDeselectItem(*this, path);
}

// Connects only an owner that adopts the matching interface; any other name gives false.
bool CollectionView::connectToOwner(std::string_view name, Object& owner) {
  if (name == "dataSource")
    return connectIfAdopted<CollectionViewDataSource>(owner, [this](auto* p) { setDataSource(p); });
  if (name == "delegate")
    return connectIfAdopted<CollectionViewDelegate>(owner, [this](auto* p) { setDelegate(p); });
  return false;
}

}  // namespace platform::ui
