#pragma once

#include <memory>
#include <string>

#include "FTQ/kit/TitledAlert.h"

namespace ftq {

// The offer to mail a locked assessment. OK answers didClickAssessmentLock at once, while the alert is
// still leaving, so the presenter can start the mail; Cancel only closes it.
class CustomEmailAlert : public TitledAlert {
 public:
  std::shared_ptr<platform::ui::Button> cancelButton;
  std::shared_ptr<platform::ui::Button> dateOKButton;
  std::string dateContent;

  void viewDidLoad() override;
  void clickYes(platform::ui::Object* sender);

  static void registerClass();
};

}  // namespace ftq
