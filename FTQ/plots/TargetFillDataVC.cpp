/*
 * Drives value entry for one plot of an assessment: a grid of value buttons with one row per
 * target and one column per subsample, filled from the plot's samples and edited through the
 * keypad. Memo, lock, camera, voice and plot-step controls sit around the grid. viewDidLoad reads
 * the layout list, samples and lookup list, and viewDidAppear builds the grid once. Every keypad
 * edit goes through saveSampleValue, which saves the store and tells the plot table. A plot step
 * follows treatmentValueArray, stores the memo first and then rebuilds the grid.
 */
#include "FTQ/plots/TargetFillDataVC.h"

#include <algorithm>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/app/StoredNumbers.h"
#include "FTQ/app/StoredOrder.h"
#include "FTQ/app/TextConventions.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/library/LoadAssessmentVC.h"
#include "FTQ/plots/DataQualityCheckVC.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/ValueEntryRules.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"

namespace ftq {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Object;
using platform::ui::Rect;

namespace {

// The analytics category of every event this screen logs.
constexpr const char* kCategory = "Assesment";
// Selector texts used both in registerClass and in every addTarget call, so the two always name
// the same action.
constexpr const char* kValueCellAction = "targetValueButtonSelectedWithSender:";
constexpr const char* kInfoAction = "infoButtonSelectedWithSender:";
// The name header shows at most this many target rows; targetRowHeight divides the header's height
// by it.
constexpr double kHeaderRowsShown = 4;
constexpr const char* kCameraSegue = "CameraViewController";

// Tablet screens get larger fonts in the grid and the name header.
bool isPad() {
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
}

std::vector<int> subsampleCounts(const std::vector<AssetItemsCustom>& definitions) {
  std::vector<int> counts;
  counts.reserve(definitions.size());
  for (const auto& definition : definitions) counts.push_back(subsampleCount(definition));
  return counts;
}

// The subsample counts of the `targetCount` targets the grid shows; nothing when fewer definitions than
// targets are stored (the target boundaries cannot be placed then). Definitions beyond them are not shown.
std::optional<std::vector<int>> subsampleCountsOfTargets(const std::vector<AssetItemsCustom>& definitions,
                                                         std::optional<int> targetCount) {
  // For example, three definitions with targetCount 2 give the first two counts, while two
  // definitions with targetCount 3, or targetCount 0, give nothing.
  if (!targetCount || *targetCount < 1 || definitions.size() < static_cast<std::size_t>(*targetCount))
    return std::nullopt;
  auto counts = subsampleCounts(definitions);
  counts.resize(static_cast<std::size_t>(*targetCount));
  return counts;
}

// Gives a view a white border of the given width and, optionally, rounded corners; used for cells,
// the name header, keys and boxes.
void frame(platform::ui::View& view, double width, double cornerRadius = 0) {
  view.layer().borderWidth = width;
  view.layer().borderColor = Color::white();
  view.layer().cornerRadius = cornerRadius;
}

}  // namespace

void TargetFillDataVC::registerClass() {
  using Screen = TargetFillDataVC;
  // Registers the screen under its class name with ScreenBase as its parent, binding each outlet
  // name to a member and each action selector to a method. A renamed selector must match here and
  // in the addTarget calls.
  platform::ui::registerClass<Screen>("TargetFillDataVC", "ScreenBase")
      .outlet("uiSubSampleCollectionViewHeader", &Screen::uiSubSampleCollectionViewHeader)
      .outlet("uiTargetNameCollectionViewHeader", &Screen::uiTargetNameCollectionViewHeader)
      .outlet("uiToolImg", &Screen::uiToolImg)
      .outlet("uiLockBtn", &Screen::uiLockBtn)
      .outlet("uiTreatmentNumLabel", &Screen::uiTreatmentNumLabel)
      .outlet("uiTreatmentBackview", &Screen::uiTreatmentBackview)
      .outlet("uiCameraBtn", &Screen::uiCameraBtn)
      .outlet("uiLocationBtn", &Screen::uiLocationBtn)
      .outlet("uiAssTableBtn", &Screen::uiAssTableBtn)
      .outlet("uiMemoTextView", &Screen::uiMemoTextView)
      .outlet("uiPrevBtn", &Screen::uiPrevBtn)
      .outlet("uiNextBtn", &Screen::uiNextBtn)
      .outlet("scrollViewObject", &Screen::scrollViewObject)
      .outletCollection("uiNumBtns", &Screen::uiNumBtns)
      .action("clickNum:", &Screen::clickNum)
      .action("clickDecimalPoint:", &Screen::clickDecimalPoint)
      .action("clickDelete:", &Screen::clickDelete)
      .action("goNextSample:", &Screen::goNextSample)
      .action("goPreviousSample:", &Screen::goPreviousSample)
      .action("firstUIStep2", &Screen::firstUIStep2)
      .action("uiSelectedBtn", &Screen::uiSelectedBtn)
      .action("nextTreatment:", &Screen::nextTreatment)
      .action("previousTreatment:", &Screen::previousTreatment)
      .action("recordLocation:", &Screen::recordLocation)
      .action("lockStateAction:", &Screen::lockStateAction)
      .action("clickBackBtn:", &Screen::clickBackBtn)
      .action("openCamera:", &Screen::openCamera)
      .action(kValueCellAction, &Screen::selectValueCell)
      .action(kInfoAction, &Screen::infoButtonSelected);
}

// ----- Life cycle -----

void TargetFillDataVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  if (selectedAssessment) {
    // The treatment list of the stored layout, or an empty list when nothing is stored or no
    // assessment is set.
    treatmentValueArray = PlotLayoutStore(plotLayoutKeyTitle(*selectedAssessment))
                              .treatmentNumbers()
                              .value_or(std::vector<std::string>{});
  }
  // A copy in layout cell order, kept for finding a plot's label in plotNoArray.
  // treatmentValueArray itself is reordered into the walk by applyPlotWalkingOrder at the end of
  // viewDidLoad.
  layoutTreatmentList_ = treatmentValueArray;
  // The widest subsample count sets the number of column headers and the content width of the
  // grid.
  maxSubSampleValue = largestSubsampleCount(fetchTargetDefinitions());
  // The screen follows the grid's scrolling so that didScroll can move the headers.
  if (auto scroller = scrollViewObject.lock()) scroller->setScrollDelegate(this);
  showProgress(platform::ui::localizedText("loading") + "..");
  // One source serves both headers. It holds the screen weakly, so once the screen is gone it
  // reports no items.
  headerSource_ = std::make_unique<HeaderSource>(sharedAs<TargetFillDataVC>());
  using Flow = platform::ui::FlowLayout;
  for (const auto* outlet : {&uiSubSampleCollectionViewHeader, &uiTargetNameCollectionViewHeader}) {
    auto header = outlet->lock();
    if (!header) continue;
    auto flow = std::make_shared<Flow>();
    flow->minimumLineSpacing = 0;
    flow->minimumInteritemSpacing = 0;
    // Subsample numbers run across above the columns, and target names run down beside the rows.
    flow->scrollDirection = outlet == &uiSubSampleCollectionViewHeader ? Flow::ScrollDirection::horizontal
                                                                       : Flow::ScrollDirection::vertical;
    header->setCollectionViewLayout(flow);
    header->setDataSource(headerSource_.get());
    header->setDelegate(headerSource_.get());
    header->setUserInteractionEnabled(true);
  }
  if (auto memo = uiMemoTextView.lock()) memo->setDelegate(this);
  setUpPlotControls();
  loadPlotSamples();
  loadNavigationTreatment();
  // The memo starts with the shown plot's memo, empty when the plot has none.
  if (auto memo = uiMemoTextView.lock(); memo && selectedTreatment)
    memo->setText(selectedTreatment->memo().value_or(""));
  // The observer captures the screen weakly, so the notification centre does not keep it alive.
  std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
  keyboardObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kKeyboardWillHideNotification, [weakSelf](const platform::Notification&) {
        if (auto self = weakSelf.lock()) self->keyboardWillHide();
      });
  // A locked assessment opens with the headers, the camera, location and step buttons, and the
  // memo all inert.
  setPlotControlsEnabled(!(selectedAssessment && selectedAssessment->assessmentLocked()));
  // Reorders the treatmentValueArray read above into the walking order, using the stored column
  // and row counts, with 0 for a missing count.
  applyPlotWalkingOrder();
}

void TargetFillDataVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  // Voice commands accepted on this screen are carried out afterwards by handleVoiceCommand.
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
}

void TargetFillDataVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  // The grid is built only at the first appearance; returning from a pushed screen keeps the
  // existing grid and selection.
  if (loadOnce) return;
  loadOnce = true;
  // Hides the loading overlay shown in viewDidLoad.
  platform::ui::ProgressOverlay::hide(view(), true);
  buildValueGrid();
  warnOfUnreadableTargets();
}

void TargetFillDataVC::setPlotControlsEnabled(bool enabled) {
  for (const auto* outlet : {&uiSubSampleCollectionViewHeader, &uiTargetNameCollectionViewHeader}) {
    if (auto header = outlet->lock()) header->setUserInteractionEnabled(enabled);
  }
  // The keypad keys are not in this list; valueKeysBlocked checks the lock for them on every
  // press.
  for (const auto* outlet : {&uiCameraBtn, &uiLocationBtn, &uiNextBtn, &uiPrevBtn}) {
    if (auto button = outlet->lock()) button->setUserInteractionEnabled(enabled);
  }
  if (auto memo = uiMemoTextView.lock()) memo->setUserInteractionEnabled(enabled);
}

// ----- Target definitions and the value grid -----

std::vector<AssetItemsCustom> TargetFillDataVC::fetchTargetDefinitions() const {
  // The shown assessment's own archive: a search by identifier could find another assessment's targets.
  if (!selectedAssessment) return {};
  auto definitions = targetDefinitionsOf(*selectedAssessment);
  if (!definitions) {
    // A read failure is logged and treated as having no targets, so the grid gets no columns.
    platform::console::writeLine("error=" + definitions.error().description());
    return {};
  }
  return std::move(*definitions);
}

// Without readable definitions the grid has no columns: the person is told why.
void TargetFillDataVC::warnOfUnreadableTargets() {
  // Nothing is shown when there is no assessment or when the definitions read.
  if (!selectedAssessment || targetDefinitionsOf(*selectedAssessment)) return;
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = platform::ui::localizedText("targetDefinitionsUnreadable");
  manager.alertTitle = "";
  manager.showWarningAlert();
}

void TargetFillDataVC::loadPlotSamples() {
  if (!selectedTreatment) return;
  // Sample i fills the value cell whose tag is i.
  samples = samplesInIndexOrder(*selectedTreatment);
}

