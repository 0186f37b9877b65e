/*
 * Runs the assessment library screen: a three-column grid of stored assessments, newest date
 * first. A tap opens the assessment's plot table, toggles its pick in select mode, or opens the
 * card's menu in duplicate mode. assessments and seletedNow run side by side, one pick flag per
 * row, and every fetch or deletion keeps the flags on their assessments. A deletion is asked
 * through a yes/no alert whose answer arrives in didClickYes, with pendingDeletion_ naming which
 * deletion was asked; the work then runs after an overlay delay. Voice commands either act at once
 * or are stored in voiceTaskName for handleVoiceCommand.
 */
#include "FTQ/library/LoadAssessmentVC.h"

#include <algorithm>
#include <set>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"

namespace ftq {

using platform::ui::CollectionView;
using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::Object;

namespace {

// Rows moved by a spoken scroll; scrollBy tries the full step first and falls back to the short
// one.
constexpr int kScrollStep = 9;
constexpr int kShortScrollStep = 3;

bool isPhone() {
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::phone;
}

std::string text(const OptionalText& value) {
  return value.value_or("");
}

// Outlets are held weakly; a button that is already gone is skipped silently.
void setBorder(const std::weak_ptr<platform::ui::Button>& outlet, Color color, double width) {
  if (auto button = outlet.lock()) {
    button->layer().borderColor = color;
    button->layer().borderWidth = width;
  }
}

void setTitleColor(const std::weak_ptr<platform::ui::Button>& outlet, Color color) {
  if (auto button = outlet.lock()) button->setTitleColor(color);
}

}  // namespace

void LoadAssessmentVC::registerClass() {
  using Screen = LoadAssessmentVC;
  // Registers the screen and binds each outlet and action, by its string name, to a member.
  platform::ui::registerClass<Screen>("LoadAssessmentVC", "ScreenBase")
      .outlet("uiAssessmentCollectionView", &Screen::uiAssessmentCollectionView)
      .outlet("uiBackBtn", &Screen::uiBackBtn)
      .outlet("uiDeleteBtn", &Screen::uiDeleteBtn)
      .outlet("uiEmailBtn", &Screen::uiEmailBtn)
      .outlet("uiSelectBtn", &Screen::uiSelectBtn)
      .outlet("uiDublicateBtn", &Screen::uiDublicateBtn)
      .action("clickBackBtn:", &Screen::clickBackBtn)
      .action("clickSelect:", &Screen::clickSelect)
      .action("clickDublicate:", &Screen::clickDublicate)
      .action("clickEmail:", &Screen::clickEmail)
      .action("clcikDelete:", &Screen::clcikDelete);
}

AppDelegate& LoadAssessmentVC::appDelegate() {
  return AppDelegate::shared();
}

// Life cycle ---------------------------------------------------------------------------------------------

void LoadAssessmentVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // Starting empty means the first fetch finds no earlier picks to carry over.
  assessments.clear();
  fetchAssessments();
  // The Select and Duplicate borders are left to the two modes.
  for (const auto* outlet : {&uiBackBtn, &uiDeleteBtn, &uiEmailBtn}) setBorder(*outlet, Color::white(), 2.0);
  reloadGrid();
  // Runs after the reload, so the visible items it reads are known.
  initScrollPosition();
}

void LoadAssessmentVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
  // Refetched on every appearance, so assessments made or changed on other screens show up; picks
  // survive by assessment.
  fetchAssessments();
}

void LoadAssessmentVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  // What the value-entry screens counted since the last visit is reported once, then starts again.
  if (appDelegate().photoCapturedPerAssesment > 0) {
    AnalyticsHelper::logEvent(
        "Assesment", "Photo_Per_Assesment_" + std::to_string(appDelegate().photoCapturedPerAssesment), 0);
    appDelegate().photoCapturedPerAssesment = 0;
  }
  if (appDelegate().notesCapturedPerAssesment > 0) {
    AnalyticsHelper::logEvent(
        "Assesment", "Notes_Per_Assesment_" + std::to_string(appDelegate().notesCapturedPerAssesment), 0);
    appDelegate().notesCapturedPerAssesment = 0;
  }
}

