#include "FTQ/library/LoadAssessmentVC.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void LoadAssessmentVC::registerClass() {
  platform::ui::registerClass<LoadAssessmentVC>("LoadAssessmentVC", "ScreenBase");
}

}  // namespace ftq