void TargetFillDataVC::buildValueGrid() {
  auto scroller = scrollViewObject.lock();
  if (!scroller) return;
  // Columns come from the largest subsample count and rows from the stored target count. The two
  // can disagree with the definition list, so each cell also checks its own target's count below.
  const bool comma = decimalCommaShown();
  const auto definitions = fetchTargetDefinitions();
  const auto counts = subsampleCounts(definitions);
  const int columns = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  const int rows = targetCount.value_or(0);
  // A rebuild replaces the whole background view, so the old cells and their selection go with it.
  if (backgroundView) backgroundView->removeFromSuperview();
  backgroundView = platform::ui::make<platform::ui::View>();
  scroller->addSubview(backgroundView);
  const double rowHeight = targetRowHeight();
  const Font font = Font::boldSystem(isPad() ? 20 : 18);
  // target is the strong receiver the action is bound to; the tap closure holds the screen only
  // weakly.
  const std::shared_ptr<Object> target = shared_from_this();
  std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
  auto tapped = [weakSelf](Object* sender) {
    if (auto self = weakSelf.lock()) self->selectValueCell(sender);
  };
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      // Tags count down each column first. With 3 targets, the cell in column 1, row 2 has tag 5
      // and shows sample 5.
      const int tag = column * rows + row;
      auto cell = platform::ui::make<Button>(
          Rect(kCellWidth * column, rowHeight * row, kCellWidth, rowHeight), Button::Type::custom);
      cell->setTag(tag);
      cell->setBackgroundColor(Color::black());
      cell->setTitleColor(Color::white());
      cell->titleLabel().setTextAlignment(platform::ui::TextAlignment::center);
      frame(*cell, 2);
      cell->titleLabel().setFont(font);
      cell->addTarget(target, kValueCellAction, platform::ui::ControlEvent::touchUpInside, tapped);
      // A row beyond the stored definitions gets a count of 0, so every cell in that row is
      // hidden.
      const int subsamples = static_cast<std::size_t>(row) < counts.size() ? counts[row] : 0;
      // Cells past a target's subsample count stay in the grid but hidden. A target with 2
      // subsamples hides its cells from column index 2 on.
      if (subsamples < column + 1) {
        cell->setBackgroundColor(Color::green());
        cell->setHidden(true);
      }
      // A plot with fewer samples than cells leaves the extra cells empty.
      if (static_cast<std::size_t>(tag) < samples.size()) {
        // A sample without a value leaves its cell blank.
        if (auto value = samples[static_cast<std::size_t>(tag)]->sampleValue())
          cell->setTitle(shownValueText(*value, comma));
      }
      backgroundView->addSubview(cell);
    }
  }
  // The content width uses maxSubSampleValue from viewDidLoad, and the height uses the number of
  // definitions.
  const platform::ui::Size size{maxSubSampleValue * kCellWidth,
                                rowHeight * static_cast<double>(definitions.size())};
  backgroundView->setBackgroundColor(Color::black());
  backgroundView->setFrame(Rect({0, 0}, size));
  scroller->setContentSize(size);
  fitTargetNameHeaderToRows(rows);
  buildHeaders();
  // Every build ends with the first cell (tag 0) selected and scrolled into view.
  selectSample(0);
}

double TargetFillDataVC::targetRowHeight() {
  // Computed once, from the name header's height divided by the four rows shown, or from 160
  // points when the header is gone (160 / 4 = 40). The result is cached, so later header resizes
  // do not change it.
  if (targetRowHeight_ <= 0) {
    auto nameHeader = uiTargetNameCollectionViewHeader.lock();
    targetRowHeight_ = (nameHeader ? nameHeader->frame().height() : 160) / kHeaderRowsShown;
  }
  return targetRowHeight_;
}

void TargetFillDataVC::fitTargetNameHeaderToRows(int rows) {
  auto nameHeader = uiTargetNameCollectionViewHeader.lock();
  if (!nameHeader) return;
  // The header shows one to four rows: a single target gets one row height, and ten targets still
  // get four.
  const double shownRows = std::clamp(static_cast<double>(rows), 1.0, kHeaderRowsShown);
  Rect frame = nameHeader->frame();
  frame.size.height = targetRowHeight() * shownRows;
  nameHeader->setFrame(frame);
}

void TargetFillDataVC::buildHeaders() {
  for (const auto* outlet : {&uiSubSampleCollectionViewHeader, &uiTargetNameCollectionViewHeader}) {
    if (auto header = outlet->lock()) header->reloadData();
  }
}

// Each header is recognised by identity against the screen's outlets. The subsample header has
// maxSubSampleValue items, the name header has one item per target name, and any other view has
// none.
int TargetFillDataVC::HeaderSource::numberOfItems(platform::ui::CollectionView& collection, int) {
  auto screen = screen_.lock();
  if (!screen) return 0;
  if (&collection == screen->uiSubSampleCollectionViewHeader.lock().get()) return screen->maxSubSampleValue;
  if (&collection == screen->uiTargetNameCollectionViewHeader.lock().get())
    return static_cast<int>(screen->targetNames.size());
  return 0;
}

std::optional<platform::ui::Size> TargetFillDataVC::HeaderSource::sizeForItem(
    platform::ui::CollectionView& collection, platform::ui::IndexPath) {
  auto screen = screen_.lock();
  if (!screen) return platform::ui::Size{0, 0};
  const auto size = collection.frame().size;
  // A column header is as wide as a value cell, and a name row is as high as a value row, so both
  // headers line up with the grid.
  if (&collection == screen->uiSubSampleCollectionViewHeader.lock().get())
    return platform::ui::Size{kCellWidth, size.height};
  if (&collection == screen->uiTargetNameCollectionViewHeader.lock().get())
    return platform::ui::Size{size.width, screen->targetRowHeight()};
  return platform::ui::Size{0, 0};
}

std::shared_ptr<platform::ui::CollectionViewCell> TargetFillDataVC::HeaderSource::cellForItem(
    platform::ui::CollectionView& collection, platform::ui::IndexPath path) {
  auto screen = screen_.lock();
  if (screen && &collection == screen->uiSubSampleCollectionViewHeader.lock().get()) {
    auto cell = collection.dequeueReusableCell(SubSampleCollectionViewHeaderCell::kReuseIdentifier, path);
    cell->setBackgroundColor(Color::clear());
    auto* header = dynamic_cast<SubSampleCollectionViewHeaderCell*>(cell.get());
    // Columns are numbered from 1 for display.
    if (auto label = header ? header->uiSubSampleIndexLabel.lock() : nullptr)
      label->setText(std::to_string(path.row + 1));
    return cell;
  }
  if (screen && &collection == screen->uiTargetNameCollectionViewHeader.lock().get()) {
    auto cell = collection.dequeueReusableCell(TargetNameCollectionViewHeaderCell::kReuseIdentifier, path);
    cell->setBackgroundColor(Color::clear());
    auto* row = dynamic_cast<TargetNameCollectionViewHeaderCell*>(cell.get());
    if (row != nullptr) screen->fillTargetNameCell(*row, path.row);
    return cell;
  }
  // A collection view that is neither header gets a bare value cell.
  return std::make_shared<TargetValueCollectionViewCells>();
}