void LoadAssessmentVC::viewDidDisappear(bool animated) {
  ScreenBase::viewDidDisappear(animated);
  // Takes down the loading or deleting overlay that may still be up when another screen takes
  // over.
  hideOverlay();
}

void LoadAssessmentVC::viewDidLayoutSubviews() {
  ScreenBase::viewDidLayoutSubviews();
  // Three cards a row at any width: a new width sizes the cards again.
  auto collection = uiAssessmentCollectionView.lock();
  // laidOutWidth_ is stored by reloadGrid; an unchanged width stops here, so layout passes do not
  // reload the grid each time.
  if (!collection || collection->bounds().width() == laidOutWidth_) return;
  reloadGrid();
}

// The list and its picks ------------------------------------------------------------------------------

void LoadAssessmentVC::fetchAssessments() {
  // Picks belong to assessments, not to rows: a new duplicate sorts in above older ones, and a deleted
  // assessment takes its pick with it.
  const auto picked = pickedAssessments();
  try {
    // Sorted by date, newest first. If the fetch throws, the old list and picks stay as they were
    // and the grid is still reloaded.
    assessments = appDelegate().managedObjectContext().fetch<Assessment>(
        {.entityName = Assessment::kEntityName, .sortDescriptors = {{"date", false}}});
    seletedNow.assign(assessments.size(), false);
    for (std::size_t row = 0; row < assessments.size(); ++row) {
      // Matched by pointer, so a pick follows its assessment object to whatever row it now has.
      seletedNow[row] = std::find(picked.begin(), picked.end(), assessments[row]) != picked.end();
    }
  } catch (const std::exception& error) {
    platform::console::writeLine(std::string("error=") + error.what());
  }
  reloadGrid();
}

std::vector<std::shared_ptr<Assessment>> LoadAssessmentVC::pickedAssessments() const {
  std::vector<std::shared_ptr<Assessment>> picked;
  // Both bounds are checked because the two vectors can differ in length, e.g. after clearPicks
  // has grown seletedNow past the list.
  for (std::size_t row = 0; row < assessments.size() && row < seletedNow.size(); ++row) {
    if (seletedNow[row]) picked.push_back(assessments[row]);
  }
  return picked;
}

bool LoadAssessmentVC::anyPicked() const {
  return !pickedAssessments().empty();
}

void LoadAssessmentVC::clearPicks() {
  // Never shrinks the flags: the new size is the larger of the two.
  seletedNow.assign(std::max(seletedNow.size(), assessments.size()), false);
}

void LoadAssessmentVC::reloadGrid() {
  if (auto collection = uiAssessmentCollectionView.lock()) {
    collection->reloadData();
    // Remembers the width the cards were sized for, which viewDidLayoutSubviews compares against.
    laidOutWidth_ = collection->bounds().width();
  }
}

// Buttons and modes -----------------------------------------------------------------------------------

void LoadAssessmentVC::clickBackBtn(Object*) {
  leave();
}

void LoadAssessmentVC::leave() {
  leaveScreen(*this);
}

void LoadAssessmentVC::clickSelect(Object*) {
  toggleSelectMode();
}

void LoadAssessmentVC::clickDublicate(Object*) {
  toggleDuplicateMode();
}

void LoadAssessmentVC::toggleSelectMode() {
  if (editMode) {
    // Leaving select mode keeps the picks: Delete still counts them.
    editMode = false;
    setBorder(uiSelectBtn, Color::white(), 0);
  } else {
    editMode = true;
    clearPicks();
    setBorder(uiSelectBtn, Color::white(), 2.0);
  }
  // Either branch ends duplicate mode, so the two modes are never on together.
  isDublicateMode = false;
  setBorder(uiDublicateBtn, Color::clear(), 0);
  reloadGrid();
}

void LoadAssessmentVC::toggleDuplicateMode() {
  // Turning duplicate mode on and turning it off both drop the picks and end select mode.
  isDublicateMode = !isDublicateMode;
  setBorder(uiDublicateBtn, Color::white(), isDublicateMode ? 2.0 : 0);
  clearPicks();
  editMode = false;
  setBorder(uiSelectBtn, Color::clear(), 0);
  setTitleColor(uiSelectBtn, Color::white());
  reloadGrid();
}

