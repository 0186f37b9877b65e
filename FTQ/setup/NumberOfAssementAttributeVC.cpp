/*
 * Lets the user set the treatment, replication and target counts for the assessment being set up.
 * The three count labels are gathered into labelCollection in that fixed order, and selectIndex
 * marks the one that is edited: its border is yellow. Number keys, next/previous, taps and spoken
 * words all act on the selected label. Confirm checks that every count is a whole number above
 * zero, writes them into the record and shows the condition alert. A yes answer logs the target
 * count and segues, and prepare hands the record and the mode flags to the target screen.
 */
#include "FTQ/setup/NumberOfAssementAttributeVC.h"

#include <algorithm>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/setup/NamingOfTargetVCNew.h"
#include "FTQ/setup/VoiceInput.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_editing.h"

namespace ftq {

using platform::ui::Label;
using platform::ui::Object;

namespace {

// A count holds at most two characters, whether typed on the pad or spoken, so 99 is the largest
// that can be entered.
constexpr std::size_t kCountDigits = 2;
// Seconds passed to rearmVoiceControlLater after a spoken command that keeps this screen
// listening.
constexpr double kRearmDelay = 2.0;

// A count as stored: the label's digits as a whole number in decimal ("07" → "7"); nothing when the text
// is no whole number.
std::optional<std::string> wholeNumberText(const std::string& text) {
  auto number = platform::parseStrictInteger(text);
  if (!number) return std::nullopt;
  return std::to_string(*number);
}

}  // namespace

void NumberOfAssementAttributeVC::registerClass() {
  platform::ui::registerClass<NumberOfAssementAttributeVC>("NumberOfAssementAttributeVC", "ScreenBase")
      .outlet("uiTreatmentCountLabel", &NumberOfAssementAttributeVC::uiTreatmentCountLabel)
      .outlet("uiRepetitionCountLabel", &NumberOfAssementAttributeVC::uiRepetitionCountLabel)
      .outlet("uiTargetCountLabel", &NumberOfAssementAttributeVC::uiTargetCountLabel)
      .outlet("uiTitleLabel", &NumberOfAssementAttributeVC::uiTitleLabel)
      .outletCollection("uiNumBtn", &NumberOfAssementAttributeVC::uiNumBtn)
      .action("selectLabel:", &NumberOfAssementAttributeVC::selectLabel)
      .action("clickNumber:", &NumberOfAssementAttributeVC::clickNumber)
      .action("clickNext:", &NumberOfAssementAttributeVC::clickNext)
      .action("clickPrev:", &NumberOfAssementAttributeVC::clickPrev)
      .action("confirm:", &NumberOfAssementAttributeVC::confirm)
      .action("backToBeforePage:", &NumberOfAssementAttributeVC::backToBeforePage);
}

void NumberOfAssementAttributeVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // Runs first so that labelCollection is filled; tap recognizers go only on labels whose outlets
  // exist.
  setupLabels();
  for (const auto& label : labelCollection) {
    label->setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    // When the tap comes through the recognizer, sender is the recognizer, and selectLabel finds
    // the tapped label through its view.
    tap->addTarget(shared_from_this(), "selectLabel:", [this](Object* sender) { selectLabel(sender); });
    label->addGestureRecognizer(tap);
  }
}

void NumberOfAssementAttributeVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void NumberOfAssementAttributeVC::setupLabels() {
  for (const auto& key : uiNumBtn) key->titleLabel().setTextAlignment(platform::ui::TextAlignment::center);
  labelCollection.clear();
  // This order fixes the positions 0 treatments, 1 replications and 2 targets. confirmCounts,
  // prepare and the spoken-word handling rely on these positions.
  for (const auto& outlet : {uiTreatmentCountLabel, uiRepetitionCountLabel, uiTargetCountLabel}) {
    if (auto label = outlet.lock()) labelCollection.push_back(label);
  }
  // Called before the early return so the selection border shows even when there is no record to
  // display.
  highlightSelectedLabel();
  // With fewer than three labels, the fixed indexes below would run past the vector, so no counts
  // are shown.
  if (labelCollection.size() < 3 || !assessment) return;
  auto show = [](Label& label, const std::optional<std::string>& count) {
    label.setText(count.value_or(""));
  };
  // In change mode treatments and replications are greyed and the selection moves to targets.
  // selectLabel, clickNext and clickPrev then refuse any other label.
  if (changeMode) {
    if (auto title = uiTitleLabel.lock()) title->setText(platform::ui::localizedText("Change the Target"));
    labelCollection[0]->setTextColor(platform::ui::Color::lightGray());
    labelCollection[1]->setTextColor(platform::ui::Color::lightGray());
    show(*labelCollection[0], assessment->totalNumberOfTreatment);
    show(*labelCollection[1], assessment->Repetition);
    show(*labelCollection[2], assessment->noOfAssTarget);
    selectIndex = 2;
    highlightSelectedLabel();
  } else if (duplicateModeChange) {
    show(*labelCollection[0], assessment->totalNumberOfTreatment);
    show(*labelCollection[1], assessment->Repetition);
    show(*labelCollection[2], assessment->noOfAssTarget);
  }
}

