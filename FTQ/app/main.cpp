// The entry point: hands the application delegate to the application loop (the main queue) and runs it
// until the process is asked to end, when the delegate's termination callback saves the store.

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <thread>

#include "FTQ/app/AppDelegate.h"
#include "platform/foundation/container.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/process_info.h"

int main(int argc, char** argv) {
  platform::ProcessInfo::shared().setArgumentsFromMain(argc, argv);

  // Termination signals are taken by one waiting thread, which hands them to the main queue.
  sigset_t terminationSignals;
  sigemptyset(&terminationSignals);
  sigaddset(&terminationSignals, SIGINT);
  sigaddset(&terminationSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminationSignals, nullptr);

  auto& queue = platform::MainQueue::shared();
  queue.adoptCurrentThreadAsMain();

  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);

  std::thread signalWaiter([&] {
    int signal = 0;
    sigwait(&terminationSignals, &signal);
    queue.async([&] {
      delegate.willTerminate();
      queue.stop();
    });
  });
  signalWaiter.detach();

  queue.async([&] {
    delegate.didFinishLaunching();
    std::cout << "FTQ is running headless; its container is " << platform::Container::current().root().string()
              << "\nPress Ctrl-C to end it." << std::endl;
  });
  queue.run();
  return 0;
}
