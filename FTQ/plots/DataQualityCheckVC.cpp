/*
 * Shows an assessment's plots as a grid of coloured buttons, one target at a time. Drawing starts
 * in redraw, which takes each plot's value for currentTargetIndex through heatPlotValue and groups
 * the values with heatRanges. It then fills the legend, empties and rebuilds the grid in
 * myScrollContentView, and hands that view to the scroll view for zooming. Stepping the targets by
 * button or voice changes currentTargetIndex and redraws. Tapping or speaking a plot number pushes
 * value entry, which gets the target index and this screen so that updateHeatMap can redraw on
 * return. Outlets are weak, and each use locks them and checks the result.
 */
#include "FTQ/plots/DataQualityCheckVC.h"

#include <algorithm>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/app/StoredNumbers.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"

namespace ftq {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Object;
using platform::ui::Rect;

namespace {

constexpr const char* kPlotAction = "selectedTreatment:";
constexpr const char* kAnalyticsCategory = "Treatment";

// A grid count that can be drawn; anything else draws nothing.
int drawableCount(const OptionalText& text) {
  // Where storedPositiveCount gives no count this is 0, and a row or column count of 0 draws no
  // cells.
  return storedPositiveCount(text).value_or(0);
}

Color heatColor(int range) {
  // range comes from HeatRanges::rangeOf, which returns only 0 to 3, so the index stays inside the
  // four colours.
  const auto& color = kHeatColors[static_cast<std::size_t>(range)];
  return Color(color.red / 256.0, color.green / 256.0, color.blue / 256.0, 1.0);
}

// Value entry learns to start at the shown target and to redraw the map when it goes back; both fields
// are set once value entry has them.
template <class ValueEntry>
void handOverTargetAndRedraw(ValueEntry& valueEntry, int targetIndex,
                             const std::shared_ptr<UpdateheatMapDelegate>& heatMap) {
  // Each requires-expression lets its assignment compile only if value entry has a member of that
  // name that accepts the value; otherwise that step is dropped at compile time and nothing is
  // handed over.
  if constexpr (requires { valueEntry.currentTargetIndex = targetIndex; }) {
    valueEntry.currentTargetIndex = targetIndex;
  }
  if constexpr (requires { valueEntry.updateheatMapDelegate = heatMap; }) {
    valueEntry.updateheatMapDelegate = heatMap;
  }
}

}  // namespace

void DataQualityCheckVC::registerClass() {
  using Screen = DataQualityCheckVC;
  // The registry binds outlets and actions by these strings, so renaming a member does not rename
  // them. kPlotAction is also the action that buildMap gives every plot button.
  platform::ui::registerClass<Screen>("DataQualityCheckVC", "ScreenBase")
      .outlet("lbl_FirstRange", &Screen::lbl_FirstRange)
      .outlet("lbl_SecondRange", &Screen::lbl_SecondRange)
      .outlet("lbl_ThirdRange", &Screen::lbl_ThirdRange)
      .outlet("lbl_FourthRange", &Screen::lbl_FourthRange)
      .outlet("firstview_Stack", &Screen::firstview_Stack)
      .outlet("secondview_Stack", &Screen::secondview_Stack)
      .outlet("thirdview_Stack", &Screen::thirdview_Stack)
      .outlet("fouthview_Stack", &Screen::fouthview_Stack)
      .outlet("uiBackBtn", &Screen::uiBackBtn)
      .outlet("uiAssessmentNameLabel", &Screen::uiAssessmentNameLabel)
      .outlet("uiTreatmentScrollView", &Screen::uiTreatmentScrollView)
      .action(kPlotAction, &Screen::selectTreatment)
      .action("nextTreatment", &Screen::nextTreatment)
      .action("previousTreatment", &Screen::previousTreatment);
}

// The content view is made once and reused: each redraw empties it and adds it back to the scroll
// view.
DataQualityCheckVC::DataQualityCheckVC() : myScrollContentView(platform::ui::make<platform::ui::View>()) {}

// ----- Life cycle -----

void DataQualityCheckVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // Without an assessment nothing is drawn, and viewDidAppear then closes the screen.
  if (!assessment) return;
  sortPlotsAndTargets();
  redraw();
  // The overlay shown after drawing is hidden again in viewDidAppear.
  showProgress(platform::ui::localizedText("loading") + "..");
}

void DataQualityCheckVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
}

void DataQualityCheckVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  // Opened without an assessment there is nothing to show: back to where it came from.
  if (!assessment) {
    if (auto* navigation = navigationController()) navigation->popViewController(true);
    return;
  }
  AnalyticsHelper::logEvent(kAnalyticsCategory, "Heatmap_Selected", 0);
  platform::ui::ProgressOverlay::hide(view(), true);
}

void DataQualityCheckVC::updateHeatMap() {
  // viewDidLoad draws on its own, so a call before the view has loaded only returns.
  if (!assessment || !isViewLoaded()) return;
  sortPlotsAndTargets();
  redraw();
  showProgress(platform::ui::localizedText("loading") + "..");
}

std::array<std::shared_ptr<platform::ui::Label>, HeatRanges::kCount> DataQualityCheckVC::rangeLabels() const {
  return {lbl_FirstRange.lock(), lbl_SecondRange.lock(), lbl_ThirdRange.lock(), lbl_FourthRange.lock()};
}

std::array<std::shared_ptr<platform::ui::StackView>, HeatRanges::kCount> DataQualityCheckVC::rangeRows()
    const {
  return {firstview_Stack.lock(), secondview_Stack.lock(), thirdview_Stack.lock(), fouthview_Stack.lock()};
}

// ----- Targets -----

int DataQualityCheckVC::targetCount() const {
  // This is 0 when the assessment has no stored target count, and heatPlotValue then gives 0 for
  // every plot.
  return assessment ? storedCount(assessment->numberOfTarget()).value_or(0) : 0;
}

void DataQualityCheckVC::nextTreatment(Object*) {
  // Stops at targetCount: with 3 targets the index goes 1, 2, 3 and then stays at 3.
  if (!assessment || currentTargetIndex + 1 > targetCount()) return;
  ++currentTargetIndex;
  redraw();
}

void DataQualityCheckVC::previousTreatment(Object*) {
  // Stops at 1, the first target.
  if (!assessment || currentTargetIndex - 1 <= 0) return;
  --currentTargetIndex;
  redraw();
}

void DataQualityCheckVC::sortPlotsAndTargets() {
  // redraw calls this again just before building the grid, so the cell indexes refer to the
  // freshly sorted list.
  sortedTreatments = sortedByPlotCodeDescending(assessment->assToTreatment());
  targetNames = targetsInIndexOrder(*assessment);
}

long DataQualityCheckVC::valueOf(const Treatment& plot) const {
  return heatPlotValue(plot, targetCount(), currentTargetIndex);
}

// ----- Voice -----

bool DataQualityCheckVC::speechRecognized(const std::string& word, const std::string& text) {
  // Only next and previous return true, and the word they store is what handleVoiceCommand
  // compares against. Every other outcome returns false, a matched plot included.
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  for (const char* kept : {"next", "previous"}) {
    if (heard->is(kept)) {
      voiceTaskName = heard->storedWord(kept);
      return true;
    }
  }
  if (heard->is("back")) {
    clickBack(nullptr);
    return false;
  }
  if (switchVoiceGate(*heard)) return false;
  const std::string lowered = platform::lowercased(text);
  const std::string entry = heard->storedWord(lowered);
  // The stored word for the lowered text is parsed if there is one, else the lowered text itself.
  // Plots are then matched on the parsed number's decimal text against treatmentNumber.
  const auto code = platform::parseStrictInteger(entry.empty() ? lowered : entry);
  if (!code) return false;
  const std::string wanted = std::to_string(*code);
  auto plot = std::find_if(sortedTreatments.begin(), sortedTreatments.end(),
                           [&](const auto& candidate) { return candidate->treatmentNumber() == wanted; });
  if (plot != sortedTreatments.end()) {
    // A spoken plot also becomes selectedTreatment, which a tapped plot does not.
    selectedTreatment = *plot;
    openValueEntry(selectedTreatment);
  }
  return false;
}

void DataQualityCheckVC::handleVoiceCommand() {
  const auto keys = loadSpeechKeys();
  if (!keys) return;
  if (voiceTaskName == speechWord(*keys, "next")) {
    nextTreatment();
  } else if (voiceTaskName == speechWord(*keys, "previous")) {
    previousTreatment();
  } else {
    return;
  }
  // This runs only after a step was taken: one second later the shared speech controller's
  // matchCount is set back to 0.
  platform::asyncAfter(1.0, [] { sharedSpeechController().matchCount = 0; });
}

