/*
 * Shows an assessment's plots as a scrollable, zoomable grid of buttons, and makes only the cells
 * that are in view. The layout is the column and row counts plus two parallel lists, plot codes
 * and plot labels, indexed by each cell's tag. It is read from the layout store on load, and each
 * change (swapping treatments, trading labels, adding a row or column) is written back; if a write
 * fails, the shown state is rolled back and a notice appears. Taps and spoken words pick a plot
 * and open value entry, sometimes after a date question, or open the heat map. The lock switch,
 * GPS recording and the settings options are handled here too.
 */
#include "FTQ/plots/TreatmentTableVC.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/app/StoredNumbers.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/plots/DataQualityCheckVC.h"
#include "FTQ/plots/HexColor.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/shell/HomeVC.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/store/store_error.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"

namespace ftq {

using platform::PropertyList;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Object;
using platform::ui::Rect;

namespace {

// The same selector name is registered as the screen's action and passed to every cell's
// addTarget, so both uses stay in step.
constexpr const char* kCellAction = "selectedTreatment:";
constexpr const char* kCellFont = "Helvetica-Bold";
constexpr double kLabelFontSize = 30;
constexpr const char* kUnreadableAssessmentKey = "PlotTableUnreadable";
constexpr const char* kLayoutNotSavedKey = "PlotLayoutNotSaved";

// The replication of a plot code (replication × 100 + treatment); nothing for an empty cell or a code
// that is no number.
std::optional<std::int64_t> replicationOf(const std::string& code) {
  auto number = storedWholeNumber(code);
  // A code of 305 gives replication 3. A code of 0, a negative number or unreadable text gives
  // nothing, so such a cell never trades labels.
  if (!number || *number <= 0) return std::nullopt;
  return *number / 100;
}

}  // namespace

// Maps outlet and action names to members so the screen can be built by name; the cell action
// reuses kCellAction.
void TreatmentTableVC::registerClass() {
  using Screen = TreatmentTableVC;
  platform::ui::registerClass<Screen>("TreatmentTableVC", "ScreenBase")
      .outlet("heatMapButton", &Screen::heatMapButton)
      .outlet("settingsButton", &Screen::settingsButton)
      .outlet("toggleSwitch", &Screen::toggleSwitch)
      .outlet("uiBackBtn", &Screen::uiBackBtn)
      .outlet("uiLocationBtn", &Screen::uiLocationBtn)
      .outlet("uiAssessmentNameLabel", &Screen::uiAssessmentNameLabel)
      .outlet("uiTreatmentScrollView", &Screen::uiTreatmentScrollView)
      .outlet("scrollViewObject", &Screen::scrollViewObject)
      .action(kCellAction, &Screen::selectTreatment)
      .action("clickAddRowColBtn:", &Screen::clickAddRowColBtn)
      .action("clickSettingBtn:", &Screen::clickSettingBtn)
      .action("clickLocationBtn:", &Screen::clickLocationBtn)
      .action("clickBackBtn:", &Screen::clickBackBtn)
      .action("switchValueDidChange:", &Screen::switchValueDidChange);
}

// The content view is made once and reused by every rebuild; clearPlotGrid only empties and
// detaches it.
TreatmentTableVC::TreatmentTableVC() : myScrollContentView(platform::ui::make<platform::ui::View>()) {}

// ----- Life cycle -----

void TreatmentTableVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  treatementCacheArray.clear();
  // The label list must exist before loadPlotLayout moves the stored labels into it.
  plotNoCacheArray = std::make_shared<PropertyList::Array>();
  showSetWarningAlertCount = 0;
  if (auto frame = scrollViewObject.lock()) {
    frame->layer().borderWidth = 1;
    frame->layer().borderColor = Color::white();
  }
  if (auto lock = toggleSwitch.lock()) {
    std::weak_ptr<TreatmentTableVC> weakSelf = sharedAs<TreatmentTableVC>();
    lock->addTarget(shared_from_this(), "switchValueDidChange:", platform::ui::ControlEvent::valueChanged,
                    [weakSelf](Object* sender) {
                      if (auto self = weakSelf.lock()) self->switchValueDidChange(sender);
                    });
    // The switch starts on only when there is an assessment and it is stored as locked.
    lock->setOn(assessment && assessment->assessmentLocked(), true);
  }
  locationManager.delegate = sharedAs<platform::location::LocationManagerDelegate>();
  moveTreatmentSelectionArray.clear();
  movePlotSelectionArray.clear();
  if (auto scroller = uiTreatmentScrollView.lock()) scroller->setContentOffset({0, 0}, false);
  showProgress(platform::ui::localizedText("loading") + "..");
  sortedTreatments.clear();
  // When this is false, no layout or grid is built, viewDidAppear shows the warning, and taps and
  // options are ignored.
  assessmentReadable_ = canShowAssessment();
  setTitleText();
  if (!assessmentReadable_) return;
  loadPlotLayout();
  buildPlotGrid(treatmentTotalCount, repetetionTotalCount);
  // The first appearance after loading uses this freshly built grid instead of building it twice.
  gridFreshFromLoad_ = true;
  if (auto scroller = uiTreatmentScrollView.lock()) scroller->layoutIfNeeded();
}

void TreatmentTableVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  styleControls();
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void TreatmentTableVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  platform::ui::ProgressOverlay::hide(view(), true);
  if (!assessmentReadable_) {
    showUnreadableAssessmentWarning();
    return;
  }
  // Later appearances, for example on return from value entry, rebuild the grid so edited plots
  // and labels show their new look.
  if (!std::exchange(gridFreshFromLoad_, false)) rebuildPlotGrid();
  setTitleText();
  // The switch's state is applied again on each appearance, so the lockable buttons match it.
  if (auto lock = toggleSwitch.lock()) applyLockState(lock->isOn());
}

void TreatmentTableVC::viewWillDisappear(bool animated) {
  ScreenBase::viewWillDisappear(animated);
  // Resetting the count lets the settings warning appear once per visit to the screen.
  showSetWarningAlertCount = 0;
}