void LoadAssessmentVC::styleSelectButtonForPicks() {
  const Color color = anyPicked() ? Color::yellow() : Color::white();
  setBorder(uiSelectBtn, color, 2.0);
  setTitleColor(uiSelectBtn, color);
}

void LoadAssessmentVC::clickEmail(Object*) {
  // Email works only in select mode; outside it the tap does nothing, even when picks are kept.
  if (!editMode) return;
  AnalyticsHelper::logEvent("Assesment", "Assesment_Email_Selected", 0);
  const auto picked = pickedAssessments();
  if (!picked.empty()) mailAssessments(picked);
}

void LoadAssessmentVC::clcikDelete(Object*) {
  // Unlike Email, Delete also counts picks kept after select mode was left.
  if (!anyPicked()) return;
  askToDelete(platform::ui::localizedText("warning"),
              platform::ui::localizedText("DoYouWantToRemoveTheseAssessments"), PendingDeletion::pickedRows);
}

// Grid --------------------------------------------------------------------------------------------------

int LoadAssessmentVC::numberOfItems(CollectionView&, int) {
  // Every reload asks for the count, so this is where the select button's colour is refreshed.
  if (editMode) styleSelectButtonForPicks();
  return static_cast<int>(assessments.size());
}

std::shared_ptr<platform::ui::CollectionViewCell> LoadAssessmentVC::cellForItem(CollectionView& collection,
                                                                                IndexPath path) {
  auto cell = collection.dequeueReusableCell(AssessmentCollectionCell::kReuseIdentifier, path);
  auto card = std::dynamic_pointer_cast<AssessmentCollectionCell>(cell);
  const auto row = static_cast<std::size_t>(path.row);
  // A cell that is not a card, or a row past the list, comes back unfilled.
  if (!card || row >= assessments.size()) return cell;
  const auto& assessment = assessments[row];
  // The card reports its menu choices back to this screen.
  card->delegate = sharedAs<LoadAssessmentVC>();
  card->superViewVC = sharedAs<ViewController>();
  card->assessment = assessment;
  if (auto label = card->uiAssessmentNameLabel.lock()) label->setText(text(assessment->trialNumber()));
  if (auto label = card->uiAssessmentNumLabel.lock()) {
    label->setText(platform::ui::localizedText("ass") + " " + text(assessment->assessmentOrder()) + " " +
                   text(assessment->daaNumber()) + "DAA");
  }
  if (auto label = card->uiAssessmentSequenceLabel.lock()) label->setText(std::to_string(path.row + 1));
  if (auto label = card->uiAssessmentDateLabel.lock()) {
    const auto date = assessment->date();
    label->setText(date ? platform::DateFormatter("dd/MM/yyyy").string(*date) : "");
  }
  // Picks show yellow only in select mode; outside it they are kept but not shown.
  const bool picked = editMode && row < seletedNow.size() && seletedNow[row];
  if (picked) {
    card->setBackgroundColor(Color::yellow());
    if (assessment->assessmentLocked()) styleSelectButtonForPicks();
  } else {
    // Locked assessments show green, all others white.
    card->setBackgroundColor(assessment->assessmentLocked() ? Color::green() : Color::white());
  }
  return cell;
}

std::optional<platform::ui::Size> LoadAssessmentVC::sizeForItem(CollectionView& collection, IndexPath) {
  // 20 points are taken off before dividing by three: a grid 380 wide gives cards 120 wide. Height
  // is 80 on phones and 115 elsewhere.
  return platform::ui::Size{(collection.bounds().width() - 20) / 3, isPhone() ? 80.0 : 115.0};
}

void LoadAssessmentVC::willEndDragging(platform::ui::ScrollView& grid, platform::ui::Point,
                                       platform::ui::Point& targetContentOffset) {
  const double width = grid.frame().width();
  if (width <= 0) return;
  // Logs the page the drag will end on as a fraction of the grid width: an offset of 600 on a grid
  // 300 wide prints 2.
  platform::console::writeLine(platform::shortestDoubleText(targetContentOffset.x / width));
}

