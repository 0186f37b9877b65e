// The entry point: launches the application delegate inside the browser host, which shows the screens to
// a browser and runs the application loop (the main queue) until the process is asked to end, when the
// delegate's termination callback saves the store. The host hands the sign-in provider's redirect to the
// delegate's open-URL callback.
//
// Besides the host's options it takes "--info KEY=VALUE" to change an Info value (the run command points
// the sign-in at a local identity provider this way).

#include <iostream>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/entry/InfoArguments.h"
#include "FTQ/shell/ShellClasses.h"
#include "platform/foundation/container.h"
#include "platform/foundation/process_info.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/web/hosted_application.h"

int main(int argc, char** argv) {
  platform::ProcessInfo::shared().setArgumentsFromMain(argc, argv);
  const auto arguments = ftq::applyInfoArguments(platform::ProcessInfo::shared().arguments());

  // The storyboards name the application's classes: they are registered before any storyboard loads.
  ftq::registerApplicationClasses();

  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  ftq::connectShellToDelegate(delegate);

  platform::web::HostedApplication application;
  application.launch = [&delegate] {
    delegate.didFinishLaunching();
    // The store is opened now rather than at the first fetch, as the device's files are read at start: a
    // log found not to be the store's own is set aside and reported before the first screen, not in the
    // middle of a person's work.
    delegate.persistentStoreCoordinator();
    platform::mail::deliverWaitingMail();
    std::cout << "FTQ is running; its container is " << platform::Container::current().root().string()
              << std::endl;
  };
  application.terminate = [&delegate] { delegate.willTerminate(); };
  application.resignActive = [&delegate] {
    delegate.willResignActive();
    delegate.didEnterBackground();
  };
  application.becomeActive = [&delegate] {
    delegate.willEnterForeground();
    delegate.didBecomeActive();
  };
  application.openURL = [&delegate](const std::string& url) { return delegate.openURL(url); };
  return platform::web::runHostedApplication(arguments, application);
}