void TargetFillDataVC::fillTargetNameCell(TargetNameCollectionViewHeaderCell& cell, int target) {
  const auto definitions = fetchTargetDefinitions();
  if (auto label = cell.uiLabelTargetName.lock()) {
    std::string text;
    if (target >= 0 && static_cast<std::size_t>(target) < definitions.size()) {
      const auto& definition = definitions[static_cast<std::size_t>(target)];
      // Only the first word of each part is shown, and the target name appears only when the
      // definition has an assessment group. For example, group "A B", category "C" and target "T"
      // give "A C" above "T".
      const std::string group = firstWord(definition.assessmentGroup.value_or(""));
      const std::string category = firstWord(definition.category.value_or(""));
      const std::string name = definition.assessmentGroup ? firstWord(definition.target.value_or("")) : "";
      text = group + " " + category + "\n" + name;
    }
    label->setText(text);
    label->setFont(Font::boldSystem(isPad() ? 20 : 14));
    label->setNumberOfLines(2);
    label->setTextAlignment(platform::ui::TextAlignment::center);
    label->setAdjustsFontSizeToFitWidth(true);
  }
  const std::shared_ptr<Object> receiver = shared_from_this();
  std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
  auto asked = [weakSelf](Object* sender) {
    if (auto self = weakSelf.lock()) self->infoButtonSelected(sender);
  };
  // The prototype's own buttons, set anew for every row they come to show: a reused cell asks for its
  // new row's target.
  for (const auto* outlet : {&cell.infoButton, &cell.overLayButton}) {
    auto button = outlet->lock();
    if (!button) continue;
    button->setTag(target);
    // Removing the binding before adding it keeps a reused cell from calling infoButtonSelected
    // more than once per tap.
    button->removeTarget(receiver.get(), kInfoAction, platform::ui::ControlEvent::touchUpInside);
    button->addTarget(receiver, kInfoAction, platform::ui::ControlEvent::touchUpInside, asked);
  }
  if (auto info = cell.infoButton.lock()) {
    info->setBackgroundImage("InfoIcon");
    info->setImage("InfoIcon");
    if (info->superview()) info->superview()->bringSubviewToFront(*info);
  }
}

// The value cells are the Button subviews of the background view; there are none before a grid is
// built.
std::vector<Button*> TargetFillDataVC::valueCells() const {
  std::vector<Button*> cells;
  if (!backgroundView) return cells;
  for (const auto& view : backgroundView->subviews()) {
    if (auto* cell = dynamic_cast<Button*>(view.get())) cells.push_back(cell);
  }
  return cells;
}

Button* TargetFillDataVC::valueCell(int index) const {
  for (auto* cell : valueCells()) {
    // Each lookup is a linear search over all cells, and the first cell with the tag is returned.
    if (cell->tag() == index) return cell;
  }
  return nullptr;
}

// Resets every cell, hidden ones included, to the unselected look.
void TargetFillDataVC::clearValueCellHighlights() {
  for (auto* cell : valueCells()) {
    cell->setBackgroundColor(Color::black());
    cell->layer().borderColor = Color::white();
  }
}

void TargetFillDataVC::didScroll(platform::ui::ScrollView& scrollView) {
  auto scroller = scrollViewObject.lock();
  // Only the grid's own scrolling is followed. The column header takes the grid's x offset and the
  // name header its y offset, and each keeps its other axis.
  if (scroller.get() != &scrollView) return;
  const auto offset = scroller->contentOffset();
  if (auto header = uiSubSampleCollectionViewHeader.lock())
    header->setContentOffset({offset.x, header->contentOffset().y});
  if (auto header = uiTargetNameCollectionViewHeader.lock())
    header->setContentOffset({header->contentOffset().x, offset.y});
}

// ----- Selection and keypad -----

void TargetFillDataVC::selectValueCell(Object* sender) {
  auto* cell = dynamic_cast<Button*>(sender);
  if (cell == nullptr) return;
  // The selection is held weakly, so a cell dropped by a rebuild leaves no dangling selection.
  selectedTargetButton = std::static_pointer_cast<Button>(cell->shared_from_this());
  // Typing restarts from the cell's shown value even under the edit lock, but the highlight is not
  // changed then.
  typing = ValueTyping(shownSampleValue(cell->tag()), decimalCommaShown());
  if (editLock) return;
  clearValueCellHighlights();
  cell->setBackgroundColor(Color::gray());
  cell->layer().borderColor = Color::yellow();
}

void TargetFillDataVC::selectSample(int index) {
  auto* cell = valueCell(index);
  if (cell == nullptr) return;
  selectValueCell(cell);
  bringIntoView(*cell);
}

// The cell comes to the top left as far as the grid reaches: a grid that fits its view stays put, so the
// other targets' rows and the first columns stay beside the cell. The column numbers stand over the grid.
void TargetFillDataVC::bringIntoView(const Button& cell) {
  auto scroller = scrollViewObject.lock();
  if (!scroller) return;
  scroller->scrollToTopLeft(cell.frame().origin);
  // The column header follows the grid's new x offset without animation.
  if (auto header = uiSubSampleCollectionViewHeader.lock())
    header->setContentOffset({scroller->contentOffset().x, header->contentOffset().y}, false);
}

bool TargetFillDataVC::valueKeysBlocked() const {
  const bool locked = selectedAssessment && selectedAssessment->assessmentLocked();
  auto cell = selectedTargetButton.lock();
  // A cell without a sample (a placeholder plot has none) would show a value that is never stored.
  const bool holdsSample =
      cell && cell->tag() >= 0 && static_cast<std::size_t>(cell->tag()) < samples.size();
  // Any one of these blocks the keypad: a locked assessment, the edit lock, no plot, or a selected
  // cell whose tag has no sample.
  return locked || editLock || !holdsSample || !selectedTreatment;
}

