// The application as a signed-in person finds it after the start road: the home screen at the root of the
// navigation controller, so that the screens it opens are pushed as they are in use (a scene shown on its
// own would present them instead). Everything else is the application's own run.
//
//   signed_in_host [host options] [--info KEY=VALUE]...

#include <memory>

#include "FTQ/entry/ApplicationLaunch.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace {

std::shared_ptr<platform::ui::ViewController> homeInNavigation() {
  const bool tablet =
      platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
  auto storyboard = platform::ui::Storyboard::load(tablet ? "iPad" : "Main");
  auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
      storyboard->instantiateViewController("ZediNavigationVC"));
  navigation->setViewControllers({storyboard->instantiateViewController("HomeVC")}, false);
  return navigation;
}

}  // namespace

int main(int argc, char** argv) {
  return ftq::runApplication(argc, argv, homeInNavigation);
}