void TreatmentTableVC::styleControls() {
  if (auto back = uiBackBtn.lock()) {
    back->layer().borderWidth = 2;
    back->layer().borderColor = Color::white();
  }
  if (auto title = uiAssessmentNameLabel.lock()) title->setAdjustsFontSizeToFitWidth(true);
  if (auto location = uiLocationBtn.lock();
      location && assessment && !assessment->gpsCode().value_or("").empty()) {
    location->setBackgroundImage("location_check2");
  }
}

// Updates the switch, the assessment's flag and the three lockable buttons together; nothing is
// saved here.
void TreatmentTableVC::applyLockState(bool locked) {
  if (auto lock = toggleSwitch.lock()) lock->setOn(locked, true);
  if (assessment) assessment->setAssessmentLocked(locked);
  setLockableButtonsEnabled(!locked);
}

void TreatmentTableVC::setLockableButtonsEnabled(bool enabled) {
  for (const auto* outlet : {&uiLocationBtn, &heatMapButton, &settingsButton}) {
    if (auto button = outlet->lock()) button->setUserInteractionEnabled(enabled);
  }
}

void TreatmentTableVC::setTitleText() {
  auto title = uiAssessmentNameLabel.lock();
  if (!title) return;
  std::string text = platform::ui::localizedText("TreatTitle") + " - ";
  if (assessment) {
    const auto date = assessment->date();
    // Trial number, operator code and day are joined by underscores; a missing part becomes an
    // empty string.
    text += assessment->trialNumber().value_or("") + "_" + assessment->operatorCode().value_or("") + "_" +
            (date ? platform::DateFormatter("dd/MM/yy").string(*date) : "");
  }
  title->setText(text);
}

bool TreatmentTableVC::canShowAssessment() const {
  if (!assessment) return false;
  // All three identifiers and both positive counts are needed; loadPlotLayout relies on this when
  // it dereferences the counts without checking.
  const bool named = assessment->trialNumber() && assessment->assessmentOrder() && assessment->daaNumber();
  return named && storedPositiveCount(assessment->numberOfTreatment()) &&
         storedPositiveCount(assessment->numberOfRepetition());
}

void TreatmentTableVC::showUnreadableAssessmentWarning() {
  showNotice(*this, kUnreadableAssessmentKey);
}

// ----- Layout -----

void TreatmentTableVC::loadPlotLayout() {
  // Plots are ordered by code, highest first. plotCodes runs parallel to them, and a plot without
  // a code adds an empty string.
  sortedTreatments = sortedByPlotCodeDescending(assessment->assToTreatment());
  std::vector<std::string> plotCodes;
  plotCodes.reserve(sortedTreatments.size());
  for (const auto& plot : sortedTreatments) plotCodes.push_back(plot->treatmentNumber().value_or(""));

  PlotLayoutStore store(plotLayoutKeyTitle(*assessment));
  const int ownColumns = *storedPositiveCount(assessment->numberOfTreatment());
  const int ownRows = *storedPositiveCount(assessment->numberOfRepetition());
  // A stored count is used only if it is between 1 and kMaxStoredCount. For example, a stored 0 or
  // an overlarge value falls back to the assessment's own count.
  auto countOrOwn = [](std::optional<std::int64_t> stored, int own) {
    return stored && *stored > 0 && *stored <= kMaxStoredCount ? static_cast<int>(*stored) : own;
  };
  PlotLayout layout{countOrOwn(store.columns(), ownColumns), countOrOwn(store.rows(), ownRows), {}, {}};
  auto storedTreatments = store.treatmentNumbers();
  auto storedLabels = store.plotNumbers();
  // The stored lists are taken only as a pair; one without the other is ignored, and the layout is
  // then checked with empty lists.
  if (storedTreatments && storedLabels) {
    layout.treatmentNumbers = std::move(*storedTreatments);
    layout.plotNumbers = std::move(*storedLabels);
  }
  // A layout that cannot be drawn for these plots (first opening, or damaged) is seeded again from the
  // assessment's own counts.
  if (!layoutFitsPlots(layout, plotCodes)) {
    layout = seedPlotLayout(plotCodes, ownColumns, ownRows);
    store.write(layout);
  } else {
    // Even a layout that fits has its counts written back, so the store holds the counts chosen by
    // countOrOwn.
    store.writeCounts(layout.columns, layout.rows);
  }
  treatmentTotalCount = layout.columns;
  repetetionTotalCount = layout.rows;
  treatementCacheArray = std::move(layout.treatmentNumbers);
  *plotNoCacheArray = std::move(layout.plotNumbers);
}

bool TreatmentTableVC::saveLayoutLists() {
  // Writes only the two lists and reports whether that worked; callers undo the change on false.
  return PlotLayoutStore(assessmentKeyTitle(*assessment)).writeLists(shownLayout());
}

// A copy of the shown state, used as the before image for undo.
PlotLayout TreatmentTableVC::shownLayout() const {
  return {treatmentTotalCount, repetetionTotalCount, treatementCacheArray, *plotNoCacheArray};
}

void TreatmentTableVC::undoLayoutChange(const PlotLayout& before) {
  PlotLayoutStore store(assessmentKeyTitle(*assessment));
  PlotLayout shown = before;
  // If writing the old layout fails too, each part is shown as the store now holds it, and the old
  // value is used only for a part the store cannot give.
  if (!store.write(before)) {
    shown.columns = static_cast<int>(store.columns().value_or(before.columns));
    shown.rows = static_cast<int>(store.rows().value_or(before.rows));
    shown.treatmentNumbers = store.treatmentNumbers().value_or(before.treatmentNumbers);
    shown.plotNumbers = store.plotNumbers().value_or(before.plotNumbers);
  }
  treatmentTotalCount = shown.columns;
  repetetionTotalCount = shown.rows;
  treatementCacheArray = std::move(shown.treatmentNumbers);
  *plotNoCacheArray = std::move(shown.plotNumbers);
  // The notice is shown in both cases, because the attempted change was not kept.
  showNotice(*this, kLayoutNotSavedKey);
}

// ----- Grid -----

