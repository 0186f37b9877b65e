#pragma once

// The local identity provider (tools/identity_provider: the certified OpenID provider oidc-provider on
// node) as a test's child process on a free loopback port, so that sign-in tests talk to a real provider:
//
//   IdentityProvider provider;
//   Authority::fromTokenEndpoint(provider.tokenEndpoint(kTenant));
//   provider.failNextTokenRequest("temporarily_unavailable");
//
// It serves the application's tenant only. The provider ends with this object, and by itself when the test
// process ends (its input closes).

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace ftq::testing {

class IdentityProvider {
 public:
  struct User {
    std::string preferredUsername{};
    std::string name{};
    std::vector<std::string> roles{};  // the "roles" claim; left out of the token when empty
  };

  // Listens before it returns; throws std::runtime_error when it cannot start.
  // `moreClients`: client identifiers registered beside the application's own; `storeCap`: how many entries
  // of each kind (sessions, sign-ins under way, grants, ...) it holds at most, when not its default;
  // `publicOrigin`: where a gateway in front of it (support/gateway.h) is reached, which then names the
  // issuer.
  explicit IdentityProvider(const std::vector<std::string>& moreClients = {},
                            std::optional<int> storeCap = std::nullopt,
                            const std::optional<std::string>& publicOrigin = std::nullopt)
      : process_(IDENTITY_PROVIDER_NODE, arguments(moreClients, storeCap, publicOrigin)) {
    const std::string announced = "identity provider listening on ";
    while (auto line = process_.readLine()) {
      if (!line->starts_with(announced)) continue;  // the provider's warnings come first
      baseURL_ = line->substr(announced.size());
      port_ = std::stoi(baseURL_.substr(baseURL_.rfind(':') + 1));
      return;
    }
    throw std::runtime_error("the identity provider did not start");
  }

  int port() const { return port_; }
  // http://127.0.0.1:<port>
  const std::string& baseURL() const { return baseURL_; }
  std::string tokenEndpoint(const std::string& tenant) const {
    return baseURL_ + "/" + tenant + "/oauth2/v2.0/token";
  }

  void setUsers(const std::vector<User>& users) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& user : users) {
      list.push_back(
          {{"preferred_username", user.preferredUsername}, {"name", user.name}, {"roles", user.roles}});
    }
    ask("users " + list.dump());
  }
  // The next token request, of any grant, fails with this OAuth error (HTTP 400).
  void failNextTokenRequest(const std::string& error) { ask("fail-next-token " + error); }
  // The next ID token carries these claims in place of the provider's (null removes one), signed with the
  // provider's key: a token of another issuer, for another client, expired, or with another nonce.
  void overrideNextIDTokenClaims(const nlohmann::json& claims) { ask("id-token-claims " + claims.dump()); }
  // The next ID token is this text in place of the provider's: one that cannot be read, say.
  void replaceNextIDToken(const std::string& text) { ask("id-token " + text); }
  // The next ID token carries the provider's claims without a signature ("alg": "none").
  void leaveNextIDTokenUnsigned() { ask("id-token-unsigned"); }
  // Forgets every refresh token handed out: renewals answer invalid_grant.
  void revokeRefreshTokens() { ask("revoke-refresh-tokens"); }
  // From now on the provider does not grant this scope, as a provider may not grant a resource's.
  void withholdScope(const std::string& scope) { ask("withhold-scope " + scope); }
  // How many token requests came so far, of any grant.
  int tokenRequestCount() { return std::stoi(ask("token-requests")); }
  // How many entries of a kind ("Interaction", "Session", "Grant", ...) the provider holds now.
  int storedCount(const std::string& kind) { return std::stoi(ask("stored " + kind)); }

  // Ends the provider: nothing listens on its port any more.
  void stop() { process_.kill(); }

 private:
  static std::vector<std::string> arguments(const std::vector<std::string>& moreClients,
                                            std::optional<int> storeCap,
                                            const std::optional<std::string>& publicOrigin) {
    std::vector<std::string> result = {IDENTITY_PROVIDER_SCRIPT, "--port",    "0", "--key",
                                       IDENTITY_PROVIDER_KEY,    "--commands"};
    if (storeCap) {
      result.push_back("--store-cap");
      result.push_back(std::to_string(*storeCap));
    }
    if (publicOrigin) {
      result.push_back("--public-origin");
      result.push_back(*publicOrigin);
    }
    for (const auto& client : moreClients) {
      result.push_back("--client");
      result.push_back(client);
    }
    return result;
  }

  std::string ask(const std::string& command) {
    process_.send(command + "\n");
    auto answer = process_.readLine();
    if (!answer) throw std::runtime_error("the identity provider ended");
    if (answer->starts_with("error") || answer->starts_with("unknown")) throw std::runtime_error(*answer);
    return *answer;
  }

  ChildProcess process_;
  std::string baseURL_;
  int port_ = 0;
};

}  // namespace ftq::testing
