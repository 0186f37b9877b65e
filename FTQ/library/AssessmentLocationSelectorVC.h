#pragma once

#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// The choice of assessments to show on the trial-location map. For now the screen names itself and leads
// back; the home screen opens it with "goAssessmentLocationSelectorVC" and hands it nothing.
class AssessmentLocationSelectorVC : public ScreenBase {
 public:
  static void registerClass();
};

}  // namespace ftq
