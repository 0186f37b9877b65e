/*
 * Shared behaviour of the wizard's target-step forms: navigation buttons, the delayed build or
 * rebuild of the assessment, the result screen, row helpers and the voice-command dispatcher. A
 * yes to the build question shows the overlay and schedules the build. The build first clears any
 * leftover plot layout, then calls the form's createAssessment or rebuildAssessment and compares
 * the app's refused-save count before and after. showAssessmentTable then either opens the plot
 * table through kGoPlotTable, where prepare hands over the assessment, or explains why nothing was
 * built. Speech words are tried in a fixed order, and only the first match acts.
 */
#include "FTQ/setup/TargetStepScreen.h"

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/StoredNumbers.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/VoiceInput.h"
#include "FTQ/shell/HomeVC.h"
#include "FTQ/shell/PlotTableInput.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_editing.h"

namespace ftq {

void TargetStepScreen::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void TargetStepScreen::viewWillDisappear(bool animated) {
  ScreenBase::viewWillDisappear(animated);
  // The overlay is hidden here too, so one left by a build still waiting does not outlive the
  // screen. Clearing the map drops every token taken by observeUntilDisappearing.
  platform::ui::ProgressOverlay::hide(view(), true);
  observers_.clear();
}

void TargetStepScreen::prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object*) {
  // Only a plot-table destination receives the assessment; any other segue is left alone.
  if (auto* plotTable = dynamic_cast<PlotTableInput*>(&segue.destination())) {
    plotTable->openAssessment(assessment, true);
  }
}

int TargetStepScreen::rowCount() const {
  if (!assessmentCreatingData) return 0;
  // A record whose stored count is missing or unreadable gives 0 rows, just as no record does.
  return storedCount(assessmentCreatingData->noOfAssTarget).value_or(0);
}

void TargetStepScreen::clickMainMeunBtn(platform::ui::Object*) {
  popToHome(*this);
}

void TargetStepScreen::clickBackBtn(platform::ui::Object*) {
  leaveScreen(*this);
}

// Building.

bool TargetStepScreen::didClickYes() {
  // The work is delayed by kBuildDelay so the overlay can show first; the method returns true at
  // once, before anything is built.
  showProgress(platform::ui::localizedText("creating") + "..");
  // A weak pointer lets a screen closed during the delay go away, in which case the build never
  // runs.
  std::weak_ptr<TargetStepScreen> screen = sharedAs<TargetStepScreen>();
  platform::asyncAfter(kBuildDelay, [screen] {
    auto self = screen.lock();
    if (!self) return;
    // A leftover layout that cannot be removed counts as full storage: the assessment is cleared
    // and the storage notice is shown.
    if (!self->leftoverLayoutCleared()) {
      self->assessment = nullptr;
      self->showAssessmentTable(true);
      return;
    }
    // Any save refused during the build raises this count, so a build that hit full storage is
    // reported as such even when it returned an assessment.
    const auto refusedBefore = AppDelegate::shared().refusedSaves();
    self->assessment = self->changeMode ? self->rebuildAssessment() : self->createAssessment();
    self->showAssessmentTable(AppDelegate::shared().refusedSaves() != refusedBefore);
  });
  return true;
}

bool TargetStepScreen::leftoverLayoutCleared() const {
  if (changeMode || !assessmentCreatingData) return true;
  return clearLeftoverPlotLayout(AppDelegate::shared(), assessmentKeyTitle(*assessmentCreatingData));
}

void TargetStepScreen::showAssessmentTable(bool storageFull) {
  platform::ui::ProgressOverlay::hide(view(), true);
  // The storage case is checked first, so it wins even when an assessment was returned.
  if (storageFull) {
    showNotice(*this, kStorageFullNotKeptKey);
    return;
  }
  if (!assessment) {
    // The store and the rows stay as they were, for another try.
    showWarning(platform::ui::localizedText("assessmentNotBuilt"));
    return;
  }
  showWarning(platform::ui::localizedText("assTableIsEstablishedAutosavingFunctionisON"));
  performSegue(kGoPlotTable, this);
}

void TargetStepScreen::showWarning(const std::string& content) {
  CustomAlertManager manager;
  manager.delegator = sharedAs<platform::ui::ViewController>();
  manager.alertContent = content;
  manager.alertTitle = "";
  manager.showWarningAlert();
}

// Rows.

void TargetStepScreen::setTargetName(int row, const std::string& name) {
  // Negative or too-large rows are ignored; the vector is never grown here.
  if (row >= 0 && row < static_cast<int>(targetName.size())) targetName[static_cast<std::size_t>(row)] = name;
}

platform::ui::Rect TargetStepScreen::frameInView(const platform::ui::View& control) {
  const auto bounds = control.bounds();
  // Only the origin is converted to the view's coordinates and the size is kept: bounds 100×30
  // whose origin lands at (20, 200) give Rect(20, 200, 100, 30).
  const auto origin = control.convert(bounds.origin, view());
  return platform::ui::Rect(origin.x, origin.y, bounds.width(), bounds.height());
}

void typeUpperCased(platform::ui::TextField& field, platform::ui::TextRange range,
                    const std::string& replacement) {
  if (auto edited = platform::ui::replacingUtf16Range(field.text(), range, replacement)) {
    // The whole edited text is upper-cased, not only the replacement: "ab" plus a typed "c"
    // becomes "ABC".
    field.setText(platform::uppercased(*edited));
  }
}

// Voice commands.

bool TargetStepScreen::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  // The return value is true after back, yes, the main menu and row commands that answer true. It
  // is false after no, a gate switch, confirmation and any other word.
  if (heard->is("back")) return clickBackBtn(nullptr), true;
  if (heard->is("yes")) return answerQuestionOnScreen(SpokenAnswer::yes), true;
  if (heard->is("no")) return answerQuestionOnScreen(SpokenAnswer::no), false;
  if (const auto answer = rowCommand(*heard)) return *answer;
  if (switchVoiceGate(*heard)) return false;
  // The main-menu word is matched as it was heard, not upper-cased.
  if (const std::string value = heard->storedWord("mainMenu"); !value.empty() && heard->asHeard() == value) {
    return clickMainMeunBtn(nullptr), true;
  }
  if (asksToConfirm(*heard)) return confirmAllTargetName(nullptr), false;
  otherWords(*heard, text);
  return false;
}

void TargetStepScreen::otherWords(const HeardWord& heard, const std::string&) {
  platform::console::writeLine(heard.asHeard());
}

void TargetStepScreen::rearmVoiceControl() {
  rearmVoiceControlLater(sharedAs<TargetStepScreen>(), kRearmDelay);
}

}  // namespace ftq
