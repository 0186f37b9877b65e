#pragma once

#include <memory>
#include <string>

#include "FTQ/kit/AssessmentCollectionCell.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "platform/ui/view_controller.h"

namespace ftq {

// The one way a screen shows one of the application's alerts. Make one for a single show, as a local
// value: set `delegator` to the showing screen (loaded from a storyboard that has the alert's scene),
// set the texts the alert uses, call one show operation. The alert is instantiated from the presenter's
// storyboard and presented over it, animated; the presenter becomes its delegate when it adopts
// CustomAlertDelegate (except for the two notices and the yes-only alert). Answers come later, through
// the delegate. Without a presenter, or a presenter without a storyboard, nothing is shown; a scene of
// another class than the operation expects shows nothing either.
class CustomAlertManager {
 public:
  std::shared_ptr<platform::ui::ViewController> delegator;
  std::string alertContent;
  std::string alertTitle;

  // The content; closes itself 2.0 s after it has appeared.
  void showWarningAlert();
  // Title and content; OK answers didClickYes.
  void showBioYesNoAlert();
  // The title only; OK closes it.
  void showTargetInfoAlert();
  // Title as the heading, content as the message; OK closes it.
  void showNonAPIInfoAlert();
  // The content under the lock heading; OK closes it.
  void showEmailUnlockAlert();
  // The plot options; answers didClickTreatMentOption with the chosen option.
  void showTreatmentOptionAlert();
  // Title and content; Yes answers didClickYes.
  void showYesNoAlert();
  // Its own warning texts; OK answers didClickWarningTreatmentAlertYes.
  void showWarningTreatmentAlert();
  // Asks to confirm `dateContent` ("dd/MM/yy"); answers didClickCalendarWithSelectedDate.
  void showDateTreatmentAlert(const std::string& dateContent);
  // Title and content; OK answers didClickAssessmentLock.
  void showEmailAlert();
  // Title and content; Yes only closes it.
  void showYesOnlyAlert();
  // The content's three lines (treatments, replications, targets); Yes answers didClickYes.
  void showAssessmentConditionAlert();
  // The title as the assessment's name; closes itself 2.0 s after it has appeared.
  void showGPSConfirmAlert();
  // The title over the card menu; answers the chosen item with `selectedCell`.
  void showLongPressAlert(const std::shared_ptr<AssessmentCollectionCell>& selectedCell);

 private:
  // Instantiates the scene `identifier` from the presenter's storyboard as a `Screen`, lets `fill` hand
  // it what it needs and presents it over the presenter.
  template <class Screen, class Fill>
  void show(const std::string& identifier, Fill fill) const;
  template <class Screen>
  void handOverTextsAndDelegate(Screen& alert) const;
  // The presenter as the alert's delegate; empty when it does not adopt CustomAlertDelegate.
  std::shared_ptr<CustomAlertDelegate> presenterAsDelegate() const;
};

}  // namespace ftq
