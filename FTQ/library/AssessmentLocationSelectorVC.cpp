/*
 * Implements the assessment picker. viewDidLoad fetches every assessment into assessments, and the
 * collection view draws one card per entry. A tap or a spoken number toggles that row in
 * haveSelectedCell, which drives both the card colour and the Next button, and Next segues to the
 * map carrying the picks. speechRecognized either acts at once (back, number picks) or stores a
 * command in voiceTaskName for handleVoiceCommand. Voice scrolling moves currentIndexPathrow in
 * steps, bounded below by lowestIndexPath, which is set each time the screen appears.
 */
#include "FTQ/library/AssessmentLocationSelectorVC.h"

#include <algorithm>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/library/TreatmentLocationVC.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"

namespace ftq {

using platform::ui::CollectionView;
using platform::ui::IndexPath;
using platform::ui::Object;

namespace {

// Voice scrolling first tries nine rows and falls back to three when nine would pass the last row.
// With 12 assessments, down from row 0 goes to 9; from 9, neither 18 nor 12 fits, so it stays.
constexpr int kScrollStep = 9;
constexpr int kShortScrollStep = 3;

bool isPad() {
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
}

std::string formatPoint(platform::ui::Point point) {
  return "(" + platform::shortestDoubleText(point.x) + ", " + platform::shortestDoubleText(point.y) + ")";
}

}  // namespace

void AssessmentLocationSelectorCell::registerClass() {
  platform::ui::registerClass<AssessmentLocationSelectorCell>("AssessmentLocationSelectorCell",
                                                              "CollectionViewCell")
      .outlet("uiAssessmentNameLabel", &AssessmentLocationSelectorCell::uiAssessmentNameLabel)
      .outlet("uiAssessmentNumLabel", &AssessmentLocationSelectorCell::uiAssessmentNumLabel)
      .outlet("uiAssessmentDateLabel", &AssessmentLocationSelectorCell::uiAssessmentDateLabel)
      .outlet("uiAssessmentSequenceLabel", &AssessmentLocationSelectorCell::uiAssessmentSequenceLabel);
}

// Rounds the card and makes the sequence label a bordered badge; the 12.5 radius makes it a circle
// when the label is 25 points square.
void AssessmentLocationSelectorCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  layer().cornerRadius = 5.0;
  if (auto sequence = uiAssessmentSequenceLabel.lock()) {
    sequence->setClipsToBounds(true);
    sequence->layer().cornerRadius = 12.5;
    sequence->layer().borderWidth = 2.0;
  }
  bringSequenceToFront();
}

void AssessmentLocationSelectorCell::prepareForReuse() {
  CollectionViewCell::prepareForReuse();
  // Reuse resets the card to white, and cellForItem paints it yellow again only if its row is
  // picked, so a recycled yellow card never shows up on an unpicked row.
  setBackgroundColor(platform::ui::Color::white());
  // The badge is raised above its siblings both after awaking and on reuse.
  bringSequenceToFront();
}

void AssessmentLocationSelectorCell::bringSequenceToFront() {
  auto sequence = uiAssessmentSequenceLabel.lock();
  if (sequence && sequence->superview() != nullptr) sequence->superview()->bringSubviewToFront(*sequence);
}

void AssessmentLocationSelectorVC::registerClass() {
  AssessmentLocationSelectorCell::registerClass();
  platform::ui::registerClass<AssessmentLocationSelectorVC>("AssessmentLocationSelectorVC", "ScreenBase")
      .outlet("uiAssessmentCollectionView", &AssessmentLocationSelectorVC::uiAssessmentCollectionView)
      .outlet("uiNextBtn", &AssessmentLocationSelectorVC::uiNextBtn)
      .outlet("uiBackBtn", &AssessmentLocationSelectorVC::uiBackBtn)
      .action("clickBack:", &AssessmentLocationSelectorVC::clickBack)
      .action("clickNext:", &AssessmentLocationSelectorVC::clickNext);
}

void AssessmentLocationSelectorVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // Loading happens once per screen instance, and Next starts hidden because nothing is picked
  // yet.
  loadAssessments();
  updateNextButton();
}

void AssessmentLocationSelectorVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  styleButtons();
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
}

void AssessmentLocationSelectorVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  locationManager.requestAlwaysAuthorization();
  locationManager.requestWhenInUseAuthorization();
  // Reading visible items needs the cards laid out, so this runs after appearing rather than at
  // load.
  initScrollPosition();
}

void AssessmentLocationSelectorVC::viewDidDisappear(bool animated) {
  ScreenBase::viewDidDisappear(animated);
  locationManager.stopUpdatingLocation();
}

