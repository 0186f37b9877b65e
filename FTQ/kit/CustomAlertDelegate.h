#pragma once

#include <memory>

#include "platform/foundation/date.h"

namespace ftq {

class AssessmentCollectionCell;

// The answers the application's alert screens send back to the screen that showed them. Every answer is
// optional: a presenter overrides only those it expects and returns true from them. The defaults answer
// false ("not implemented"), so an alert sends to every delegate and only implementers act.
class CustomAlertDelegate {
 public:
  using Cell = std::shared_ptr<AssessmentCollectionCell>;

  virtual ~CustomAlertDelegate() = default;

  // Yes of the yes/no, biometric and assessment-condition alerts.
  virtual bool didClickYes() { return false; }
  // The items of the card menu, each with the card the menu was opened for.
  virtual bool didClickOpen(const Cell& cell) { return false; }
  virtual bool didClickDuplicate(const Cell& cell) { return false; }
  virtual bool didClickSendEmail(const Cell& cell) { return false; }
  virtual bool didClickDelete(const Cell& cell) { return false; }
  virtual bool didClickDuplicateAndChange(const Cell& cell) { return false; }
  virtual bool didClickChangeTarget(const Cell& cell) { return false; }
  // The plot options menu: the tag of the tapped button (see TreatmentOption).
  virtual bool didClickTreatMentOption(int tag) { return false; }
  // OK of the layout-change warning, with the OK button's tag.
  virtual bool didClickWarningTreatmentAlertYes(int tag) { return false; }
  // The date alert: the date confirmed or picked.
  virtual bool didClickCalendarWithSelectedDate(platform::Date date) { return false; }
  // Yes of the lock alert that offers to mail the assessment.
  virtual bool didClickAssessmentLock() { return false; }
};

}  // namespace ftq
