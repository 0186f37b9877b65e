#pragma once

#include <memory>
#include <optional>

#include "FTQ/app/entities.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/shell/ScreenBase.h"
#include "platform/ui/label.h"

namespace ftq {

// The wizard's target screen, for now only its inputs: the counts screen hands it the record under
// construction and, for a duplicate or a change of targets, the stored source. It shows the counts it was
// given and leads back.
class NamingOfTargetVCNew : public ScreenBase {
 public:
  static void registerClass();

  std::optional<AssessmentCreatingData> assessmentCreatingData;
  std::shared_ptr<Assessment> selectedAssessment;
  bool changeMode = false;
  bool duplicateModeChange = false;

  std::weak_ptr<platform::ui::Label> uiSummaryLabel;

  void viewDidLoad() override;
};

}  // namespace ftq
