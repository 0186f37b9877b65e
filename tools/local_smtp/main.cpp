// local-smtp: the local SMTP receiver as a program, for trying the application's mail out.
//
//   local-smtp [--port N] [--dir FOLDER] [--login USER:PASSWORD]
//
// Listens on 127.0.0.1, prints a line per message taken and writes each into FOLDER as N.eml when given.
// Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/local_smtp/local_smtp_receiver.h"

namespace {

int usage(const std::string& problem) {
  std::cerr << "local-smtp: " << problem << "\n"
            << "usage: local-smtp [--port N] [--dir FOLDER] [--login USER:PASSWORD]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  local_smtp::ReceiverOptions options;
  options.port = 2525;
  // Each message is printed and written to the folder; none needs to stay in memory after its session.
  options.keepReceived = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return usage(std::string(argument) + " needs a value");
    ++i;
    if (argument == "--port") {
      options.port = std::atoi(value);
    } else if (argument == "--dir") {
      options.saveDirectory = value;
    } else if (argument == "--login") {
      std::string login = value;
      const auto colon = login.find(':');
      if (colon == std::string::npos) return usage("--login takes USER:PASSWORD");
      options.requiredLogin = std::pair(login.substr(0, colon), login.substr(colon + 1));
    } else {
      return usage("unknown option " + std::string(argument));
    }
  }
  options.onReceived = [](const local_smtp::ReceivedMail& mail) {
    std::cout << "taken: from " << mail.sender << " to " << mail.recipients.size() << " recipient(s), "
              << mail.text.size() << " bytes"
              << (mail.savedAs.empty() ? "" : ", saved as " + mail.savedAs.string()) << std::endl;
  };
  local_smtp::Receiver receiver(options);
  if (!receiver.start()) return usage("cannot listen on 127.0.0.1 port " + std::to_string(options.port));
  std::cout << "local-smtp listening on " << receiver.url() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  receiver.stop();
  return 0;
}
