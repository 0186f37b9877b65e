#include "FTQ/library/AssessmentLocationSelectorVC.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void AssessmentLocationSelectorVC::registerClass() {
  platform::ui::registerClass<AssessmentLocationSelectorVC>("AssessmentLocationSelectorVC", "ScreenBase");
}

}  // namespace ftq