void NumberOfAssementAttributeVC::highlightSelectedLabel() {
  for (std::size_t position = 0; position < labelCollection.size(); ++position) {
    auto& layer = labelCollection[position]->layer();
    layer.borderWidth = 3;
    // kNothingSelected is 3 and matches no position, so every border is black in that state.
    layer.borderColor = static_cast<int>(position) == selectIndex ? platform::ui::Color::yellow()
                                                                  : platform::ui::Color::black();
  }
}

Label* NumberOfAssementAttributeVC::selectedLabel() const {
  // Returns null for kNothingSelected, so key presses, clear, delete and spoken numbers change
  // nothing then.
  if (selectIndex < 0 || selectIndex >= static_cast<int>(labelCollection.size())) return nullptr;
  return labelCollection[static_cast<std::size_t>(selectIndex)].get();
}

void NumberOfAssementAttributeVC::select(int position) {
  selectIndex = position;
  // The next key press empties the label first, so a new digit replaces the old count instead of
  // being appended to it.
  newEdit = true;
  highlightSelectedLabel();
}

void NumberOfAssementAttributeVC::selectLabel(Object* sender) {
  // sender is either the tap recognizer, whose view is the label, or the label itself.
  auto* recognizer = dynamic_cast<platform::ui::GestureRecognizer*>(sender);
  const platform::ui::View* tapped =
      recognizer ? recognizer->view() : dynamic_cast<platform::ui::View*>(sender);
  auto found = std::find_if(labelCollection.begin(), labelCollection.end(),
                            [&](const auto& label) { return label.get() == tapped; });
  if (found == labelCollection.end()) return;
  const int position = static_cast<int>(found - labelCollection.begin());
  // In change mode only the targets label reacts, and tapping it empties it at once.
  if (changeMode) {
    if (position != 2) return;
    (*found)->setText("");
  }
  select(position);
}

void NumberOfAssementAttributeVC::clickNumber(Object* sender) {
  auto* label = selectedLabel();
  auto* key = dynamic_cast<platform::ui::Button*>(sender);
  if (!label || !key) return;
  // Example: the label shows "12" and was just selected; pressing key 5 leaves "5", not "125".
  if (newEdit) {
    label->setText("");
    newEdit = false;
  }
  // Counted in characters: with "12" shown, a third key press is ignored.
  if (platform::ui::characters(label->text()).size() >= kCountDigits) return;
  label->setText(label->text() + key->title(platform::ui::kControlStateNormal).value_or(""));
}

void NumberOfAssementAttributeVC::clickNext(Object*) {
  if (changeMode) return;
  newEdit = true;
  // Next walks 0→1→2→3 (nothing selected) and stops there; previous stops at 0.
  if (selectIndex < kNothingSelected) ++selectIndex;
  highlightSelectedLabel();
}

void NumberOfAssementAttributeVC::clickPrev(Object*) {
  if (changeMode) return;
  newEdit = true;
  if (selectIndex > 0) --selectIndex;
  highlightSelectedLabel();
}

bool NumberOfAssementAttributeVC::areCountsValid() const {
  if (labelCollection.empty()) return false;
  return std::all_of(labelCollection.begin(), labelCollection.end(), [](const auto& label) {
    // "0", an empty label or anything parseStrictInteger rejects makes confirm fail; an empty
    // collection fails too.
    auto number = platform::parseStrictInteger(label->text());
    return number && *number > 0;
  });
}

void NumberOfAssementAttributeVC::confirm(Object*) {
  confirmCounts();
}

void NumberOfAssementAttributeVC::confirmCounts() {
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertTitle = "";
  // Nothing is written into the record when the counts are invalid or there is no record; only the
  // warning shows.
  if (!areCountsValid() || !assessment) {
    manager.alertContent = platform::ui::localizedText("PleaseFILLEachFIELDMandatory");
    manager.showWarningAlert();
    return;
  }
  assessment->totalNumberOfTreatment = wholeNumberText(labelCollection[0]->text());
  assessment->Repetition = wholeNumberText(labelCollection[1]->text());
  assessment->noOfAssTarget = wholeNumberText(labelCollection[2]->text());
  // One count per line, for example "12\n4\n3".
  manager.alertContent = *assessment->totalNumberOfTreatment + "\n" + *assessment->Repetition + "\n" +
                         *assessment->noOfAssTarget;
  manager.showAssessmentConditionAlert();
}

bool NumberOfAssementAttributeVC::didClickYes() {
  proceedToTargets();
  return true;
}

void NumberOfAssementAttributeVC::proceedToTargets() {
  // With no record, the logged event name ends in an empty suffix.
  const std::string targets = assessment ? assessment->noOfAssTarget.value_or("") : "";
  AnalyticsHelper::logEvent("Assesment", "Target_Per_Assesment_" + targets, 0);
  performSegue(kGoTargets, this);
}

void NumberOfAssementAttributeVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  auto* targets = segue.destinationAs<NamingOfTargetVCNew>();
  auto targetLabel = uiTargetCountLabel.lock();
  // Without a destination, a targets label, its text or a record, nothing is passed and the target
  // screen gets no record.
  if (!targets || !targetLabel || targetLabel->text().empty() || !assessment) return;
  // Stores the targets count again from the label as the record goes to the target screen.
  assessment->noOfAssTarget = wholeNumberText(targetLabel->text());
  // A change of targets carries the selected assessment's trial, DAA, GPS code and order into the
  // record, and flags the target screen to work in change mode.
  if (changeMode && selectedAssessment) {
    assessment->trialNumber = selectedAssessment->trialNumber();
    assessment->daaNumber = selectedAssessment->daaNumber();
    assessment->gpsCode = selectedAssessment->gpsCode();
    assessment->assessmentOrder = selectedAssessment->assessmentOrder();
    targets->selectedAssessment = selectedAssessment;
    targets->changeMode = true;
  } else if (duplicateModeChange) {
    targets->selectedAssessment = selectedAssessment;
    targets->duplicateModeChange = true;
  }
  targets->assessmentCreatingData = assessment;
}

void NumberOfAssementAttributeVC::backToBeforePage(Object*) {
  leaveScreen(*this);
}

std::optional<bool> NumberOfAssementAttributeVC::shouldChangeCharactersInRange(
    platform::ui::TextField& field, platform::ui::TextRange range, const std::string& replacement) {
  auto edited = platform::ui::replacingUtf16Range(field.text(), range, replacement);
  if (!edited) return false;
  // When nothing is selected the field takes up to 3 UTF-16 units, otherwise up to 2. An edit that
  // cannot be applied to the text is refused.
  const int limit = selectIndex == kNothingSelected ? 4 : 3;
  return platform::ui::utf16Length(*edited) < limit;
}

void NumberOfAssementAttributeVC::rearmVoiceControl() {
  rearmVoiceControlLater(sharedAs<NumberOfAssementAttributeVC>(), kRearmDelay);
}

bool NumberOfAssementAttributeVC::speechRecognized(const std::string& word, const std::string& text) {
  // Words that are not recognized return false at once. The commands back, previous, next, yes,
  // clear and the field names return true; save, no, delete, gate words and numbers return false.
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  auto moveTo = [&](int position) {
    selectIndex = position;
    highlightSelectedLabel();
    rearmVoiceControl();
    return true;
  };
  if (heard->is("back")) return backToBeforePage(nullptr), true;
  // The comma operator runs the action first and then yields the listed result.
  if (heard->is("save")) return confirm(nullptr), false;
  if (heard->is("previous")) return clickPrev(nullptr), rearmVoiceControl(), true;
  if (heard->is("next")) return clickNext(nullptr), rearmVoiceControl(), true;
  if (heard->is("yes")) return answerQuestionOnScreen(SpokenAnswer::yes), true;
  if (heard->is("no")) return answerQuestionOnScreen(SpokenAnswer::no), false;
  if (heard->is("clear")) {
    if (auto* label = selectedLabel()) label->setText("");
    rearmVoiceControl();
    return true;
  }
  if (heard->is("delete")) {
    if (auto* label = selectedLabel(); label && !label->text().empty()) {
      if (auto shortened = platform::ui::replacingUtf16Range(
              label->text(), platform::ui::lastCharacterRange(label->text()), "")) {
        label->setText(*shortened);
      }
    }
    return false;
  }
  if (heard->is("numberOfTreatments", "treatment", "treatments")) return moveTo(0);
  if (heard->is("numberOfReplications", "Replication", "Replications")) return moveTo(1);
  if (heard->is("numberOfTarget", "Target", "Targets")) return moveTo(2);
  // Asking for the subsample field selects nothing, so spoken numbers are ignored until another
  // count is chosen.
  if (heard->is("numberOfSubsample", "subsample", "subsamples")) return moveTo(kNothingSelected);
  // Gate words are handled here before any attempt to read the text as a number.
  if (switchVoiceGate(*heard)) return false;
  const std::string lowered = platform::lowercased(text);
  // If the lowercased text is one of the heard word's keys, its stored word is used; otherwise the
  // raw text is.
  enterSpokenNumber(heard->keys().contains(lowered) ? heard->storedWord(lowered) : text);
  return false;
}

void NumberOfAssementAttributeVC::enterSpokenNumber(const std::string& text) {
  auto* label = selectedLabel();
  if (!label) return;
  // Text that spokenNumberForField cannot turn into a count of at most two digits leaves the label
  // unchanged.
  if (auto number = spokenNumberForField(text, kCountDigits)) label->setText(*number);
}

}  // namespace ftq
