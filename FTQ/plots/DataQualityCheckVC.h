#pragma once

#include <memory>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"

namespace ftq {

// The heat map of one assessment. For now the screen takes what the plot table hands it and leads back;
// the plot table opens it with "DataQuality".
class DataQualityCheckVC : public ScreenBase {
 public:
  static void registerClass();

  // The plot tapped last in the plot table; nothing when none was tapped yet.
  std::shared_ptr<Treatment> selectedTreatment;
  std::shared_ptr<Assessment> assessment;
};

}  // namespace ftq