void TargetFillDataVC::clickNum(Object* sender) {
  auto* key = dynamic_cast<Button*>(sender);
  auto cell = selectedTargetButton.lock();
  // cell is used below only after valueKeysBlocked has confirmed that a selected cell with a
  // sample exists.
  if (key == nullptr || valueKeysBlocked()) return;
  const std::string keyTitle = key->title(platform::ui::kControlStateNormal).value_or("");
  // The fill keys are a key titled "100" and a key titled "0" that carries kFillZeroTag; any other
  // "0" key types a digit.
  const bool fillZero = keyTitle == "0" && key->tag() == kFillZeroTag;
  if (keyTitle == "100" || fillZero) {
    AnalyticsHelper::logEvent(kCategory, fillZero ? "Fill_0_Selected" : "Fill_100_Selected", 0);
    typing.fill(keyTitle);
    // When the save fails, the cell title and the selection stay as they were; otherwise the value
    // is shown and the selection moves to the next sample.
    if (!saveSampleValue(keyTitle)) return;
    cell->setTitle(keyTitle);
    goNextSample(sender);
    return;
  }
  // Any other key must have a single digit as its title; other keys are ignored.
  if (keyTitle.size() != 1 || keyTitle[0] < '0' || keyTitle[0] > '9') return;
  pressValueKey(keyTitle[0]);
}

void TargetFillDataVC::clickDecimalPoint(Object*) {
  if (!valueKeysBlocked()) pressValueKey(ValueTyping::kPoint);
}

void TargetFillDataVC::clickDelete(Object*) {
  if (!valueKeysBlocked()) pressValueKey(ValueTyping::kDelete);
}

void TargetFillDataVC::pressValueKey(char key) {
  // press gives the new text, or nothing when the key changes nothing. Each accepted key is saved
  // at once.
  auto typed = typing.press(key);
  if (!typed) return;
  if (auto cell = selectedTargetButton.lock()) cell->setTitle(*typed);
  saveSampleValue(*typed);
}

std::string TargetFillDataVC::shownSampleValue(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= samples.size()) return "";
  return shownValueText(samples[static_cast<std::size_t>(index)]->sampleValue().value_or(""), decimalCommaShown());
}

bool TargetFillDataVC::saveSampleValue(const std::string& value) {
  auto cell = selectedTargetButton.lock();
  // Fails without writing anything when no cell is selected, there is no plot, or the cell's tag
  // has no sample.
  if (!cell || !selectedTreatment || cell->tag() < 0 ||
      static_cast<std::size_t>(cell->tag()) >= samples.size())
    return false;
  // The plot is flagged as edited before the value is written, so the flag is part of the same
  // save.
  if (selectedTreatment->hadEdited() != true) selectedTreatment->setHadEdited(true);
  samples[static_cast<std::size_t>(cell->tag())]->setSampleValue(storedValueText(value));
  // A failed save puts the stored value back on the cell and into the typing and shows the
  // storage-full notice. The plot table is told only about values that were saved.
  if (!appDelegate().saveContext()) {
    showStoredSampleValue();
    showNotice(*this, kStorageFullNotKeptKey);
    return false;
  }
  if (auto table = targetDataHaveUpdateDelegate.lock()) table->markPlot(*selectedTreatment);
  return true;
}

// The typing goes on from the stored value: the refused key is undone, the keys before it stay.
void TargetFillDataVC::showStoredSampleValue() {
  auto cell = selectedTargetButton.lock();
  if (!cell) return;
  const std::string stored = shownSampleValue(cell->tag());
  cell->setTitle(stored);
  typing.fill(stored);
}

void TargetFillDataVC::goNextSample(Object*) {
  auto cell = selectedTargetButton.lock();
  if (editLock || !cell) return;
  // Without counts for every shown target the step is skipped. Otherwise nextSampleIndex picks the
  // next cell from the current tag, the counts and the number of samples, and selecting it also
  // scrolls it into view.
  const auto counts = subsampleCountsOfTargets(fetchTargetDefinitions(), targetCount);
  if (!counts) return;
  if (auto next = nextSampleIndex(cell->tag(), *counts, static_cast<int>(samples.size())))
    selectSample(*next);
}

// A registered action that steps back one sample, the same as goPreviousSample.
void TargetFillDataVC::firstUIStep2() {
  goPreviousSample(nullptr);
}

// Only refreshes the typing state; the selection and the cell title stay as they are.
void TargetFillDataVC::uiSelectedBtn() {
  typing.freshen();
}

void TargetFillDataVC::goPreviousSample(Object*) {
  auto cell = selectedTargetButton.lock();
  if (editLock || !cell) return;
  const auto counts = subsampleCountsOfTargets(fetchTargetDefinitions(), targetCount);
  if (!counts) return;
  if (auto previous = previousSampleIndex(cell->tag(), *counts, static_cast<int>(samples.size())))
    selectSample(*previous);
}

// ----- The walk -----

void TargetFillDataVC::applyPlotWalkingOrder() {
  if (!selectedAssessment) return;
  // Column and row counts of the stored layout, passed as 0 when they are missing.
  PlotLayoutStore store(assessmentKeyTitle(*selectedAssessment));
  treatmentValueArray =
      plotWalkingOrder(std::move(treatmentValueArray), static_cast<int>(store.columns().value_or(0)),
                       static_cast<int>(store.rows().value_or(0)));
}

void TargetFillDataVC::loadNavigationTreatment() {
  if (!selectedAssessment) return;
  // The lookup list built from the assessment's plots and its treatment and repetition counts,
  // each 0 when not stored.
  navigationTreatment = plotLookupList(selectedAssessment->assToTreatment(),
                                       storedCount(selectedAssessment->numberOfTreatment()).value_or(0),
                                       storedCount(selectedAssessment->numberOfRepetition()).value_or(0));
  // When the shown plot is not in the list, the index equals the list size.
  auto shown = std::find(navigationTreatment.begin(), navigationTreatment.end(), selectedTreatment);
  selectedTreatmentIndex = static_cast<int>(shown - navigationTreatment.begin());
}