void TreatmentTableVC::buildPlotGrid(int columns, int rows) {
  GridPlan grid;
  grid.columns = std::max(columns, 0);
  grid.rows = std::max(rows, 0);
  grid.cellSize = isPhoneIdiom() ? kPhoneCellSize : kTabletCellSize;
  // The step is smaller than the cell, so neighbouring cells overlap by kCellOverlap and share
  // their borders.
  grid.step = grid.cellSize - kCellOverlap;
  grid.titleFont = Font::namedOrSystem(kCellFont, isPhoneIdiom() ? 35 : 40);
  grid.labelFont = Font::namedOrSystem(kCellFont, kLabelFontSize);
  // Only the few edited plots are collected: most cells look up a nearly empty set.
  for (const auto& plot : sortedTreatments) {
    if (plot->hadEdited().value_or(false)) grid.editedCodes.insert(plot->treatmentNumber().value_or(""));
  }
  // Once the grid shows any edited plot, the settings button warns before it offers layout
  // changes.
  if (gridShowsAnyOf(grid.editedCodes, columns, rows)) showSettingWarningAlert = true;
  // One flag per screen position, row × columns + column, tells whether that cell is currently
  // made.
  cellMade_.assign(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows), false);
  grid_ = std::move(grid);

  // With a hypothetical step of 97, four columns give a content width of 4 × 97 + 30 = 418.
  const platform::ui::Size contentSize{columns * grid_->step + 30, rows * grid_->step + 30};
  myScrollContentView->setFrame(Rect({0, 0}, contentSize));
  auto scroller = uiTreatmentScrollView.lock();
  // Without a scroll view, cellsInView returns the whole grid, so every cell is made at once.
  if (!scroller) {
    makeCellsInView();
    return;
  }
  scroller->setContentSize(contentSize);
  scroller->setMinimumZoomScale(kMinimumZoom);
  scroller->setMaximumZoomScale(kMaximumZoom);
  scroller->setZoomScale(kMaximumZoom);
  // The content view must be in the scroll view before makeCellsInView runs, since that call does
  // nothing while the view is detached.
  scroller->addSubview(myScrollContentView);
  makeCellsInView();
  scroller->setNeedsLayout();
}

TreatmentTableVC::CellRange TreatmentTableVC::cellsInView() const {
  // With zero rows or columns the last index is −1, so the loops in makeCellsInView do nothing.
  const CellRange whole{0, grid_->rows - 1, 0, grid_->columns - 1};
  auto scroller = uiTreatmentScrollView.lock();
  if (!scroller) return whole;
  const Rect shown = scroller->viewport();
  // Before layout the viewport can be empty; the whole grid is then made.
  if (shown.width() <= 0 || shown.height() <= 0) return whole;
  // The part of the content view on screen.
  const double scale = myScrollContentView->scale();
  const Rect frame = myScrollContentView->frame();
  // The viewport is turned into unscaled content coordinates so it can be compared with cell
  // positions.
  const double left = (shown.x() - frame.x()) / scale;
  const double top = (shown.y() - frame.y()) / scale;
  // Row r covers r × step up to r × step + cellSize. With a cell size of 100, a step of 97 and a
  // top of 250: floor(150 / 97) + 1 = 2. Row 2 (194–294) is visible, while row 1 ends at 197.
  auto first = [&](double from) {
    return static_cast<int>(std::floor((from - grid_->cellSize) / grid_->step)) + 1;
  };
  // The last row is the last one that starts before the bottom edge. For example, 500 / 97 gives
  // row 5, which starts at 485.
  auto last = [&](double to) { return static_cast<int>(std::floor(to / grid_->step)); };
  return {std::max(first(top), 0), std::min(last(top + shown.height() / scale), grid_->rows - 1),
          std::max(first(left), 0), std::min(last(left + shown.width() / scale), grid_->columns - 1)};
}

void TreatmentTableVC::makeCellsInView() {
  if (!grid_) return;
  // While the grid is being put back into its scroll view, the view is not known yet.
  if (auto scroller = uiTreatmentScrollView.lock();
      scroller && myScrollContentView->superview() != scroller.get())
    return;
  const CellRange range = cellsInView();
  // Cells that left the view are dropped first, which clears their flags so they are made again
  // when they come back into view.
  dropCellsOutside(range);
  // The bottom-right cell first and the top-left one last, as the whole grid is laid down.
  for (int row = range.lastRow; row >= range.firstRow; --row) {
    for (int column = range.lastColumn; column >= range.firstColumn; --column) {
      // Flags are indexed by screen position, not by tag, because tags count columns from the
      // right.
      const auto made = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid_->columns) +
                        static_cast<std::size_t>(column);
      if (cellMade_[made]) continue;
      cellMade_[made] = true;
      makeCell(row, column);
    }
  }
}

// A dropped cell's entry in the look-up of cells by code lapses with it.
void TreatmentTableVC::dropCellsOutside(const CellRange& range) {
  const int columns = grid_->columns;
  std::vector<std::shared_ptr<platform::ui::View>> leaving;
  for (const auto& view : myScrollContentView->subviews()) {
    // Tags are read as row × columns plus the column counted from the right. For example, with 4
    // columns, tag 5 is row 1, screen column 2.
    const int row = view->tag() / columns;
    const int column = columns - 1 - view->tag() % columns;
    if (row < range.firstRow || row > range.lastRow || column < range.firstColumn ||
        column > range.lastColumn) {
      cellMade_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                static_cast<std::size_t>(column)] = false;
      leaving.push_back(view);
    }
  }
  // Cells are collected first and removed after the walk, so the list being walked does not change
  // during it.
  for (const auto& view : leaving) view->removeFromSuperview();
}

