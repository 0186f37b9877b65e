#include "FTQ/shell/ShellClasses.h"

#include <mutex>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/shell/BrandVC.h"
#include "FTQ/shell/COUController.h"
#include "FTQ/shell/HomeVC.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SetPinVC.h"
#include "FTQ/shell/SignIn.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"

namespace ftq {
namespace {

// The screen a person sees: the last one presented, or the top of a navigation stack.
platform::ui::ViewController* screenOnTop() {
  auto* screen = platform::ui::Application::shared().rootViewController();
  while (screen != nullptr) {
    if (auto* presented = screen->presentedViewController()) {
      screen = presented;
    } else if (auto* navigation = dynamic_cast<platform::ui::NavigationController*>(screen)) {
      screen = navigation->topViewController();
      if (screen == navigation) break;
    } else {
      break;
    }
  }
  return screen;
}

}  // namespace

void registerShellClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    ScreenBase::registerClass();
    BrandVC::registerClass();
    COUController::registerClass();
    HomeVC::registerClass();
    SetPinVC::registerClass();
    auto& registry = platform::ui::ClassRegistry::shared();
    // A second finger on another button must not fire it while one is held.
    registry.addAwakeExtension<platform::ui::Button>(
        [](platform::ui::Button& button) { button.setExclusiveTouch(true); });
    registry.addAwakeExtension<platform::ui::TextField>([](platform::ui::TextField& field) {
      field.setKeyboardAppearance(platform::ui::KeyboardAppearance::dark);
    });
  });
}

void connectShellToDelegate(AppDelegate& delegate) {
  delegate.signInRedirectHandler = [](const std::string& url) {
    return SignIn::handleRedirect(url, std::nullopt);
  };
  delegate.backgroundEntered = [] { sharedSpeechController(); };
  // A notice that arises during work (after a save) is shown over the screen on top once the save is done.
  delegate.storeNoticesWaiting = [] {
    platform::async([] {
      if (auto* screen = dynamic_cast<ScreenBase*>(screenOnTop());
          screen != nullptr && screen->appearanceState() == platform::ui::AppearanceState::appeared)
        screen->showWaitingStoreNotices();
    });
  };
}

}  // namespace ftq