// Returns nothing and changes nothing for a position out of range. Otherwise it also refreshes the
// target names and counts from selectedAssessment, which must be set.
std::shared_ptr<Treatment> TargetFillDataVC::loadTreatment(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= navigationTreatment.size()) return nullptr;
  selectedTreatment = navigationTreatment[static_cast<std::size_t>(position)];
  targetNames = targetsInIndexOrder(*selectedAssessment);
  targetCount = storedCount(selectedAssessment->numberOfTarget());
  subSampleCount = storedCount(selectedAssessment->numberOfSubSample());
  return selectedTreatment;
}

void TargetFillDataVC::nextTreatment(Object*) {
  stepToPlot(+1);
}

void TargetFillDataVC::previousTreatment(Object*) {
  stepToPlot(-1);
}

// +1 is the next plot of the walk ("up" by voice), and -1 the previous one ("down").
void TargetFillDataVC::stepToPlot(int direction) {
  if (editLock || !selectedTreatment || !selectedAssessment) return;
  const auto code = selectedTreatment->treatmentNumber().value_or("");
  // The neighbour is taken from treatmentValueArray, the walking order, and then found by its code
  // in navigationTreatment.
  auto here = std::find(treatmentValueArray.begin(), treatmentValueArray.end(), code);
  // A plot outside the walk (a placeholder opened from the heat map) has no neighbours.
  if (here == treatmentValueArray.end()) return;
  const auto position = here - treatmentValueArray.begin() + direction;
  // The first plot of the walk has no previous neighbour, and the last has no next one.
  if (position < 0 || position >= static_cast<std::ptrdiff_t>(treatmentValueArray.size())) return;
  const auto& nextCode = treatmentValueArray[static_cast<std::size_t>(position)];
  auto found = std::find_if(navigationTreatment.begin(), navigationTreatment.end(),
                            [&](const auto& plot) { return plot->treatmentNumber() == nextCode; });
  if (found == navigationTreatment.end()) return;
  auto memo = uiMemoTextView.lock();
  // The memo is stored to the current plot before switching; when that save fails, the step is
  // cancelled.
  if (memo && !storeMemo()) return;
  if (loadTreatment(static_cast<int>(found - navigationTreatment.begin()))) {
    // The old grid is removed before the new plot's samples are loaded; buildValueGrid then
    // creates a new grid and selects sample 0.
    if (backgroundView) backgroundView->removeFromSuperview();
    selectedTreatmentIndex += direction;
    // The plot table is told which plot is now shown.
    if (auto table = delegate.lock()) table->highlightEditedPlot(*selectedTreatment);
    setUpPlotControls();
    loadPlotSamples();
    if (memo) memo->setText(selectedTreatment->memo().value_or(""));
    buildValueGrid();
  }
  // The memo on screen now belongs to the new plot: the closing keyboard must not write it to the old one.
  editingMemo_ = false;
  if (memo) memo->resignFirstResponder();
}

// ----- Plot controls, memo, lock -----

void TargetFillDataVC::setUpPlotControls() {
  // Runs at load and again at every plot step, so each change it makes must be safe to repeat.
  if (auto header = uiTargetNameCollectionViewHeader.lock()) frame(*header, 3);
  if (auto box = uiTreatmentBackview.lock()) frame(*box, 3, 2);
  if (auto button = uiAssTableBtn.lock()) frame(*button, 3, 2);
  for (const auto& key : uiNumBtns) {
    frame(*key, 3, 2);
    // The decimal key shows the separator it types: a comma in comma display.
    if (key->title(platform::ui::kControlStateNormal) == ".") {
      key->setTitle(shownValueText(".", decimalCommaShown()), platform::ui::kControlStateNormal);
    }
  }
  if (auto heading = uiTreatmentNumLabel.lock(); heading && selectedTreatment) {
    // The heading is the localised "No." followed by the code, a dash and the label; plotNo takes
    // precedence and the layout label is the fallback. For example, code "103" in a cell labelled
    // 2 shows "No. 103-2".
    std::string label = selectedTreatment->plotNo().value_or("");
    if (label.empty() && plotNoArray) {
      // The label of the plot's own cell in the layout.
      const auto code = selectedTreatment->treatmentNumber().value_or("");
      auto cell = std::find(layoutTreatmentList_.begin(), layoutTreatmentList_.end(), code);
      const auto index = static_cast<std::size_t>(cell - layoutTreatmentList_.begin());
      if (cell != layoutTreatmentList_.end() && index < plotNoArray->size())
        label = plotLabelText((*plotNoArray)[index]);
    }
    heading->setText(platform::ui::localizedText("No.") + " " +
                     selectedTreatment->treatmentNumber().value_or("") + "-" + label);
  }
  // The long press is added only once, although this method runs again at every step.
  if (auto tool = uiToolImg.lock(); tool && !longPressAdded_) {
    auto press = std::make_shared<platform::ui::LongPressGestureRecognizer>();
    std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
    // A long press on the tool image offers to change the target details.
    press->addTarget(shared_from_this(), "handleLongPress:", [weakSelf](Object* sender) {
      if (auto self = weakSelf.lock()) self->handleLongPress(sender);
    });
    tool->addGestureRecognizer(press);
    tool->setUserInteractionEnabled(true);
    longPressAdded_ = true;
  }
  // Each plot starts with its memo hidden.
  if (auto memo = uiMemoTextView.lock()) memo->setHidden(true);
  for (auto view : std::initializer_list<std::shared_ptr<platform::ui::View>>{
           uiMemoTextView.lock(), uiToolImg.lock(), uiCameraBtn.lock(), uiLocationBtn.lock()}) {
    // The memo, tool image, camera and location buttons are brought in front of the other views.
    if (view) view->superview() ? view->superview()->bringSubviewToFront(*view) : void();
  }
}

