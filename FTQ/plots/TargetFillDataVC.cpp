#include "FTQ/plots/TargetFillDataVC.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void TargetFillDataVC::registerClass() {
  platform::ui::registerClass<TargetFillDataVC>("TargetFillDataVC", "ScreenBase");
}

}  // namespace ftq