void TreatmentTableVC::makeCell(int row, int column) {
  const GridPlan& grid = *grid_;
  const int index = plotCellIndex(row, column, grid.columns);
  // A cell beyond the end of either list shows kEmptyCellCode and gets an empty label.
  const bool inLists = index >= 0 && static_cast<std::size_t>(index) < treatementCacheArray.size() &&
                       static_cast<std::size_t>(index) < plotNoCacheArray->size();
  const std::string code = inLists ? treatementCacheArray[index] : kEmptyCellCode;
  auto cell = platform::ui::make<Button>(
      Rect(column * grid.step, row * grid.step, grid.cellSize, grid.cellSize), Button::Type::custom);
  // The tag is the list index. selectTreatment, the move picks, the drawing order and
  // dropCellsOutside all read it back.
  cell->setTag(index);
  cell->setTitle(code);
  cell->titleLabel().setFont(grid.titleFont);
  cell->titleLabel().setTextAlignment(platform::ui::TextAlignment::right);
  cell->setContentVerticalAlignment(platform::ui::ContentVerticalAlignment::top);
  cell->layer().borderColor = Color::white();
  cell->layer().borderWidth = 3;
  std::weak_ptr<TreatmentTableVC> weakSelf = sharedAs<TreatmentTableVC>();
  cell->addTarget(shared_from_this(), kCellAction, platform::ui::ControlEvent::touchUpInside,
                  [weakSelf](Object* sender) {
                    if (auto self = weakSelf.lock()) self->selectTreatment(sender);
                  });
  insertCellInDrawingOrder(cell, row, column);
  // Cells are filed by code for cellOfPlot.
  keepFirstCellOfCode(code, cell);

  auto label = platform::ui::make<Label>(Rect(0, grid.cellSize - 40, grid.cellSize - 5, 30));
  label->setBackgroundColor(Color::clear());
  label->setFont(grid.labelFont);
  label->setText(inLists ? plotLabelText((*plotNoCacheArray)[index]) : "");
  label->setTextAlignment(platform::ui::TextAlignment::right);
  label->setTag(index);

  const auto& picks = moveTreatmentSelected ? moveTreatmentSelectionArray : movePlotSelectionArray;
  const bool picking = moveTreatmentSelected || movePlotSelected;
  // Only picks of the active move mode colour a cell; the treatment move's picks win when both
  // modes are set.
  const bool picked = picking && std::find(picks.begin(), picks.end(), index) != picks.end();
  const PlotCellLook look = plotCellLook(code, grid.editedCodes.contains(code), picked);
  cell->setBackgroundColor(look.background);
  cell->setTitleColor(look.text);
  if (look.showsPlot) {
    label->setTextColor(look.text);
    cell->addSubview(label);
  } else {
    // A cell that shows no plot also loses its title, so a tap on it reads as an empty cell.
    cell->setTitle("");
  }
}

// Later cells of the walk from the bottom-right corner lie above earlier ones where their borders overlap,
// however the person scrolled before they were made.
void TreatmentTableVC::insertCellInDrawingOrder(const std::shared_ptr<Button>& cell, int row, int column) {
  const int columns = grid_->columns;
  // Turns a tag back into the cell's screen position, row × columns + column.
  auto walkPosition = [columns](int tag) {
    const int cellRow = tag / columns;
    return cellRow * columns + (columns - 1 - tag % columns);
  };
  const int position = row * columns + column;
  const auto& cells = myScrollContentView->subviews();
  // Subviews stay sorted by falling screen position, which partition_point needs. For example, the
  // new position 5 goes into [8, 7, 3] at index 2, drawing above 3 and below 8 and 7.
  const auto at = std::partition_point(cells.begin(), cells.end(), [&](const auto& earlier) {
    return walkPosition(earlier->tag()) > position;
  });
  myScrollContentView->insertSubview(cell, static_cast<std::size_t>(at - cells.begin()));
}

void TreatmentTableVC::didScroll(platform::ui::ScrollView&) {
  // Scrolling, zooming and layout all make the cells that have come into view and drop the ones
  // that left.
  makeCellsInView();
}

void TreatmentTableVC::didZoom(platform::ui::ScrollView&) {
  makeCellsInView();
}

void TreatmentTableVC::viewDidLayoutSubviews() {
  ScreenBase::viewDidLayoutSubviews();
  makeCellsInView();
}

bool TreatmentTableVC::gridShowsAnyOf(const std::unordered_set<std::string>& codes, int columns,
                                      int rows) const {
  // An empty set, or a grid with no columns or rows, shows none of the codes.
  if (codes.empty() || columns < 1 || rows < 1) return false;
  std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  // Only cells that are both on the grid and in both lists are checked.
  cells = std::min({cells, treatementCacheArray.size(), plotNoCacheArray ? plotNoCacheArray->size() : 0});
  return std::any_of(treatementCacheArray.begin(),
                     treatementCacheArray.begin() + static_cast<std::ptrdiff_t>(cells),
                     [&](const std::string& code) { return code != kEmptyCellCode && codes.contains(code); });
}

void TreatmentTableVC::keepFirstCellOfCode(const std::string& code, const std::shared_ptr<Button>& cell) {
  // When several cells share a code, the one with the lowest tag is kept. For example, tags 7 and
  // 2 keep 2. A cell that has since been destroyed is replaced by the new one.
  auto [kept, added] = cellsByCode_.try_emplace(code, cell);
  if (added) return;
  const auto earlier = kept->second.lock();
  if (!earlier || earlier->tag() > cell->tag()) kept->second = cell;
}

void TreatmentTableVC::clearPlotGrid() {
  myScrollContentView->removeAllSubviews();
  // Detaching the view stops makeCellsInView until buildPlotGrid puts it back.
  myScrollContentView->removeFromSuperview();
  cellsByCode_.clear();
  grid_.reset();
  cellMade_.clear();
}

void TreatmentTableVC::rebuildPlotGrid() {
  clearPlotGrid();
  buildPlotGrid(treatmentTotalCount, repetetionTotalCount);
}

platform::ui::View* TreatmentTableVC::viewForZooming(platform::ui::ScrollView&) {
  return myScrollContentView.get();
}

// ----- Taps and moves -----

std::shared_ptr<Treatment> TreatmentTableVC::plotWithCode(const std::string& code) const {
  // Returns the first plot with the code; a plot without a code never matches.
  auto plot = std::find_if(sortedTreatments.begin(), sortedTreatments.end(),
                           [&](const auto& candidate) { return candidate->treatmentNumber() == code; });
  return plot != sortedTreatments.end() ? *plot : nullptr;
}