void LoadAssessmentVC::didSelectItem(CollectionView&, IndexPath path) {
  didSelectItem(path.row);
}

void LoadAssessmentVC::didSelectItem(int row) {
  // Spoken numbers land here too, so the row is checked first.
  if (row < 0 || row >= static_cast<int>(assessments.size())) return;
  const auto index = static_cast<std::size_t>(row);
  if (isDublicateMode) {
    auto collection = uiAssessmentCollectionView.lock();
    if (!collection) return;
    // Scrolls and lays out first, because visibleCell only finds a card that is on screen.
    collection->scrollToItem(IndexPath{0, row});
    collection->layoutIfNeeded();
    if (auto* card = dynamic_cast<AssessmentCollectionCell*>(collection->visibleCell(IndexPath{0, row})))
      card->showLongPressMenu();
  } else if (editMode) {
    // Grows the flags when they are too short for this row.
    if (seletedNow.size() <= index) seletedNow.resize(assessments.size(), false);
    seletedNow[index] = !seletedNow[index];
    if (auto collection = uiAssessmentCollectionView.lock()) collection->layoutIfNeeded();
    reloadGrid();
  } else {
    // The assessment tapped now is the one that opens, whatever the grid shows a second later.
    openAfterOverlay(assessments[index], platform::ui::localizedText("loading") + "...");
  }
}

void LoadAssessmentVC::openAfterOverlay(const std::shared_ptr<Assessment>& assessment,
                                        const std::string& overlayText) {
  // The overlay stays up until viewDidDisappear hides it.
  showProgress(overlayText);
  std::weak_ptr<Object> weakSelf = weak_from_this();
  // The work waits kOverlayDelay behind the overlay; if the screen is gone by then, nothing
  // happens.
  platform::asyncAfter(kOverlayDelay, [weakSelf, assessment] {
    auto self = std::static_pointer_cast<LoadAssessmentVC>(weakSelf.lock());
    if (!self) return;
    if (auto collection = self->uiAssessmentCollectionView.lock()) {
      for (auto* cell : collection->visibleCells()) {
        auto* card = dynamic_cast<AssessmentCollectionCell*>(cell);
        // Resets the highlight on whichever visible card now shows the opened assessment.
        if (card != nullptr && card->assessment == assessment) card->setBackgroundColor(Color::white());
      }
    }
    self->selectedAssessment = assessment;
    self->performSegue(kGoPlotTable, self.get());
  });
}

void LoadAssessmentVC::hideOverlay() {
  platform::ui::ProgressOverlay::hide(view(), true);
}

// Deleting -----------------------------------------------------------------------------------------------

void LoadAssessmentVC::askToDelete(const std::string& title, const std::string& message,
                                   PendingDeletion question) {
  // Only one question is pending at a time; a new one replaces the last.
  pendingDeletion_ = question;
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertTitle = title;
  manager.alertContent = message;
  manager.showYesNoAlert();
}

bool LoadAssessmentVC::didClickYes() {
  // Read and cleared in one step, so a second Yes does nothing. A Yes with nothing pending just
  // returns true.
  const PendingDeletion question = std::exchange(pendingDeletion_, PendingDeletion::none);
  if (question == PendingDeletion::none) return true;
  showProgress(platform::ui::localizedText("deleting") + "...");
  std::weak_ptr<Object> weakSelf = weak_from_this();
  platform::asyncAfter(kOverlayDelay, [weakSelf, question] {
    auto self = std::static_pointer_cast<LoadAssessmentVC>(weakSelf.lock());
    if (!self) return;
    if (question == PendingDeletion::pickedRows) {
      self->deleteSelectedAssessments();
    } else {
      self->deleteMenuAssessment();
    }
  });
  return true;
}