// ----- Drawing -----

void DataQualityCheckVC::redraw() {
  // All legend rows start hidden; buildMap shows only the rows of ranges that some plot cell
  // takes.
  const auto rows = rangeRows();
  for (const auto& row : rows) {
    if (row) row->setHidden(true);
  }
  std::vector<long> values;
  values.reserve(sortedTreatments.size());
  for (const auto& plot : sortedTreatments) values.push_back(valueOf(*plot));
  // ranges is rebuilt from scratch on each draw. A label whose range is empty keeps its earlier
  // text, and its row shows only if some cell takes that range.
  ranges = heatRanges(values);
  const auto labels = rangeLabels();
  for (std::size_t range = 0; range < labels.size(); ++range) {
    if (labels[range] && ranges.ranges[range]) labels[range]->setText(ranges.ranges[range]->text);
  }

  // Iterates over a copy, since removeFromSuperview changes the content view's list of subviews.
  for (const auto& cell : std::vector(myScrollContentView->subviews())) cell->removeFromSuperview();
  // Taken out of the scroll view here and added back at the end of buildMap, after its frame and
  // the zoom have been set.
  myScrollContentView->removeFromSuperview();
  if (auto scroller = uiTreatmentScrollView.lock()) scroller->setContentOffset({0, 0}, false);
  setTitleText();
  sortPlotsAndTargets();
  buildMap();
}

void DataQualityCheckVC::setTitleText() {
  auto title = uiAssessmentNameLabel.lock();
  if (!title) return;
  // Turns the 1-based index into a vector position. An index of 0 wraps to a huge position and,
  // like any position past the list, leaves the target name empty.
  const auto position = static_cast<std::size_t>(currentTargetIndex - 1);
  const std::string target =
      position < targetNames.size() ? targetNames[position]->targetName().value_or("") : "";
  // Joins the localized words with the trial number, assessment order, DAA number and target name.
  // For example, trial 12, order 3, DAA 7 and target Weeds end in "12_… 3_7DAA_Weeds", and any
  // missing part becomes empty.
  title->setText(platform::ui::localizedText("aSSTable") + " - " + assessment->trialNumber().value_or("") +
                 "_" + platform::ui::localizedText("ass") + " " + assessment->assessmentOrder().value_or("") +
                 "_" + assessment->daaNumber().value_or("") + "DAA" + "_" + target);
}

void DataQualityCheckVC::buildMap() {
  const int columns = drawableCount(assessment->numberOfTreatment());
  const int rows = drawableCount(assessment->numberOfRepetition());
  if (auto back = uiBackBtn.lock()) {
    back->layer().borderColor = Color::white();
    back->layer().borderWidth = 2;
  }
  const double cellSize = isPhoneIdiom() ? kPhoneCellSize : kTabletCellSize;
  // Neighbouring cells overlap by kCellOverlap so that their white borders meet. On a phone the
  // cells are 100 points wide and placed every 97, so column 2 starts at 194.
  const double step = cellSize - kCellOverlap;
  const auto titleFont = platform::ui::Font::namedOrSystem("Helvetica-Bold", isPhoneIdiom() ? 35 : 40);
  const auto legendRows = rangeRows();
  // The closure holds the screen only weakly, so a tap after the screen is gone reaches nothing.
  const std::shared_ptr<Object> target = shared_from_this();
  std::weak_ptr<DataQualityCheckVC> weakSelf = sharedAs<DataQualityCheckVC>();
  auto tapped = [weakSelf](Object* sender) {
    if (auto self = weakSelf.lock()) self->selectTreatment(sender);
  };

  // Rows and columns run from last to first. A cell's place depends only on its row and column,
  // and its plot only on plotCellIndex, so the loop order does not change the result.
  for (int row = rows - 1; row >= 0; --row) {
    for (int column = columns - 1; column >= 0; --column) {
      const int index = plotCellIndex(row, column, columns);
      auto cell = platform::ui::make<Button>(Rect(column * step, row * step, cellSize, cellSize),
                                             Button::Type::custom);
      // The tag is the position in sortedTreatments that selectTreatment reads back.
      cell->setTag(index);
      cell->titleLabel().setFont(titleFont);
      cell->layer().borderColor = Color::white();
      cell->layer().borderWidth = 3;
      cell->setTitleColor(Color::black());
      myScrollContentView->addSubview(cell);
      // A grid position without a plot is an empty grey cell that opens nothing.
      if (static_cast<std::size_t>(index) >= sortedTreatments.size()) {
        cell->setTitle("");
        cell->setBackgroundColor(Color::gray());
        continue;
      }
      const auto& plot = *sortedTreatments[static_cast<std::size_t>(index)];
      cell->setTitle(plot.treatmentNumber().value_or(""));
      cell->addTarget(target, kPlotAction, platform::ui::ControlEvent::touchUpInside, tapped);
      const long value = valueOf(plot);
      // The range chooses both the cell's colour and which legend row is shown.
      const int range = ranges.rangeOf(value);
      if (range == 3) platform::console::writeLine("fourth Range  " + std::to_string(value));
      cell->setBackgroundColor(heatColor(range));
      if (const auto& legendRow = legendRows[static_cast<std::size_t>(range)]) legendRow->setHidden(false);
    }
  }

  // The grid's span plus a 30-point margin: 5 columns on a phone give 5 × 97 + 30 = 515 points.
  const platform::ui::Size contentSize{columns * step + 30, rows * step + 30};
  myScrollContentView->setFrame(Rect({0, 0}, contentSize));
  auto scroller = uiTreatmentScrollView.lock();
  if (!scroller) return;
  scroller->setContentSize(contentSize);
  scroller->setMinimumZoomScale(kMinimumZoom);
  scroller->setMaximumZoomScale(kMaximumZoom);
  // The map starts fully zoomed out.
  scroller->setZoomScale(kMinimumZoom);
  scroller->addSubview(myScrollContentView);
  scroller->layoutIfNeeded();
}