void TreatmentTableVC::selectTreatment(Object* sender) {
  auto* cell = dynamic_cast<Button*>(sender);
  if (cell == nullptr || !assessmentReadable_) return;
  // A notice or question over the plot table takes the touches: a plot behind it is neither selected nor
  // opened (its date question could not be shown over the notice).
  if (presentedOverScreen() != nullptr) return;
  selectedButton = std::static_pointer_cast<Button>(cell->shared_from_this());
  const std::string code = cell->title(platform::ui::kControlStateNormal).value_or("");
  const bool emptyCell = code.empty() || code == kEmptyCellCode;
  // A cell whose code names no plot of the assessment opens nothing: the plot tapped before stays
  // selected for the heat map only.
  auto plot = emptyCell ? nullptr : plotWithCode(code);
  const auto index = static_cast<std::size_t>(cell->tag());
  // The plot's label is taken from the tapped cell's list entry on the model object; it is not
  // saved here.
  if (plot && index < plotNoCacheArray->size()) plot->setPlotNo(plotLabelText((*plotNoCacheArray)[index]));
  if (plot) selectedTreatment = plot;

  // Move modes take precedence over opening a plot. In the treatment move any cell, even an empty
  // one, can be picked; in the plot move only cells with a code can.
  if (moveTreatmentSelected) {
    moveTreatment(cell->tag());
  } else if (movePlotSelected) {
    if (!emptyCell) movePlot(*cell);
  } else if (plot && needsDateConfirmation()) {
    askDateConfirmation();
  } else if (plot) {
    performSegue(kGoTargetFillData, this);
  }
}

void TreatmentTableVC::moveTreatment(int index) {
  // Picks never exceed two. Picking the same cell twice swaps it with itself, which leaves the
  // lists unchanged.
  if (moveTreatmentSelectionArray.size() < 2) moveTreatmentSelectionArray.push_back(index);
  if (moveTreatmentSelectionArray.size() == 2) {
    const auto first = static_cast<std::size_t>(moveTreatmentSelectionArray[0]);
    const auto second = static_cast<std::size_t>(moveTreatmentSelectionArray[1]);
    const PlotLayout before = shownLayout();
    // Indexes outside either list leave both lists unchanged, but the mode still ends and the
    // lists are saved.
    if (std::max(first, second) < treatementCacheArray.size() &&
        std::max(first, second) < plotNoCacheArray->size()) {
      std::swap(treatementCacheArray[first], treatementCacheArray[second]);
      std::swap((*plotNoCacheArray)[first], (*plotNoCacheArray)[second]);
    }
    moveTreatmentSelected = false;
    moveTreatmentSelectionArray.clear();
    if (!saveLayoutLists()) undoLayoutChange(before);
  }
  // The grid is rebuilt after every pick, so the first pick shows its picked look.
  rebuildPlotGrid();
}

void TreatmentTableVC::movePlot(Button& cell) {
  if (movePlotSelectionArray.size() < 2) movePlotSelectionArray.push_back(cell.tag());
  if (movePlotSelectionArray.size() == 2) {
    const auto first = static_cast<std::size_t>(movePlotSelectionArray[0]);
    const auto second = static_cast<std::size_t>(movePlotSelectionArray[1]);
    const bool inLists = std::max(first, second) < treatementCacheArray.size() &&
                         std::max(first, second) < plotNoCacheArray->size();
    // Only plots of one replication trade their treatment labels.
    const auto replication = inLists ? replicationOf(treatementCacheArray[first]) : std::nullopt;
    // For example, 305 and 312 (both replication 3) trade labels, while 305 and 405 do not. In
    // either case the picks are cleared.
    if (replication && replication == replicationOf(treatementCacheArray[second])) {
      tradePlotLabels(first, second);
    }
    movePlotSelected = false;
    movePlotSelectionArray.clear();
  }
  rebuildPlotGrid();
}

// The layout's labels and the plots' labels in the store, which the CSV writes, change together or not at
// all: the layout is written beside the settings first, the store then takes both plots in one save, and
// only then does the layout take its place, by a rename that a full disk cannot refuse.
void TreatmentTableVC::tradePlotLabels(std::size_t first, std::size_t second) {
  const PlotLayout before = shownLayout();
  std::swap((*plotNoCacheArray)[first], (*plotNoCacheArray)[second]);
  // Only prepared here; the shown layout replaces the stored one when commit succeeds.
  auto layout = PlotLayoutStore(assessmentKeyTitle(*assessment)).prepareLists(shownLayout());
  // If preparing fails or the store refuses the labels, the swap is undone and the stored layout
  // is left as it was.
  if (!layout || !storePlotLabels(first, second)) {
    undoLayoutChange(before);
    return;
  }
  if (layout->commit()) return;
  // The settings file could not be put in place. Should the store not take the labels back either, the
  // grid keeps showing what the store holds.
  const PlotLayout traded = shownLayout();
  *plotNoCacheArray = before.plotNumbers;
  // If the store takes back the old labels, the old layout is shown again. If it cannot, the
  // traded labels stay on screen because the store still holds them.
  if (storePlotLabels(first, second)) {
    undoLayoutChange(before);
  } else {
    *plotNoCacheArray = traded.plotNumbers;
    showNotice(*this, kLayoutNotSavedKey);
  }
}

bool TreatmentTableVC::storePlotLabels(std::size_t first, std::size_t second) {
  bool fetched = true;
  for (const std::size_t at : {first, second})
    fetched = setPlotNo(treatementCacheArray[at], plotLabelText((*plotNoCacheArray)[at])) && fetched;
  if (!fetched) {
    // The rollback discards both plots' label changes, so neither is half-applied.
    appDelegate().managedObjectContext().rollback();
    return false;
  }
  return appDelegate().saveContext();
}

bool TreatmentTableVC::setPlotNo(const std::string& treatmentNumber, const std::string& plotNo) {
  auto& context = appDelegate().managedObjectContext();
  using platform::store::Predicate;
  platform::store::FetchRequest request{Treatment::kEntityName};
  // Only this assessment's plot: a duplicate has plots with the same codes.
  request.predicate = Predicate::andAll({Predicate::equals("treatmentNumber", treatmentNumber),
                                         Predicate::equalsObject("treatmentToAss", assessment)});
  try {
    // Every match is updated; with the assessment filter these are the plots of this assessment
    // only.
    for (const auto& plot : context.fetch<Treatment>(request)) plot->setPlotNo(plotNo);
  } catch (const platform::store::StoreFailure& failure) {
    platform::console::writeLine(std::string("Fetch Failed: ") + failure.what());
    return false;
  }
  return true;
}

