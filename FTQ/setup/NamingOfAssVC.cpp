#include "FTQ/setup/NamingOfAssVC.h"

#include "platform/ui/class_registry.h"

namespace ftq {

void NamingOfAssVC::registerClass() {
  platform::ui::registerClass<NamingOfAssVC>("NamingOfAssVC", "ScreenBase");
}

}  // namespace ftq
