#include "FTQ/plots/DataQualityCheckVC.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void DataQualityCheckVC::registerClass() {
  platform::ui::registerClass<DataQualityCheckVC>("DataQualityCheckVC", "ScreenBase");
}

}  // namespace ftq
