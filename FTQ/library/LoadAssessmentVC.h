#pragma once

#include <memory>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// The list of stored assessments. For now the screen names itself and leads back; the home screen opens
// it with "goLoadAssessmentVC" and hands it nothing.
class LoadAssessmentVC : public ScreenBase {
 public:
  static void registerClass();

  // The assessment a card menu acted on, and whether its duplicate is a plain copy.
  std::shared_ptr<Assessment> selectedAssessment;
  bool duplicateModeChange = false;
};

}  // namespace ftq