platform::ui::View* DataQualityCheckVC::viewForZooming(platform::ui::ScrollView&) {
  return myScrollContentView.get();
}

// ----- Value entry -----

void DataQualityCheckVC::selectTreatment(Object* sender) {
  auto* cell = dynamic_cast<Button*>(sender);
  if (cell == nullptr) return;
  // The tapped button's title, the plot number, is written to the console.
  platform::console::writeLine(cell->title(platform::ui::kControlStateNormal).value_or(""));
  const auto index = static_cast<std::size_t>(cell->tag());
  // A tag outside the current list opens nothing.
  if (index < sortedTreatments.size()) openValueEntry(sortedTreatments[index]);
}

void DataQualityCheckVC::openValueEntry(const std::shared_ptr<Treatment>& plot) {
  auto* navigation = navigationController();
  if (navigation == nullptr || !assessment) return;
  // Exactly one value entry on the stack: the one opened now.
  std::vector<std::shared_ptr<platform::ui::ViewController>> kept;
  for (const auto& screen : navigation->viewControllers()) {
    // Keeps every screen that is not value entry, and the stack is replaced only when one was
    // removed.
    if (dynamic_cast<TargetFillDataVC*>(screen.get()) == nullptr) kept.push_back(screen);
  }
  if (kept.size() != navigation->viewControllers().size()) navigation->setViewControllers(kept, false);

  // Phones take value entry from the Main storyboard, other devices from iPad.
  auto storyboard = platform::ui::Storyboard::load(isPhoneIdiom() ? "Main" : "iPad");
  auto valueEntry = std::dynamic_pointer_cast<TargetFillDataVC>(
      storyboard->instantiateViewController(kValueEntryIdentifier));
  if (!valueEntry) return;
  valueEntry->selectedTreatment = plot;
  // Value entry gets target names and counts freshly read from the assessment, not this screen's
  // lists.
  valueEntry->targetNames = targetsInIndexOrder(*assessment);
  valueEntry->targetCount = storedCount(assessment->numberOfTarget());
  valueEntry->subSampleCount = storedCount(assessment->numberOfSubSample());
  valueEntry->selectedAssessment = assessment;
  // Passes this screen as the UpdateheatMapDelegate through which value entry can call
  // updateHeatMap.
  handOverTargetAndRedraw(*valueEntry, currentTargetIndex, sharedAs<UpdateheatMapDelegate>());
  AnalyticsHelper::logEvent(kAnalyticsCategory, "Heatmap_Edit", 0);
  navigation->pushViewController(valueEntry, true);
}

}  // namespace ftq
