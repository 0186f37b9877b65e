/*
 * Every show operation follows one path. It instantiates a storyboard scene by identifier and
 * casts it to the expected class, lets a lambda copy the manager's texts and, for most alerts, the
 * presenter-as-delegate into the alert's fields, then presents it over the presenter. The manager
 * keeps nothing after the call, so one local value per show is enough. Answers travel from the
 * alert back to the presenter through CustomAlertDelegate.
 */
#include "FTQ/kit/CustomAlertManager.h"

#include "FTQ/kit/CustomAssessmentConditionAlertVC.h"
#include "FTQ/kit/CustomBioYesNoAlertVC.h"
#include "FTQ/kit/CustomDateTreatmentVC.h"
#include "FTQ/kit/CustomEmailAlert.h"
#include "FTQ/kit/CustomEmailUnlockAlert.h"
#include "FTQ/kit/CustomGPSConfirmAlertVC.h"
#include "FTQ/kit/CustomLongPressAlertVC.h"
#include "FTQ/kit/CustomNonAPIInfoAlert.h"
#include "FTQ/kit/CustomTargetInfoView.h"
#include "FTQ/kit/CustomTreatmentVC.h"
#include "FTQ/kit/CustomWarningAlertVC.h"
#include "FTQ/kit/CustomWarningTreatmentVC.h"
#include "FTQ/kit/CustomYesNoAlertVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "platform/ui/storyboard.h"

namespace ftq {

using platform::ui::ModalPresentationStyle;

namespace {

template <class Screen>
std::shared_ptr<Screen> instantiate(const platform::ui::ViewController& presenter,
                                    const std::string& identifier) {
  // A presenter that was not loaded from a storyboard has none, and no alert can be made for it.
  const auto& storyboard = presenter.storyboard();
  if (!storyboard) return nullptr;
  // dynamic_pointer_cast yields null when the scene under `identifier` is of another class, so a
  // mismatched identifier shows nothing instead of a wrongly typed screen.
  auto screen = std::dynamic_pointer_cast<Screen>(storyboard->instantiateViewController(identifier));
  // The style is set on the alert before it is filled and presented, so every alert from the
  // manager is presented the same way.
  if (screen) screen->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  return screen;
}

}  // namespace

template <class Screen, class Fill>
void CustomAlertManager::show(const std::string& identifier, Fill fill) const {
  // Returns before any instantiation when no presenter is set.
  if (!delegator) return;
  auto alert = instantiate<Screen>(*delegator, identifier);
  if (!alert) return;
  // `fill` runs before present, so the alert has its texts and delegate by the time it is shown.
  fill(*alert);
  // Only matters if the presenter is itself presented later; it changes nothing on screen now.
  delegator->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  delegator->present(std::move(alert), true);
}

template <class Screen>
void CustomAlertManager::handOverTextsAndDelegate(Screen& alert) const {
  // The strings are copied, so changing the manager after the show does not reach the alert.
  alert.alertContent = alertContent;
  alert.alertTitle = alertTitle;
  alert.delegate = presenterAsDelegate();
}

std::shared_ptr<CustomAlertDelegate> CustomAlertManager::presenterAsDelegate() const {
  // The cross-cast succeeds only for a presenter class that also derives from CustomAlertDelegate.
  // An empty `delegator` also gives null here.
  auto* adopted = dynamic_cast<CustomAlertDelegate*>(delegator.get());
  if (adopted == nullptr) return nullptr;
  // The alert holds it weakly: the presenter owns the alert while it is shown.
  return std::shared_ptr<CustomAlertDelegate>(delegator, adopted);
}

void CustomAlertManager::showWarningAlert() {
  // The warning closes itself and needs no delegate, so only the content is handed over.
  show<CustomWarningAlertVC>("customWarningAlertVC", [&](auto& alert) { alert.alertContent = alertContent; });
}

void CustomAlertManager::showBioYesNoAlert() {
  show<CustomBioYesNoAlertVC>("CustomBioYesNoAlertVC", [&](auto& alert) { handOverTextsAndDelegate(alert); });
}

void CustomAlertManager::showTargetInfoAlert() {
  show<CustomTargetInfoView>("CustomTargetInfoView", [&](auto& alert) {
    // The target card uses only the title.
    alert.alertTitle = alertTitle;
    alert.delegate = presenterAsDelegate();
  });
}

void CustomAlertManager::showNonAPIInfoAlert() {
  show<CustomNonAPIInfoAlert>("CustomNonAPIInfoAlert", [&](auto& alert) { handOverTextsAndDelegate(alert); });
}

void CustomAlertManager::showEmailUnlockAlert() {
  show<CustomEmailUnlockAlert>("CustomEmailUnlockAlert",
                               [&](auto& alert) { handOverTextsAndDelegate(alert); });
}

void CustomAlertManager::showTreatmentOptionAlert() {
  // The plot options menu has fixed texts; it needs only the delegate.
  show<CustomTreatmentVC>("CustomTreatmentVC", [&](auto& alert) { alert.delegate = presenterAsDelegate(); });
}

void CustomAlertManager::showYesNoAlert() {
  show<CustomYesNoAlertVC>("customYesNoAlertVC", [&](auto& alert) { handOverTextsAndDelegate(alert); });
}

void CustomAlertManager::showWarningTreatmentAlert() {
  show<CustomWarningTreatmentVC>("CustomWarningTreatmentVC",
                                 [&](auto& alert) { handOverTextsAndDelegate(alert); });
}

void CustomAlertManager::showDateTreatmentAlert(const std::string& dateContent) {
  show<CustomDateTreatmentVC>("CustomDateTreatmentVC", [&](auto& alert) {
    handOverTextsAndDelegate(alert);
    // The date to confirm goes in after the common handover.
    alert.dateContent = dateContent;
  });
}

void CustomAlertManager::showEmailAlert() {
  show<CustomEmailAlert>("CustomEmailAlert", [&](auto& alert) { handOverTextsAndDelegate(alert); });
}

void CustomAlertManager::showYesOnlyAlert() {
  // Never answers, so the presenter is not handed over.
  show<CustomYesOnlyAlertVC>("customYesOnlyAlertVC", [&](auto& alert) {
    alert.alertContent = alertContent;
    alert.alertTitle = alertTitle;
  });
}

void CustomAlertManager::showAssessmentConditionAlert() {
  show<CustomAssessmentConditionAlertVC>("customAssessmentConditionAlertVC", [&](auto& alert) {
    alert.alertContent = alertContent;
    alert.delegate = presenterAsDelegate();
  });
}

void CustomAlertManager::showGPSConfirmAlert() {
  show<CustomGPSConfirmAlertVC>("customGPSConfirmAlertVC", [&](auto& alert) {
    // The GPS notice reads the title as the assessment's name and the content as the treatment
    // number, and gets no delegate.
    alert.alertAssessmentName = alertTitle;
    alert.alertTreatmentNum = alertContent;
  });
}

void CustomAlertManager::showLongPressAlert(const std::shared_ptr<AssessmentCollectionCell>& selectedCell) {
  show<CustomLongPressAlertVC>("customLongPressAlertVC", [&](auto& alert) {
    // The menu keeps the card, so each item's answer names the card it was opened for.
    alert.selectedCell = selectedCell;
    alert.alertTitle = alertTitle;
    alert.delegate = presenterAsDelegate();
  });
}

}  // namespace ftq