void LoadAssessmentVC::deleteSelectedAssessments() {
  bool stored = true;
  // Walks the rows from the end, so erasing a row never shifts rows still to visit. The first
  // failed save ends the walk.
  for (std::size_t row = std::min(assessments.size(), seletedNow.size()); stored && row-- > 0;) {
    if (!seletedNow[row]) continue;
    const auto assessment = assessments[row];
    stored = deleteAssessment(assessment);
    if (stored) seletedNow.erase(seletedNow.begin() + static_cast<std::ptrdiff_t>(row));
  }
  finishDeletion(stored);
}

void LoadAssessmentVC::deleteMenuAssessment() {
  // Taken and cleared at once. A missing target, or one no longer in the list, deletes nothing and
  // counts as stored.
  const auto target = std::exchange(menuDeletionTarget_, nullptr);
  const auto row = std::find(assessments.begin(), assessments.end(), target);
  bool stored = true;
  if (target && row != assessments.end()) {
    // The pick flag leaves with its row, so the other picks stay on their assessments.
    const auto index = row - assessments.begin();
    stored = deleteAssessment(target);
    if (stored && static_cast<std::size_t>(index) < seletedNow.size())
      seletedNow.erase(seletedNow.begin() + index);
  }
  finishDeletion(stored);
}

void LoadAssessmentVC::finishDeletion(bool stored) {
  reloadGrid();
  hideOverlay();
  // A refused save shows the storage-full notice; the reloaded grid already shows what stayed.
  if (!stored) showNotice(*this, kStorageFullNotKeptKey);
}

// The store first, the layout after: a layout that stays behind is nobody's, and the next assessment of
// its key title clears it before it starts; a layout removed for an assessment that stays would be lost.
bool LoadAssessmentVC::deleteAssessment(const std::shared_ptr<Assessment>& assessment) {
  // Worked out while the assessment is still in the list and readable.
  const auto layoutKeys = layoutKeysOnlyItReads(*assessment);
  if (!deleteFromStore(assessment)) return false;
  removeLayout(layoutKeys);
  // Leaves the list only after the save succeeds; the caller removes its pick flag.
  std::erase(assessments, assessment);
  return true;
}

std::vector<std::string> LoadAssessmentVC::layoutKeysOnlyItReads(const Assessment& assessment) const {
  const std::string keyTitle = plotLayoutKeyTitle(assessment);
  // Another assessment with the same trial, order and DAA reads its plot layout under the same keys.
  const bool shared = std::any_of(assessments.begin(), assessments.end(), [&](const auto& other) {
    // Two assessments with the same key title share the layout, so deleting either leaves it in
    // place while the other remains.
    return other.get() != &assessment && assessmentKeyTitle(*other) == keyTitle;
  });
  return shared ? std::vector<std::string>{} : plotLayoutKeys(keyTitle);
}

bool LoadAssessmentVC::deleteFromStore(const std::shared_ptr<Assessment>& assessment) {
  appDelegate().managedObjectContext().deleteObject(assessment);
  // A refusal (the device full) is rolled back in the context: the assessment stays as stored.
  return appDelegate().saveContext();
}

void LoadAssessmentVC::removeLayout(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  // Should the settings file be full, the layout stays behind, harmless as said above.
  if (!platform::UserDefaults::standard().setAndRemoveValues({}, keys))
    platform::console::writeLine(
        "The plot layout of a deleted assessment stays until its key title is used again");
}

// Card menu -----------------------------------------------------------------------------------------------
// Each answer takes the card's assessment as it arrives: a card is reused for other rows while the
// deferred work waits.

void LoadAssessmentVC::didLongPressAssessment(const std::shared_ptr<Assessment>& assessment) {
  // Kept for the spoken duplicate commands, which act on the last long-pressed card.
  selectedLongPreseeAssessment = assessment;
  platform::console::writeLine(text(assessment->trialNumber()));
}

bool LoadAssessmentVC::didClickOpen(const Cell& cell) {
  // A card without an assessment ignores the menu; every branch returns true.
  if (!cell || !cell->assessment) return true;
  openAfterOverlay(cell->assessment, platform::ui::localizedText("loading") + "..");
  return true;
}

