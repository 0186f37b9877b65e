#include "FTQ/entry/ApplicationLaunch.h"

#include <iostream>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/entry/InfoArguments.h"
#include "FTQ/library/TreatmentLocationVC.h"
#include "FTQ/shell/ShellClasses.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/container.h"
#include "platform/foundation/process_info.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/web/hosted_application.h"
#include "platform/web/web_host.h"

namespace ftq {

int runApplication(int argc, char** argv,
                   std::function<std::shared_ptr<platform::ui::ViewController>()> firstScreen) {
  platform::ProcessInfo::shared().setArgumentsFromMain(argc, argv);
  const auto arguments = applyInfoArguments(platform::ProcessInfo::shared().arguments());

  // The storyboards name the application's classes: they are registered before any storyboard loads.
  registerApplicationClasses();

  AppDelegate delegate;
  AppDelegate::setShared(&delegate);
  connectShellToDelegate(delegate);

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
  application.firstScreen = std::move(firstScreen);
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
  // The trial-location map draws its tiles from the server its Info value names.
  const auto tiles = platform::Bundle::main().infoString(TreatmentLocationVC::kMapTileURLKey).value_or("");
  if (auto source = platform::web::policySourceOf(tiles)) application.imageSources.push_back(*source);
  return platform::web::runHostedApplication(arguments, application);
}

}  // namespace ftq