void AssessmentLocationSelectorVC::viewDidLayoutSubviews() {
  ScreenBase::viewDidLayoutSubviews();
  // Three cards a row at any width: a new width sizes the cards again.
  auto collection = uiAssessmentCollectionView.lock();
  // Comparing with the width recorded at load or at the last reload keeps layout passes at an
  // unchanged width from reloading the data.
  if (!collection || collection->bounds().width() == laidOutWidth_) return;
  laidOutWidth_ = collection->bounds().width();
  collection->reloadData();
}

void AssessmentLocationSelectorVC::styleButtons() {
  for (const auto* outlet : {&uiBackBtn, &uiNextBtn}) {
    if (auto button = outlet->lock()) {
      button->layer().borderColor = platform::ui::Color::white();
      button->layer().borderWidth = 2.0;
    }
  }
}

void AssessmentLocationSelectorVC::loadAssessments() {
  try {
    // Row 0 is the newest assessment. A failed fetch is only logged, and assessments keeps its
    // previous contents, which are empty on first load.
    assessments = AppDelegate::shared().managedObjectContext().fetch<Assessment>(
        {.entityName = Assessment::kEntityName, .sortDescriptors = {{"date", false}}});
  } catch (const std::exception& error) {
    platform::console::writeLine(std::string("error=") + error.what());
  }
  if (auto collection = uiAssessmentCollectionView.lock()) {
    collection->reloadData();
    // Recording the width here stops the first layout pass from reloading again when the width has
    // not changed.
    laidOutWidth_ = collection->bounds().width();
  }
}

void AssessmentLocationSelectorVC::clickBack(Object*) {
  leave();
}

void AssessmentLocationSelectorVC::leave() {
  // Back by tap and back by voice both pass through here, so the speech controller's matchCount is
  // cleared either way.
  sharedSpeechController().matchCount = 0;
  leaveScreen(*this);
}

void AssessmentLocationSelectorVC::clickNext(Object*) {
  performSegue(kGoMap, this);
}

void AssessmentLocationSelectorVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  // Only a map destination receives haveSelectedCell; other destinations are left untouched.
  if (auto* map = segue.destinationAs<TreatmentLocationVC>()) map->haveSelectedCell = haveSelectedCell;
}

int AssessmentLocationSelectorVC::numberOfItems(CollectionView&, int) {
  return static_cast<int>(assessments.size());
}

std::shared_ptr<platform::ui::CollectionViewCell> AssessmentLocationSelectorVC::cellForItem(
    CollectionView& collection, IndexPath path) {
  auto cell = collection.dequeueReusableCell(AssessmentLocationSelectorCell::kReuseIdentifier, path);
  auto* card = dynamic_cast<AssessmentLocationSelectorCell*>(cell.get());
  // A dequeued cell of another class, or a row past the list, is returned unfilled.
  if (card == nullptr || path.row >= static_cast<int>(assessments.size())) return cell;
  const Assessment& assessment = *assessments[static_cast<std::size_t>(path.row)];
  if (auto label = card->uiAssessmentNameLabel.lock()) label->setText(assessment.trialNumber().value_or(""));
  if (auto label = card->uiAssessmentNumLabel.lock()) {
    // The number label is the localized "ass" text followed by the assessment's order, with
    // nothing appended when the order is absent.
    label->setText(platform::ui::localizedText("ass") + assessment.assessmentOrder().value_or(""));
  }
  // The badge shows the 1-based position, so row 0 shows 1; spoken picks in speechRecognized use
  // the same numbering.
  if (auto label = card->uiAssessmentSequenceLabel.lock()) label->setText(std::to_string(path.row + 1));
  if (auto label = card->uiAssessmentDateLabel.lock()) {
    const auto date = assessment.date();
    label->setText(date ? platform::DateFormatter("dd/MM/yyyy").string(*date) : "");
  }
  // Keys are decimal row strings, so row 4 is looked up as "4".
  if (haveSelectedCell.contains(std::to_string(path.row)))
    card->setBackgroundColor(platform::ui::Color::yellow());
  return cell;
}

std::optional<platform::ui::Size> AssessmentLocationSelectorVC::sizeForItem(CollectionView&, IndexPath) {
  auto collection = uiAssessmentCollectionView.lock();
  if (!collection) return platform::ui::Size{0, 0};
  // Three cards per row: a 320-wide collection gives (320 - 20) / 3 = 100 per card. The height is
  // 115 on a tablet and 80 otherwise.
  return platform::ui::Size{(collection->bounds().width() - 20) / 3, isPad() ? 115.0 : 80.0};
}

void AssessmentLocationSelectorVC::didSelectItem(CollectionView&, IndexPath path) {
  toggleSelection(path.row);
}

