/*
 * Gives the navigation controller the orientation mask that the alert screens use, and registers
 * it under NavigationController.
 */
#include "FTQ/kit/ZediNavigationVC.h"

#include "FTQ/kit/AlertScreen.h"
#include "platform/ui/class_registry.h"

namespace ftq {

std::uint32_t ZediNavigationVC::supportedInterfaceOrientations() const {
  return phoneLandscapeTabletPortrait();
}

void ZediNavigationVC::registerClass() {
  platform::ui::registerClass<ZediNavigationVC>("ZediNavigationVC", "NavigationController");
}

}  // namespace ftq
