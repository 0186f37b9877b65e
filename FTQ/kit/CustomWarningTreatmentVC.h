#pragma once

#include <memory>

#include "FTQ/kit/TitledAlert.h"

namespace ftq {

// The warning before the plot layout is changed once values were entered. It always shows its own
// localized title and message. OK answers didClickWarningTreatmentAlertYes with its tag at once, while
// the alert is still leaving; Cancel only closes it.
class CustomWarningTreatmentVC : public TitledAlert {
 public:
  std::shared_ptr<platform::ui::Button> okButton;
  std::shared_ptr<platform::ui::Button> cancelButton;

  void viewDidLoad() override;
  void clickYes(platform::ui::Object* sender);

  static void registerClass();
};

}  // namespace ftq