void TargetFillDataVC::hideMemo() {
  auto memo = uiMemoTextView.lock();
  if (!memo) return;
  memo->setHidden(true);
  if (memo->superview()) memo->superview()->bringSubviewToFront(*memo);
}

void TargetFillDataVC::recordLocation(Object*) {
  auto memo = uiMemoTextView.lock();
  if (editLock || !memo || !selectedTreatment) return;
  // The flag lets keyboardWillHide store the memo when this editing ends; stepToPlot clears it.
  editingMemo_ = true;
  memo->setHidden(false);
  memo->becomeFirstResponder();
  if (memo->superview()) memo->superview()->bringSubviewToFront(*memo);
}

void TargetFillDataVC::didBeginEditing(platform::ui::TextView&) {
  platform::console::writeLine("textFieldDidBeginEditing method called");
  // Counts the memos opened per assessment in the app delegate.
  appDelegate().notesCapturedPerAssesment += 1;
}

std::optional<bool> TargetFillDataVC::shouldChangeTextInRange(platform::ui::TextView& view,
                                                              platform::ui::TextRange,
                                                              const std::string& replacement) {
  // The return key closes and hides the memo instead of adding a line; every other change is
  // allowed.
  if (replacement != "\n") return true;
  view.resignFirstResponder();
  hideMemo();
  return false;
}

// Like a value, the memo is stored as it is typed: a memo still open when the process ends is not lost.
void TargetFillDataVC::didChange(platform::ui::TextView&) {
  storeMemo();
}

void TargetFillDataVC::keyboardWillHide() {
  // Keyboards of other screens (pushed above this one) are none of the memo's business.
  if (!editingMemo_) return;
  editingMemo_ = false;
  hideMemo();
  // The memo is hidden first and then written to the shown plot.
  storeMemo();
}

bool TargetFillDataVC::storeMemo() {
  auto memo = uiMemoTextView.lock();
  // Having nothing to store counts as success, so a missing memo view or a deleted plot does not
  // stop a plot step.
  if (!memo || !selectedTreatment || selectedTreatment->isDeleted()) return true;
  selectedTreatment->setMemo(memo->text());
  if (appDelegate().saveContext()) return true;
  // When the save fails, the memo view is set again from the plot's memo and the notice is shown;
  // false stops a plot step.
  memo->setText(selectedTreatment->memo().value_or(""));
  showNotice(*this, kStorageFullNotKeptKey);
  return false;
}

void TargetFillDataVC::lockStateAction(Object*) {
  // The edit lock blocks the keypad, sample and plot steps, opening the memo, the back button,
  // every segue and the target change.
  editLock = !editLock;
  if (auto lock = uiLockBtn.lock()) lock->setBackgroundImage(editLock ? "lock_2" : "unlock_2");
  AnalyticsHelper::logEvent(kCategory, "Lock_Button_Selected", 0);
}

void TargetFillDataVC::handleLongPress(Object* sender) {
  auto* press = dynamic_cast<platform::ui::GestureRecognizer*>(sender);
  // Acts once per press, when the press begins; a locked assessment ignores it.
  if (press == nullptr || press->state() != platform::ui::GestureRecognizer::State::began) return;
  if (selectedAssessment && selectedAssessment->assessmentLocked()) return;
  showChangeTargetAlert();
  AnalyticsHelper::logEvent(kCategory, "Tools_Button_Selected", 0);
}

void TargetFillDataVC::showChangeTargetAlert() {
  if (editLock) return;
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = "";
  manager.alertTitle = platform::ui::localizedText("Change the Target Details");
  manager.showYesNoAlert();
}

bool TargetFillDataVC::didClickYes() {
  // Answering yes to the target change opens the count screen.
  performSegue(kGoCounts, this);
  return true;
}

void TargetFillDataVC::clickBackBtn(Object*) {
  if (editLock) return;
  auto* navigation = navigationController();
  // Shown without a navigation controller, the screen dismisses itself.
  if (navigation == nullptr) {
    dismiss(true);
    return;
  }
  // updateHeatMap is called once for each DataQualityCheckVC in the navigation stack, before this
  // screen is popped.
  for (const auto& screen : navigation->viewControllers()) {
    if (dynamic_cast<DataQualityCheckVC*>(screen.get()) == nullptr) continue;
    if (auto heatMap = updateheatMapDelegate.lock()) heatMap->updateHeatMap();
  }
  navigation->popViewController(true);
}

// ----- Voice -----

bool TargetFillDataVC::memoIsBeingEdited() const {
  auto memo = uiMemoTextView.lock();
  return memo && memo->isFirstResponder();
}

void TargetFillDataVC::closeMemo() {
  if (auto memo = uiMemoTextView.lock()) memo->resignFirstResponder();
  hideMemo();
}

