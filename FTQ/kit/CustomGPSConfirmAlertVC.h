#pragma once

#include <memory>
#include <string>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// The notice that a GPS position was recorded for an assessment: shows the assessment's name and closes
// itself 2.0 s after it has appeared. The plot number it is given is kept but not shown.
class CustomGPSConfirmAlertVC : public SelfClosingNotice {
 public:
  std::shared_ptr<platform::ui::Label> uiAssessmentLabel;
  std::shared_ptr<platform::ui::View> uiBackGView;
  std::string alertAssessmentName;
  std::string alertTreatmentNum;

  void viewWillAppear(bool animated) override;

  static void registerClass();
};

}  // namespace ftq
