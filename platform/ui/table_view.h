#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/reusable_cell.h"

namespace platform::ui {

class TableView;

class TableViewCell : public ReusableCell {
 public:
  enum class Accessory { none, disclosureIndicator, checkmark };

  explicit TableViewCell(Rect frame = {});
  std::string_view platformClassName() const override { return "TableViewCell"; }
  std::string_view kind() const override { return "tableViewCell"; }

  // The standard cell's labels, inside the content view.
  Label& textLabel() { return *textLabel_; }
  Label& detailTextLabel() { return *detailTextLabel_; }
  Accessory accessoryType() const { return accessory_; }
  void setAccessoryType(Accessory accessory) { accessory_ = accessory; }

  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  Accessory accessory_ = Accessory::none;
};

// The table's data. Sections default to one.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual std::optional<int> numberOfSections(TableView& table) { return std::nullopt; }
  virtual int numberOfRows(TableView& table, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) = 0;
};

// Optional answers: nullopt and empty bodies are "not implemented".
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> heightForRow(TableView& table, IndexPath path) { return std::nullopt; }
  virtual void willDisplayCell(TableView& table, TableViewCell& cell, IndexPath path) {}
  virtual void didSelectRow(TableView& table, IndexPath path) {}
  virtual void didDeselectRow(TableView& table, IndexPath path) {}
};

// Rows stacked top to bottom, each rowHeight high unless the delegate answers a height.
class TableView : public CellReusingView {
 public:
  using CellReusingView::CellReusingView;
  std::string_view platformClassName() const override { return "TableView"; }
  std::string_view kind() const override { return "tableView"; }

  // Non-owning.
  TableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
  TableViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TableViewDelegate* delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; }
  int numberOfSections() const { return static_cast<int>(rowCounts_.size()); }
  int numberOfRows(int section) const;

  // For the data source: a cell of that identifier, reused when one is waiting.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath path);
  TableViewCell* cellForRow(IndexPath path) const;
  std::optional<IndexPath> indexPathForSelectedRow() const;

  // A view above the first row, scrolling with the rows, as wide as the table at its own height.
  View* tableHeaderView() const { return headerView_.get(); }
  void setTableHeaderView(std::shared_ptr<View> header);
  // Asks the data source again for these rows' cells.
  void reloadRows(const std::vector<IndexPath>& paths);
  // The row whose frame holds the point (in the table's content coordinates).
  std::optional<IndexPath> indexPathForRow(Point point) const;

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  bool connectToOwner(std::string_view name, Object& owner) override;

 protected:
  std::vector<ItemFrame> layoutItems(Size& contentSize) override;
  std::shared_ptr<ReusableCell> makeCell(IndexPath path) override;
  void willDisplay(ReusableCell& cell, IndexPath path) override;
  void didSelectByUser(IndexPath path) override;
  void didDeselectByUser(IndexPath path) override;

 private:
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  double rowHeight_ = 44;
  std::vector<IndexPath> indexPathsForAllRows() const;

  std::vector<int> rowCounts_;
  std::shared_ptr<View> headerView_;
};

}  // namespace platform::ui