bool TargetFillDataVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  // A word that is not recognised is not taken.
  if (!heard) return false;
  // keep stores the command's stored word for handleVoiceCommand and returns true, so the command
  // runs only after it has been accepted.
  auto keep = [&](const char* command) {
    voiceTaskName = heard->storedWord(command);
    return true;
  };

  if (heard->is("assessmentTable", "table", "assessment", "back")) {
    auto memo = uiMemoTextView.lock();
    // While the memo is shown, a back word only closes it.
    if (memo && !memo->isHidden()) {
      closeMemo();
      return false;
    }
    return keep("back");
  }
  if (heard->is("message", "status", "comment", "record")) {
    recordLocation(nullptr);
    return false;
  }
  if (heard->is("return", "hide")) {
    if (memoIsBeingEdited()) closeMemo();
    return false;
  }
  // These six commands are deferred to handleVoiceCommand; every other command acts at once and
  // returns false.
  for (const char* kept : {"next", "yes", "previous", "up", "settings", "down"}) {
    if (heard->is(kept)) return keep(kept);
  }
  if (heard->is("no", "cancel")) {
    answerQuestionOnScreen(SpokenAnswer::no);
    return false;
  }
  if (heard->is("camera", "useCamera")) {
    const auto* scene = this->scene();
    // The camera opens only when this scene has the camera segue and shouldPerformSegue allows it.
    const bool hasCamera =
        scene != nullptr && std::any_of(scene->segues.begin(), scene->segues.end(),
                                        [](const auto& segue) { return segue.identifier == kCameraSegue; });
    if (hasCamera && shouldPerformSegue(kCameraSegue, this)) performSegue(kCameraSegue, this);
    return false;
  }
  if (heard->is("lock", "unlock")) {
    lockStateAction(nullptr);
    return false;
  }
  // When switchVoiceGate takes the word, nothing else is done with it.
  if (switchVoiceGate(*heard)) return false;
  // Dictation into the open memo; a command's own name is written as its spoken word.
  if (memoIsBeingEdited()) {
    // While the memo is being edited, the word is appended after a space, as its stored word when
    // it names a command and as heard otherwise, and the memo is stored.
    const std::string named = heard->storedWord(platform::lowercased(heard->asHeard()));
    auto memo = uiMemoTextView.lock();
    memo->setText(memo->text() + " " + (named.empty() ? heard->asHeard() : named));
    storeMemo();
  }
  return false;
}

void TargetFillDataVC::handleVoiceCommand() {
  const auto keys = loadSpeechKeys();
  // A stored word matches the kept task name either as it is or upper-cased.
  const std::string command = platform::uppercased(voiceTaskName);
  auto is = [&](std::initializer_list<const char*> names) {
    if (!keys) return false;
    for (const char* name : names) {
      const std::string stored = speechWord(*keys, name);
      if (!stored.empty() && (stored == command || stored == voiceTaskName)) return true;
    }
    return false;
  };
  // With no speech keys loaded, nothing matches and no command runs.
  if (is({"next"})) {
    goNextSample(nullptr);
  } else if (is({"previous"})) {
    goPreviousSample(nullptr);
  } else if (is({"up"})) {
    nextTreatment(nullptr);
  } else if (is({"down"})) {
    previousTreatment(nullptr);
  } else if (is({"yes"})) {
    answerQuestionOnScreen(SpokenAnswer::yes);
  } else if (is({"back"})) {
    clickBackBtn(nullptr);
  } else if (is({"settings", "setting"})) {
    // The word kept for "settings" may be that of "setting": either opens the target change.
    showChangeTargetAlert();
  }
  // The controller takes the next command a second later, whatever this one was.
  platform::asyncAfter(1.0, [] { sharedSpeechController().matchCount = 0; });
}

// ----- Target information -----

void TargetFillDataVC::infoButtonSelected(Object* sender) {
  auto* button = dynamic_cast<platform::ui::View*>(sender);
  const auto definitions = fetchTargetDefinitions();
  // The tag is the target row set in fillTargetNameCell. A tag outside the definitions shows
  // nothing, and so does a definition without an assessment type.
  if (button == nullptr || button->tag() < 0 || static_cast<std::size_t>(button->tag()) >= definitions.size())
    return;
  const auto& definition = definitions.at(static_cast<std::size_t>(button->tag()));
  if (!definition.assessmentType) return;
  auto word = [](const OptionalText& text) { return firstWord(text.value_or("")); };
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = "";
  // The title is the first words of group, category and target, then type, unit and part rated,
  // followed by the full subsample text, each part separated by "/".
  manager.alertTitle = word(definition.assessmentGroup) + "/" + word(definition.category) + "/" +
                       word(definition.target) + "\n" + word(definition.assessmentType) + "/" +
                       word(definition.assessmentUnit) + "/" + word(definition.partRated) + "/" +
                       definition.subSample.value_or("");
  manager.showTargetInfoAlert();
}

// ----- Segues -----

bool TargetFillDataVC::shouldPerformSegue(const std::string& identifier, Object*) {
  // Under the edit lock no segue runs.
  if (editLock) return false;
  // A second tap while the camera opens would open a second camera under it.
  if (identifier == kGoCamera) return camerViewControllerObject.expired();
  // Other segues pass. The heat map segue passes only when a LoadAssessmentVC is in the stack;
  // otherwise this screen is popped instead, or nothing happens without navigation.
  if (identifier != kGoDataQuality) return true;
  auto* navigation = navigationController();
  if (navigation != nullptr) {
    for (const auto& screen : navigation->viewControllers()) {
      if (dynamic_cast<LoadAssessmentVC*>(screen.get()) != nullptr) return true;
    }
    navigation->popViewController(true);
  }
  return false;
}

AssessmentCreatingData TargetFillDataVC::changeTargetRecord() const {
  if (!selectedAssessment) return {};
  const auto& assessment = *selectedAssessment;
  // The record is named trial, "_ASS", order, "_", DAA, "DAA": trial "T1", order "2" and DAA "14"
  // give "T1_ASS2_14DAA".
  return targetChangeRecordOf(assessment, assessment.trialNumber().value_or("") + "_ASS" +
                                              assessment.assessmentOrder().value_or("") + "_" +
                                              assessment.daaNumber().value_or("") + "DAA");
}

void TargetFillDataVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  if (auto* counts = segue.destinationAs<NumberOfAssementAttributeVC>()) {
    // The count screen gets the change record, change mode and the assessment.
    counts->assessment = changeTargetRecord();
    counts->changeMode = true;
    counts->selectedAssessment = selectedAssessment;
  } else if (auto* heatMap = segue.destinationAs<DataQualityCheckVC>()) {
    // The heat map cannot draw without its assessment.
    heatMap->assessment = selectedAssessment;
    heatMap->selectedTreatment = selectedTreatment;
  } else if (auto* camera = segue.destinationAs<CameraViewController>()) {
    // The camera is held weakly, and while it lives shouldPerformSegue refuses to open another
    // one.
    camerViewControllerObject = camera->sharedAs<CameraViewController>();
    checkCameraPermission(*camera);
  }
}

}  // namespace ftq