// ----- From value entry -----

platform::ui::Button* TreatmentTableVC::cellOfPlot(const Treatment& plot) {
  // Returns null when the view is not loaded, when no cell with that code is made, or when the
  // kept cell no longer exists.
  if (!isViewLoaded()) return nullptr;
  const auto found = cellsByCode_.find(plot.treatmentNumber().value_or(""));
  if (found == cellsByCode_.end()) return nullptr;
  return found->second.lock().get();
}

void TreatmentTableVC::highlightEditedPlot(const Treatment& plot) {
  double sum = 0;
  for (const auto& sample : plot.treatmentToSample())
    sum += storedDecimal(sample->sampleValue().value_or("")).value_or(0);
  // Unreadable sample values count as 0. For example, 0.4 and 0.7 sum to 1.1, which highlights the
  // cell, while 0.5 alone leaves it unchanged.
  if (sum < 1) return;
  auto* cell = cellOfPlot(plot);
  if (cell == nullptr) return;
  selectedButton = std::static_pointer_cast<Button>(cell->shared_from_this());
  cell->setBackgroundColor(Color::yellow());
  cell->setTitleColor(Color::black());
}

void TreatmentTableVC::markPlot(const Treatment& plot) {
  auto* cell = cellOfPlot(plot);
  if (cell == nullptr) return;
  selectedButton = std::static_pointer_cast<Button>(cell->shared_from_this());
  cell->setTitleColor(Color::black());
}

// ----- Options popup: moves and added rows and columns -----

bool TreatmentTableVC::didClickTreatMentOption(int option) {
  // The popup is closed (true) even when the option is ignored.
  if (!assessmentReadable_) return true;
  switch (option) {
    // Option 0 starts a plot move, 1 a treatment move, 2 adds a column and 3 adds a row.
    case 0:
      movePlotSelected = true;
      break;
    case 1:
      moveTreatmentSelected = true;
      break;
    case 2:
      addColumn();
      break;
    case 3:
      addRow();
      break;
    default:
      break;
  }
  return true;
}

std::shared_ptr<Treatment> TreatmentTableVC::startAddition(bool column) {
  // Picks name cell indexes, which the new cells shift: a pending move would swap the wrong cells.
  movePlotSelected = false;
  moveTreatmentSelected = false;
  movePlotSelectionArray.clear();
  moveTreatmentSelectionArray.clear();

  clearPlotGrid();

  // The placeholder is inserted into the context here and is only deleted again if the layout
  // cannot be written.
  auto placeholder = appDelegate().managedObjectContext().insert<Treatment>(Treatment::kEntityName);
  placeholder->setTreatmentIndex(column ? kEmptyCellCode : "");
  placeholder->setTreatmentNumber(kEmptyCellCode);
  placeholder->setPlotNo(kEmptyCellCode);
  placeholder->setHadEdited(false);
  placeholder->setGps("");
  placeholder->setMemo("");
  placeholder->setPhotoNumber(0);
  placeholder->setTreatmentToAss(assessment);

  PlotLayoutStore store(assessmentKeyTitle(*assessment));
  // The counts are reloaded from the store, and these replace the shown counts wherever the store
  // holds one.
  if (auto columns = store.columns()) treatmentTotalCount = static_cast<int>(*columns);
  if (auto rows = store.rows()) repetetionTotalCount = static_cast<int>(*rows);
  return placeholder;
}

void TreatmentTableVC::finishAddition(const PlotLayout& before,
                                      const std::shared_ptr<Treatment>& placeholder) {
  // The grid is built with the pending counts before the totals take them, because buildPlotGrid
  // reads only its arguments.
  buildPlotGrid(treatmentTotalCount + addColumnClicked, repetetionTotalCount + addRowClicked);
  if (auto scroller = uiTreatmentScrollView.lock()) scroller->layoutIfNeeded();
  treatmentTotalCount += addColumnClicked;
  repetetionTotalCount += addRowClicked;
  addColumnClicked = 0;
  addRowClicked = 0;
  if (PlotLayoutStore(assessmentKeyTitle(*assessment)).write(shownLayout())) return;
  undoLayoutChange(before);
  // On failure the placeholder is removed from the plot list and the context, and the grid is
  // rebuilt from the restored layout.
  std::erase(sortedTreatments, placeholder);
  appDelegate().managedObjectContext().deleteObject(placeholder);
  rebuildPlotGrid();
}

void TreatmentTableVC::addColumn() {
  auto placeholder = startAddition(true);
  // The before image is taken after startAddition, so it includes the counts reloaded from the
  // store.
  const PlotLayout before = shownLayout();
  addColumnClicked += 1;
  const int columns = treatmentTotalCount + addColumnClicked;
  const int rows = repetetionTotalCount + addRowClicked;
  // Every row gets an empty cell as its first entry: its rightmost cell on the screen.
  for (int row = 0; row < rows; ++row) {
    const auto at = static_cast<std::size_t>(row) * columns;
    treatementCacheArray.insert(
        treatementCacheArray.begin() + static_cast<std::ptrdiff_t>(std::min(at, treatementCacheArray.size())),
        kEmptyCellCode);
  }
  for (int row = 0; row < rows; ++row) {
    const auto at = static_cast<std::size_t>(row) * columns;
    plotNoCacheArray->insert(
        plotNoCacheArray->begin() + static_cast<std::ptrdiff_t>(std::min(at, plotNoCacheArray->size())),
        PropertyList(kEmptyCellCode));
  }
  finishAddition(before, placeholder);
}

void TreatmentTableVC::addRow() {
  auto placeholder = startAddition(false);
  const PlotLayout before = shownLayout();
  addRowClicked += 1;
  const int columns = treatmentTotalCount + addColumnClicked;
  // A new top row of empty cells: every cell moves down one row on the screen.
  sortedTreatments.insert(sortedTreatments.begin(), static_cast<std::size_t>(std::max(columns, 0)),
                          placeholder);
  treatementCacheArray.insert(treatementCacheArray.begin(), static_cast<std::size_t>(std::max(columns, 0)),
                              kEmptyCellCode);
  plotNoCacheArray->insert(plotNoCacheArray->begin(), static_cast<std::size_t>(std::max(columns, 0)),
                           PropertyList(kEmptyCellCode));
  finishAddition(before, placeholder);
}