void LoadAssessmentVC::startDuplicate(const std::shared_ptr<Assessment>& assessment, bool withoutChange) {
  // true makes the plain copy, false the copy with changes; prepare reads this flag.
  duplicateModeChange = withoutChange;
  selectedAssessment = assessment;
  performSegue(kGoNaming, this);
}

bool LoadAssessmentVC::didClickDuplicate(const Cell& cell) {
  if (cell && cell->assessment) startDuplicate(cell->assessment, true);
  return true;
}

bool LoadAssessmentVC::didClickDuplicateAndChange(const Cell& cell) {
  if (cell && cell->assessment) startDuplicate(cell->assessment, false);
  return true;
}

bool LoadAssessmentVC::didClickChangeTarget(const Cell& cell) {
  if (!cell || !cell->assessment) return true;
  selectedAssessment = cell->assessment;
  performSegue(kGoCounts, this);
  return true;
}

bool LoadAssessmentVC::didClickSendEmail(const Cell& cell) {
  if (!cell || !cell->assessment) return true;
  selectedAssessment = cell->assessment;
  mailAssessments({cell->assessment});
  return true;
}

bool LoadAssessmentVC::didClickDelete(const Cell& cell) {
  if (!cell || !cell->assessment) return true;
  menuDeletionTarget_ = cell->assessment;
  // Unlike the question for picked rows, these texts are fixed rather than localized, and they
  // name the assessment's ID.
  askToDelete("Warning!", "Do you want to remove " + text(cell->assessment->assessmentID()) + " ??",
              PendingDeletion::menuAssessment);
  return true;
}

void LoadAssessmentVC::mailAssessments(const std::vector<std::shared_ptr<Assessment>>& chosen) {
  auto composer = makeAssessmentMailComposer(chosen, sharedAs<LoadAssessmentVC>());
  // Only an alert is kept, for the spoken "ok"; when the composer is presented, the earlier alert
  // stays stored.
  if (auto alert = sendAssessmentMail(*this, composer, libraryNoMailAlertTexts())) sendMailErrorAlert = alert;
}

// Segues -------------------------------------------------------------------------------------------------

AssessmentCreatingData LoadAssessmentVC::targetChangeRecord(const Assessment& assessment) {
  // Built like assessmentDisplayName, but with two blanks after the localized text and without
  // removing control characters.
  return targetChangeRecordOf(
      assessment, text(assessment.trialNumber()) + "_" + platform::ui::localizedText("ass") + "  " +
                      text(assessment.assessmentOrder()) + "_" + text(assessment.daaNumber()) + "DAA");
}

void LoadAssessmentVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  // selectedAssessment was set just before performSegue, so each destination receives the
  // assessment it was chosen for.
  if (auto* plotTable = segue.destinationAs<TreatmentTableVC>()) plotTable->assessment = selectedAssessment;
  if (auto* counts = segue.destinationAs<NumberOfAssementAttributeVC>(); counts && selectedAssessment) {
    counts->assessment = targetChangeRecord(*selectedAssessment);
    counts->changeMode = true;
    counts->selectedAssessment = selectedAssessment;
  }
  if (auto* naming = segue.destinationAs<NamingOfAssVC>()) {
    naming->selectedAssessment = selectedAssessment;
    // typeOfDisplay carries the same flag as the state chosen below.
    naming->typeOfDisplay = duplicateModeChange;
    // The plain copy is made at once by the naming screen; the copy with changes goes through the wizard.
    naming->namingOfAssState = duplicateModeChange ? NamingOfAssState::duplicateAndChangeAssessment
                                                   : NamingOfAssState::duplicateAssessment;
  }
}

// Voice commands -------------------------------------------------------------------------------------------

void LoadAssessmentVC::dismissPresented(bool animated) {
  if (presentedViewController() != nullptr) dismiss(animated);
}

