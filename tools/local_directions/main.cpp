// local-directions: the local directions service as a program, for running the application against it.
//
//   local-directions [--port N] [--bind ADDRESS]
//
// Prints "local-directions listening on ADDRESS:PORT" once it listens, and runs until SIGINT or SIGTERM.
#include <signal.h>

#include <iostream>
#include <string>
#include <string_view>

#include "tools/local_directions/local_directions_service.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so every thread leaves them to sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  local_directions::ServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if ((argument == "--port" || argument == "--bind") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--port") {
        try {
          options.port = std::stoi(value);
        } catch (const std::exception&) {
          std::cerr << "local-directions: --port needs a number\n";
          return 2;
        }
      } else {
        options.bindAddress = value;
      }
    } else {
      std::cerr << "usage: local-directions [--port N] [--bind ADDRESS]\n";
      return 2;
    }
  }
  try {
    local_directions::LocalDirectionsService service(options);
    std::cout << "local-directions listening on " << service.hostAndPort() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& error) {
    std::cerr << "local-directions: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