// ----- Controls -----

void TreatmentTableVC::clickSettingBtn(Object*) {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  // Changing the layout after values were entered can mislead: warn once per visit first.
  if (showSettingWarningAlert && showSetWarningAlertCount == 0) {
    manager.showWarningTreatmentAlert();
    showSetWarningAlertCount += 1;
  } else {
    showPlotOptions();
  }
}

bool TreatmentTableVC::didClickWarningTreatmentAlertYes(int) {
  // Answering yes to the warning goes on to the options.
  showPlotOptions();
  return true;
}

void TreatmentTableVC::showPlotOptions() {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.showTreatmentOptionAlert();
}

void TreatmentTableVC::clickBackBtn(Object*) {
  // A screen reached while creating an assessment returns home; otherwise it goes back.
  if (fromCreatingMode) {
    popToHome(*this);
  } else {
    leaveScreen(*this);
  }
}

void TreatmentTableVC::switchValueDidChange(Object* sender) {
  auto* lock = dynamic_cast<platform::ui::Switch*>(sender);
  if (lock == nullptr || !assessment) return;
  if (lock->isOn()) {
    applyLockState(true);
    saveLockState(true);
  } else {
    // Turning the switch off sets the switch, the flag and the buttons one by one instead of
    // through applyLockState, then saves.
    lock->setOn(false, true);
    assessment->setAssessmentLocked(false);
    saveLockState(false);
    setLockableButtonsEnabled(true);
  }
}

// The shown assessment itself is written: identifiers repeat after target changes, so a look-up by
// identifier could lock another assessment.
void TreatmentTableVC::saveLockState(bool locked) {
  if (!assessment) return;
  assessment->setAssessmentLocked(locked);
  // After a failed save, the switch and buttons are set again from the assessment's flag and the
  // storage notice is shown, with no lock notice.
  if (!appDelegate().saveContext()) {
    applyLockState(assessment->assessmentLocked());
    showNotice(*this, kStorageFullNotKeptKey);
    return;
  }
  std::weak_ptr<TreatmentTableVC> weakSelf = sharedAs<TreatmentTableVC>();
  // The lock notice is shown on the next main queue turn after the save.
  platform::async([weakSelf, locked] {
    if (auto self = weakSelf.lock()) self->showLockNotice(locked ? "Locked" : "Unlocked");
  });
}

void TreatmentTableVC::showLockNotice(const std::string& state) {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertTitle = platform::ui::localizedText("TreatmentLockTitle");
  // The unlocked notice and the email notice use different alerts; any value other than "Unlocked"
  // counts as locked.
  if (state == "Unlocked") {
    manager.alertContent = platform::ui::localizedText("AssUnlocked");
    manager.showEmailUnlockAlert();
  } else {
    manager.alertContent = platform::ui::localizedText("ComposeEmail");
    manager.showEmailAlert();
  }
}

bool TreatmentTableVC::didClickAssessmentLock() {
  if (!assessment) return true;
  auto composer = makeAssessmentMailComposer({assessment}, sharedAs<AssessmentMailComposeDelegate>());
  // The error alert is kept only when sendAssessmentMail returns one.
  if (auto alert = sendAssessmentMail(*this, composer, plotTableNoMailAlertTexts()))
    sendMailErrorAlert = alert;
  return true;
}

// ----- Date confirmation -----

bool TreatmentTableVC::needsDateConfirmation() const {
  // A locked assessment never asks. An assessment dated on another day asks; the comparison is by
  // day text, so the time of day is ignored.
  if (!assessment || assessment->assessmentLocked()) return false;
  const auto date = assessment->date();
  // An undated assessment is dated by the confirmation.
  if (!date) return true;
  const platform::DateFormatter day("MMM dd,yyyy");
  return day.string(*date) != day.string(platform::Date::now());
}

void TreatmentTableVC::askDateConfirmation() {
  // An undated assessment offers today's date.
  const auto date = assessment->date().value_or(platform::Date::now());
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.showDateTreatmentAlert(platform::DateFormatter("dd/MM/yy").string(date));
}

bool TreatmentTableVC::didClickCalendarWithSelectedDate(platform::Date date) {
  saveAssessmentDate(date);
  return true;
}

void TreatmentTableVC::saveAssessmentDate(platform::Date date) {
  if (!assessment) return;
  assessment->setDate(date);
  // Value entry opens only once the date is stored; if saving fails, the notice shows and the
  // screen stays.
  if (!appDelegate().saveContext()) {
    showNotice(*this, kStorageFullNotKeptKey);
    return;
  }
  std::weak_ptr<TreatmentTableVC> weakSelf = sharedAs<TreatmentTableVC>();
  platform::async([weakSelf] {
    if (auto self = weakSelf.lock()) self->performSegue(kGoTargetFillData, self.get());
  });
}

// ----- GPS -----

void TreatmentTableVC::clickLocationBtn(Object*) {
  // A tap is no voice answer: a question asked by voice before must not swallow this one's yes.
  isLocationFromVoice = false;
  askToRecordGPS();
}

void TreatmentTableVC::askToRecordGPS() {
  // Every request is logged, from a tap or by voice.
  AnalyticsHelper::logEvent("GPS", "Record_GPS_Coords", 0);
  offerGPSRecording();
}

TreatmentTableVC::GPSOffer TreatmentTableVC::gpsOfferFor(platform::location::AuthorizationStatus status) {
  using platform::location::AuthorizationStatus;
  // Restricted or denied gives a refusal, either kind of authorization gives the screen's own
  // question, and anything else gives the system's question.
  switch (status) {
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied:
      return GPSOffer::refusal;
    case AuthorizationStatus::authorizedAlways:
    case AuthorizationStatus::authorizedWhenInUse:
      return GPSOffer::question;
    case AuthorizationStatus::notDetermined:
      break;
  }
  return GPSOffer::systemQuestion;
}