// Returns true when a command is stored for handleVoiceCommand, and false when it was handled here
// or not recognized.
bool LoadAssessmentVC::speechRecognized(const std::string& word, const std::string& heardText) {
  const auto heard = HeardWord::recognize(word, heardText);
  if (!heard) return false;
  if (heard->is("back")) {
    leave();
    return false;
  }
  // These commands are only stored in voiceTaskName and carried out later by handleVoiceCommand.
  for (const char* deferred : {"select", "scrollup", "up", "scrolldown", "down", "duplicate"}) {
    if (heard->is(deferred)) {
      voiceTaskName = heard->storedWord(deferred);
      return true;
    }
  }
  if (heard->is("email")) {
    clickEmail(nullptr);
    return false;
  }
  if (heard->is("delete")) {
    clcikDelete(nullptr);
    return false;
  }
  if (heard->is("yes")) {
    answerQuestionOnScreen(SpokenAnswer::yes);
    return false;
  }
  if (heard->is("no", "cancel")) {
    answerQuestionOnScreen(SpokenAnswer::no);
    return false;
  }
  if (heard->is("ok")) {
    // Closes the no-mail alert, if one was shown.
    if (sendMailErrorAlert) sendMailErrorAlert->removeFromParent();
    return false;
  }
  const bool withChange = heard->is("duplicatewithchange", "with");
  if (withChange || heard->is("duplicatewithoutchange", "without")) {
    // Whatever is presented, such as the card menu, closes without animation. Without a
    // long-pressed assessment, nothing opens.
    dismissPresented(false);
    if (selectedLongPreseeAssessment) startDuplicate(selectedLongPreseeAssessment, !withChange);
    return true;
  }
  // Words that switch listening on or off end here.
  if (switchVoiceGate(*heard)) return false;
  // Any other word is tried as a 1-based card number: "three" selects row 2, just as a tap would.
  const auto row = spokenNumber(heard->keys(), heard->asHeard());
  if (row && *row >= 1 && *row <= static_cast<std::int64_t>(assessments.size())) {
    didSelectItem(static_cast<int>(*row - 1));
  }
  return false;
}

void LoadAssessmentVC::handleVoiceCommand() {
  // Without the stored speech keys, no command runs.
  const auto keys = loadSpeechKeys();
  if (!keys) return;
  auto is = [&](std::initializer_list<const char*> commands) {
    return isSpeechWordOf(*keys, voiceTaskName, commands);
  };
  if (is({"select"})) {
    toggleSelectMode();
  } else if (is({"scrollup", "up"})) {
    scrollBy({-kScrollStep, -kShortScrollStep});
  } else if (is({"scrolldown", "down"})) {
    scrollBy({kScrollStep, kShortScrollStep});
  } else if (is({"duplicate"})) {
    toggleDuplicateMode();
  } else {
    return;
  }
  // Only a command that was handled resets the match count.
  resetMatchCountLater();
}

// Voice paging ------------------------------------------------------------------------------------------

void LoadAssessmentVC::initScrollPosition() {
  auto collection = uiAssessmentCollectionView.lock();
  if (!collection) return;
  collection->layoutIfNeeded();
  int largest = -1;
  for (const auto& path : collection->indexPathsForVisibleItems()) largest = std::max(largest, path.row);
  // Moves the anchor only when the last visible row index is above 8 on a phone or above 21
  // elsewhere. If row 25 is the last visible, both current and lowest become 20.
  if (largest > (isPhone() ? 8 : 21)) {
    currentIndexPathrow = largest - 5;
    lowestIndexPath = largest - 5;
  }
}

void LoadAssessmentVC::scrollBy(std::initializer_list<int> steps) {
  // Takes the first step that keeps the row between lowestIndexPath and the last row. At row 20 of
  // 25 rows, +9 gives 29, which is too far, so +3 gives 23.
  const int last = static_cast<int>(assessments.size()) - 1;
  for (int step : steps) {
    const int row = currentIndexPathrow + step;
    if (row >= lowestIndexPath && row <= last) {
      currentIndexPathrow = row;
      scrollToRow(row);
      return;
    }
  }
}

void LoadAssessmentVC::scrollToRow(int row) {
  auto collection = uiAssessmentCollectionView.lock();
  if (!collection) return;
  // Resets the vertical offset to the top before scrolling to the row.
  collection->setContentOffset({collection->contentOffset().x, 0});
  collection->scrollToItem(IndexPath{0, row});
}

}  // namespace ftq
