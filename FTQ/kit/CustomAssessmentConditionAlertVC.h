#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// Asks to confirm the counts of a new assessment. The message brings them as lines: treatments,
// replications, targets; further lines are ignored and missing ones leave their label empty. Yes answers
// didClickYes once the alert has gone; No only closes it.
class CustomAssessmentConditionAlertVC : public AlertScreen {
 public:
  std::shared_ptr<platform::ui::Label> treatmentsLbl;
  std::shared_ptr<platform::ui::Label> replicationsLbl;
  std::shared_ptr<platform::ui::Label> targetLbl;
  std::shared_ptr<platform::ui::Label> subSampleLbl;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::string alertContent;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void clickYes(platform::ui::Object* sender);
  void clickNo(platform::ui::Object* sender) { close(true); }

  static void registerClass();
};

}  // namespace ftq
