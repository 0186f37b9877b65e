#pragma once

#include <cstdint>

#include "platform/ui/navigation_controller.h"

namespace ftq {

// The storyboard's navigation controller: the platform's, held to the application's orientations
// (landscape on a phone, portrait on a tablet).
class ZediNavigationVC : public platform::ui::NavigationController {
 public:
  using NavigationController::NavigationController;

  std::uint32_t supportedInterfaceOrientations() const override;

  static void registerClass();
};

}  // namespace ftq
