#include "platform/web/hosted_application.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/foundation/container.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/permission_answers.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/media/generated_photos.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/ui/view.h"
#include "platform/web/host_options.h"
#include "platform/web/scene_catalog.h"
#include "platform/web/web_host.h"

namespace platform::web {
namespace {

namespace ui = platform::ui;
namespace media = platform::media;

// The initial scene of the main storyboard; nothing when the application has no storyboard.
std::shared_ptr<ui::ViewController> mainStoryboardScene(const SceneCatalog& catalog) {
  auto name = catalog.mainStoryboardName(ui::Application::shared().userInterfaceIdiom());
  if (!name) return nullptr;
  return catalog.storyboard(*name)->instantiateInitialViewController();
}

// Reads the device's files of the container at start rather than when a service first asks: a damaged one
// is set aside and reported before the first screen, not in the middle of a person's work.
void readTheDevicesFiles() {
  DeviceProfile::current();
  permission_answers::kept("camera");
}

// A device puts its keyboard away before an application ends: the text being typed ends its editing, so
// that whoever keeps it when editing ends (or when the keyboard hides) stores it before the termination
// callback saves.
void endEditingBeforeTermination() {
  if (ui::View* editing = ui::Application::shared().firstResponder()) editing->resignFirstResponder();
}

}  // namespace

int runHostedApplication(const std::vector<std::string>& arguments, const HostedApplication& application) {
  const std::string program = arguments.empty() ? "host" : arguments.front();
  HostOptions options;
  try {
    options = HostOptions::parse(arguments);
  } catch (const std::invalid_argument& error) {
    std::cerr << error.what() << "\n" << HostOptions::usage(program);
    return 2;
  }
  if (options.help) {
    std::cout << HostOptions::usage(program);
    return 0;
  }
  if (auto warning = options.networkWarning()) std::cerr << *warning << std::endl;
  // Before anything is written: a second application on the container would write over the first's work.
  const ContainerLock containerLock(Container::current().root());
  if (!containerLock.held()) {
    std::cerr << containerLock.refusal() << std::endl;
    return 1;
  }
  readTheDevicesFiles();
  ui::exportSimulatedDeviceModel();

  // Termination signals are taken by one waiting thread, which hands them to the main queue. They are
  // blocked before any thread starts, so that every thread inherits the mask.
  sigset_t terminationSignals;
  sigemptyset(&terminationSignals);
  sigaddset(&terminationSignals, SIGINT);
  sigaddset(&terminationSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminationSignals, nullptr);

  auto& queue = platform::MainQueue::shared();
  queue.adoptCurrentThreadAsMain();

  WebHost host({options.bindAddress, options.port, application.resourceDirectories, application.openURL, {},
                application.imageSources});
  if (!host.start()) return 1;

  // A signal stops the loop at once, however much work is queued (a flood of requests must not keep the
  // application from ending); what ending takes runs on the main thread after the loop.
  auto terminationAsked = std::make_shared<std::atomic<bool>>(false);
  std::thread signalWaiter([&queue, terminationSignals, terminationAsked] {
    int signal = 0;
    sigwait(&terminationSignals, &signal);
    *terminationAsked = true;
    queue.stop();
  });
  signalWaiter.detach();

  if (options.mailServer) mail::useStandInAccount(*options.mailServer);
  int exitCode = 0;
  ObserverToken resigning;
  ObserverToken returning;
  queue.async([&] {
    auto& center = NotificationCenter::defaultCenter();
    resigning = center.addObserver(ui::kApplicationWillResignActiveNotification, [&](const Notification&) {
      if (application.resignActive) application.resignActive();
    });
    returning = center.addObserver(ui::kApplicationDidBecomeActiveNotification, [&](const Notification&) {
      if (application.becomeActive) application.becomeActive();
    });
    if (application.launch) application.launch();
    if (options.seedPhotos &&
        !media::addGeneratedPhotos(media::PhotoLibrary::shared(), options.seedPhotos->album,
                                   options.seedPhotos->count, Date::now())) {
      std::cerr << "The generated photos could not be added to the photo library." << std::endl;
    }
    SceneCatalog catalog(application.resourceDirectories);
    if (options.scene) {
      // A scene asked for by name that cannot be shown is a mistake of the command: say so and end.
      try {
        ui::Application::shared().setRootViewController(catalog.instantiate(*options.scene));
      } catch (const std::exception& error) {
        std::cerr << "The scene " << options.scene->text() << " cannot be shown: " << error.what()
                  << std::endl;
        exitCode = 2;
        if (application.terminate) application.terminate();
        queue.stop();
        return;
      }
    } else {
      // A broken main storyboard is the application's fault; the host stays up so its scenes can be looked
      // at one by one.
      try {
        if (auto screen = application.firstScreen ? application.firstScreen() : mainStoryboardScene(catalog))
          ui::Application::shared().setRootViewController(screen);
      } catch (const std::exception& error) {
        std::cerr << "The first screen cannot be shown: " << error.what() << std::endl;
      }
    }
    std::cout << "Open " << host.addressToOpen() << " in a browser (the list of scenes is at "
              << host.addressToOpen("dev") << ").\nPrograms of your own reach it at " << host.url()
              << " with the key in an \"Authorization: Bearer\" header.\nPress Ctrl-C to end it." << std::endl;
  });
  queue.run();
  if (*terminationAsked) {
    endEditingBeforeTermination();
    if (application.terminate) application.terminate();
  }
  host.stop();
  // A send under way would hold the end for as long as a silent server keeps it (up to its limit), and the
  // deliveries would go on to the next message: they are cut, and what was not delivered waits in the outbox
  // for the next start.
  mail::OutboxCourier::shared().stop();
  return exitCode;
}

}  // namespace platform::web
