// local-idp: the local identity provider as a program, for running the application against it.
//
//   local-idp [--port N] [--bind LOOPBACK-ADDRESS] [--client ID]... [--users FILE.json]
//             [--fail-next-token ERROR] [--refresh-needs-interaction]
//
// --client registers a client identifier; without one, the application's own registration is the only
// client. The provider listens on this machine only.
//
// Prints "local-idp listening on http://ADDRESS:PORT" once it listens, and runs until SIGINT or SIGTERM.
#include <signal.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/local_idp/local_identity_provider.h"

namespace {

int usage(const std::string& problem) {
  std::cerr << "local-idp: " << problem << "\n"
            << "usage: local-idp [--port N] [--bind LOOPBACK-ADDRESS] [--client ID]... [--users FILE.json]"
               " [--fail-next-token ERROR] [--refresh-needs-interaction]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so every thread leaves them to sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  local_idp::ProviderOptions options;
  std::string failNextToken;
  bool refreshNeedsInteraction = false;
  std::vector<std::string> clients;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (argument == "--port") {
      const char* port = value();
      if (!port) return usage("--port needs a number");
      options.port = std::stoi(port);
    } else if (argument == "--bind") {
      const char* address = value();
      if (!address) return usage("--bind needs an address");
      options.bindAddress = address;
    } else if (argument == "--client") {
      const char* client = value();
      if (!client || !*client) return usage("--client needs a client identifier");
      clients.emplace_back(client);
    } else if (argument == "--users") {
      const char* file = value();
      if (!file) return usage("--users needs a file");
      std::ifstream stream(file);
      auto users = local_idp::usersFromJSON(nlohmann::json::parse(stream, nullptr, false));
      if (!users) return usage(std::string(file) + " is not a JSON list of users");
      options.users = std::move(*users);
    } else if (argument == "--fail-next-token") {
      const char* error = value();
      if (!error) return usage("--fail-next-token needs an OAuth error");
      failNextToken = error;
    } else if (argument == "--refresh-needs-interaction") {
      refreshNeedsInteraction = true;
    } else {
      return usage("unknown argument " + std::string(argument));
    }
  }

  if (!clients.empty()) options.clients = std::move(clients);
  try {
    local_idp::LocalIdentityProvider provider(options);
    if (!failNextToken.empty()) provider.failNextTokenRequest(failNextToken);
    provider.setRefreshNeedsInteraction(refreshNeedsInteraction);
    std::cout << "local-idp listening on " << provider.baseURL() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& error) {
    std::cerr << "local-idp: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