void TreatmentTableVC::offerGPSRecording() {
  const GPSOffer offer = gpsOfferFor(platform::location::LocationManager::authorizationStatus());
  switch (offer) {
    case GPSOffer::refusal: {
      // No question follows: a spoken "location" must not stay waiting for an answer that never comes.
      isLoctionClicked = false;
      isLocationFromVoice = false;
      auto alert = platform::ui::AlertController::make(platform::ui::localizedText("gpsAlert"),
                                                       platform::ui::localizedText("gpsMessage"));
      alert->addAction(
          std::make_shared<platform::ui::AlertAction>("OK", platform::ui::AlertAction::Style::defaultStyle));
      present(alert, true);
      // The alert is remembered so that didChangeAuthorization can replace it if permission
      // changes while it is shown.
      gpsAlert_ = alert;
      break;
    }
    case GPSOffer::question: {
      // Without an assessment nothing is shown and the offer kind is not recorded.
      if (!assessment) return;
      CustomAlertManager manager;
      manager.delegator = sharedAs<ViewController>();
      manager.alertTitle = platform::ui::localizedText("DoYouWantToRecordGPSCodeForThisAssessment");
      manager.alertContent = assessmentDisplayName(*assessment);
      manager.showYesNoAlert();
      if (auto* question = presentedOverScreen())
        gpsAlert_ = std::static_pointer_cast<ViewController>(question->shared_from_this());
      break;
    }
    case GPSOffer::systemQuestion:
      // The system's own question follows, so a later voice yes has no question of this screen to
      // answer.
      isLoctionClicked = false;
      isLocationFromVoice = false;
      locationManager.requestWhenInUseAuthorization();
      break;
  }
  gpsAlertOffer_ = offer;
}

void TreatmentTableVC::didChangeAuthorization(platform::location::LocationManager&,
                                              platform::location::AuthorizationStatus status) {
  auto alert = gpsAlert_.lock();
  // The alert is replaced only if it is still the one on screen and the new permission calls for a
  // different offer.
  if (!alert || alert.get() != presentedOverScreen() || gpsOfferFor(status) == gpsAlertOffer_) return;
  gpsAlert_.reset();
  std::weak_ptr<TreatmentTableVC> weakSelf = sharedAs<TreatmentTableVC>();
  // The old alert is dismissed first, and the fitting offer is made once it has gone.
  alert->dismiss(false, [weakSelf] {
    if (auto self = weakSelf.lock()) self->offerGPSRecording();
  });
}

bool TreatmentTableVC::didClickYes() {
  recordGPS();
  return true;
}

void TreatmentTableVC::recordGPS() {
  // A voice request whose flag was cleared, for example by a spoken "no", records nothing.
  if (!isLoctionClicked && isLocationFromVoice) return;
  const auto position = locationManager.location();
  if (!position || !assessment) return;
  // Stored as latitude, " , ", then longitude, each in its shortest text form.
  assessment->setGpsCode(platform::shortestDoubleText(position->coordinate.latitude) + " , " +
                         platform::shortestDoubleText(position->coordinate.longitude));
  // Stored at once: the position is announced as recorded, so it must survive a crash.
  if (!appDelegate().saveContext()) {
    isLoctionClicked = false;
    showNotice(*this, kStorageFullNotKeptKey);
    return;
  }
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertTitle = assessmentDisplayName(*assessment);
  manager.alertContent = "";
  manager.showGPSConfirmAlert();
  if (auto location = uiLocationBtn.lock()) location->setBackgroundImage("location_check2");
  // The flag is cleared after both success and failure, so the next spoken "location" can ask
  // again.
  isLoctionClicked = false;
}

// ----- Voice -----

bool TreatmentTableVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  // Only "back" and "clear" return true; every other word, heard or not, returns false.
  if (heard->is("back")) {
    clickBackBtn(nullptr);
    return true;
  }
  if (heard->is("location")) {
    // The location button is off while the assessment is locked; a spoken command must not reach around it.
    if (assessment && assessment->assessmentLocked()) return false;
    // While a location request is pending, a repeated "location" asks nothing new.
    if (!isLoctionClicked) {
      isLoctionClicked = true;
      isLocationFromVoice = true;
      askToRecordGPS();
    }
    return false;
  }
  if (heard->is("yes")) {
    answerQuestionOnScreen(SpokenAnswer::yes);
    return false;
  }
  if (heard->is("no")) {
    isLoctionClicked = false;
    isLocationFromVoice = false;
    answerQuestionOnScreen(SpokenAnswer::no);
    return false;
  }
  if (switchVoiceGate(*heard)) return false;
  if (heard->is("heatMap", "map", "hitmap")) {
    performSegue(kGoDataQuality, this);
    return false;
  }
  if (heard->is("clear")) return true;
  // A spoken number is matched as a plot code. For example, 305 opens the plot coded "305", and an
  // unknown number does nothing.
  if (auto code = spokenNumber(heard->keys(), text)) {
    auto plot = plotWithCode(std::to_string(*code));
    if (plot) {
      selectedTreatment = plot;
      performSegue(kGoTargetFillData, this);
    }
  }
  return false;
}

// ----- Segues -----

void TreatmentTableVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  // Value entry gets the plot, the label list, the targets, the delegates and the counts; the heat
  // map gets only the plot and the assessment.
  if (auto* valueEntry = segue.destinationAs<TargetFillDataVC>()) {
    valueEntry->selectedTreatment = selectedTreatment;
    valueEntry->plotNoArray = plotNoCacheArray;
    if (assessment) {
      valueEntry->targetNames = targetsInIndexOrder(*assessment);
      valueEntry->targetDataHaveUpdateDelegate = sharedAs<TargetDataHaveUpdateDelegate>();
      valueEntry->delegate = sharedAs<UpdateSequenceDelegate>();
      valueEntry->targetCount = storedCount(assessment->numberOfTarget());
      valueEntry->subSampleCount = storedCount(assessment->numberOfSubSample());
    }
    valueEntry->selectedAssessment = assessment;
  } else if (auto* heatMap = segue.destinationAs<DataQualityCheckVC>()) {
    heatMap->selectedTreatment = selectedTreatment;
    heatMap->assessment = assessment;
  }
}

}  // namespace ftq
