// The application as a signed-in person finds it after the start road: the home screen at the root of the
// navigation controller, so that the screens it opens are pushed as they are in use (a scene shown on its
// own would present them instead). Everything else is the application's own launch.
//
//   signed_in_host [host options]

#include <memory>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/shell/ShellClasses.h"
#include "platform/foundation/process_info.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/web/hosted_application.h"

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
  platform::ProcessInfo::shared().setArgumentsFromMain(argc, argv);
  ftq::registerApplicationClasses();
  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  ftq::connectShellToDelegate(delegate);

  platform::web::HostedApplication application;
  application.launch = [&delegate] {
    delegate.didFinishLaunching();
    platform::mail::deliverWaitingMail();
  };
  application.firstScreen = homeInNavigation;
  application.terminate = [&delegate] { delegate.willTerminate(); };
  return platform::web::runHostedApplication(platform::ProcessInfo::shared().arguments(), application);
}
