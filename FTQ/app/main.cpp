// The entry point: launches the application delegate inside the browser host, which shows the screens to
// a browser and runs the application loop (the main queue) until the process is asked to end, when the
// delegate's termination callback saves the store.

#include <iostream>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/ApplicationClasses.h"
#include "FTQ/shell/ShellClasses.h"
#include "platform/foundation/container.h"
#include "platform/foundation/process_info.h"
#include "platform/web/hosted_application.h"

int main(int argc, char** argv) {
  platform::ProcessInfo::shared().setArgumentsFromMain(argc, argv);

  // The storyboards name the application's classes: they are registered before any storyboard loads.
  ftq::registerApplicationClasses();

  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  ftq::connectShellToDelegate(delegate);

  platform::web::HostedApplication application;
  application.launch = [&delegate] {
    delegate.didFinishLaunching();
    std::cout << "FTQ is running; its container is " << platform::Container::current().root().string()
              << std::endl;
  };
  application.terminate = [&delegate] { delegate.willTerminate(); };
  return platform::web::runHostedApplication(platform::ProcessInfo::shared().arguments(), application);
}