void AssessmentLocationSelectorVC::toggleSelection(int row) {
  auto collection = uiAssessmentCollectionView.lock();
  // Out-of-range rows are ignored. So is a row whose cell is not on screen, so a voice pick of an
  // off-screen row changes nothing.
  if (!collection || row < 0 || row >= static_cast<int>(assessments.size())) return;
  auto* cell = dynamic_cast<AssessmentLocationSelectorCell*>(collection->visibleCell(IndexPath{0, row}));
  if (cell == nullptr) return;
  const std::string key = std::to_string(row);
  if (haveSelectedCell.contains(key)) {
    cell->setBackgroundColor(platform::ui::Color::white());
    haveSelectedCell.erase(key);
  } else {
    haveSelectedCell[key] = assessments[static_cast<std::size_t>(row)];
    cell->setBackgroundColor(platform::ui::Color::yellow());
  }
  updateNextButton();
}

void AssessmentLocationSelectorVC::updateNextButton() {
  auto next = uiNextBtn.lock();
  if (!next) return;
  // Next is shown and enabled only while at least one row is picked.
  next->setEnabled(!haveSelectedCell.empty());
  next->setHidden(haveSelectedCell.empty());
}

void AssessmentLocationSelectorVC::initScrollPosition() {
  auto collection = uiAssessmentCollectionView.lock();
  if (!collection) return;
  auto visible = collection->indexPathsForVisibleItems();
  if (visible.empty()) return;
  std::sort(visible.begin(), visible.end());
  const int last = visible.back().row;
  // If the last visible row is past 8 (21 on a tablet), both values become five rows before it;
  // last row 11 on a phone gives 6. Otherwise they keep their values, which are 0 on first
  // appearance.
  if (last > (isPad() ? 21 : 8)) {
    currentIndexPathrow = last - 5;
    lowestIndexPath = last - 5;
  }
  platform::console::writeLine("current position " + std::to_string(currentIndexPathrow));
}

void AssessmentLocationSelectorVC::scrollToRow(int row) {
  auto collection = uiAssessmentCollectionView.lock();
  if (!collection) return;
  collection->setContentOffset(collection->contentOffset(), false);
  platform::console::writeLine(formatPoint(collection->contentOffset()));
  const IndexPath path{0, row};
  // When the layout has no frame for the row yet, the data is reloaded and laid out once; if there
  // is still no frame, the scroll is dropped.
  if (!collection->frameForItem(path)) {
    collection->reloadData();
    collection->layoutIfNeeded();
    if (!collection->frameForItem(path)) return;
  }
  collection->scrollToItem(path);
}

void AssessmentLocationSelectorVC::scrollDown() {
  const int current = currentIndexPathrow;
  const int last = static_cast<int>(assessments.size()) - 1;
  platform::console::writeLine(std::to_string(current + kScrollStep));
  for (int step : {kScrollStep, kShortScrollStep}) {
    if (current + step <= last) {
      currentIndexPathrow = current + step;
      scrollToRow(currentIndexPathrow);
      return;
    }
  }
}

void AssessmentLocationSelectorVC::scrollUp() {
  const int current = currentIndexPathrow;
  const int last = static_cast<int>(assessments.size()) - 1;
  platform::console::writeLine(std::to_string(current - kScrollStep));
  for (int step : {kScrollStep, kShortScrollStep}) {
    // Upward moves must stay at or above lowestIndexPath. With lowest 6 and current 15, up goes to
    // 6; from 6, neither 9 nor 3 rows back is allowed.
    if (current - step >= lowestIndexPath && current - step <= last) {
      currentIndexPathrow = current - step;
      scrollToRow(currentIndexPathrow);
      return;
    }
  }
}

// Returning true means a command was stored for handleVoiceCommand. Back leaves at once and
// returns false.
bool AssessmentLocationSelectorVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  if (heard->is("back")) {
    leave();
    return false;
  }
  for (const char* deferred : {"next", "scrollup", "up", "scrolldown", "down", "select"}) {
    if (heard->is(deferred)) {
      voiceTaskName = heard->storedWord(deferred);
      return true;
    }
  }
  if (switchVoiceGate(*heard)) return false;
  // A spoken number picks that number minus one, so 3 toggles row 2; toggleSelection drops rows
  // outside the list.
  const auto picked = spokenNumber(heard->keys(), heard->asHeard());
  if (picked && *picked >= 1 && *picked - 1 <= static_cast<std::int64_t>(assessments.size())) {
    toggleSelection(static_cast<int>(*picked - 1));
  }
  return false;
}

// Runs the command stored by speechRecognized. Select only resets the match count, because picking
// happened in speechRecognized, and an unknown stored word returns without that reset.
void AssessmentLocationSelectorVC::handleVoiceCommand() {
  const auto keys = loadSpeechKeys();
  if (!keys) return;
  auto is = [&](std::initializer_list<const char*> commands) {
    return isSpeechWordOf(*keys, voiceTaskName, commands);
  };
  if (is({"next"})) {
    performSegue(kGoMap, this);
  } else if (is({"scrollup", "up"})) {
    scrollUp();
  } else if (is({"scrolldown", "down"})) {
    scrollDown();
  } else if (!is({"select"})) {
    return;
  }
  resetMatchCountLater();
}

}  // namespace ftq
