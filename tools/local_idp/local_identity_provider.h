#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A small OpenID Connect provider that runs on this machine, for tests and for trying the application
// out: an authorize endpoint with a sign-in form, a token endpoint (authorization code with PKCE, refresh
// token), users with configurable claims, and ways to make it fail on purpose.
//
// It runs beside the person's browser, so it keeps to this machine: it listens on loopback only, answers
// only requests addressed to a loopback name (a web site whose name is made to point at 127.0.0.1 gets
// nothing), signs in only its registered clients, and sends people back only to loopback addresses. The
// admin endpoints take JSON bodies only, which a page of another site cannot send without asking first.
//
// Endpoints, for any tenant segment:
//   GET  /<tenant>/oauth2/v2.0/authorize   the sign-in form (client_id, response_type=code, redirect_uri,
//                                          code_challenge, code_challenge_method=S256, state, ...)
//   POST /<tenant>/oauth2/v2.0/authorize   the form's answer: redirects to redirect_uri with code and state
//   POST /<tenant>/oauth2/v2.0/token       grant_type authorization_code or refresh_token
//   GET  /admin/users, POST /admin/users   the users as JSON (see User)
//   POST /admin/fail-next-token            {"error", "error_description"}: the next token request fails
//                                          with that OAuth error
//   POST /admin/refresh-needs-interaction  {"required": true|false}: refreshes answer interaction_required
namespace local_idp {

struct User {
  std::string preferredUsername{};
  std::string name{};
  std::vector<std::string> roles{};                  // the "roles" claim; left out of the token when empty
  nlohmann::json claims = nlohmann::json::object();  // further claims, added to the ID token as they are

  // {"preferred_username": ..., "name": ..., "roles": [...], "claims": {...}}
  nlohmann::json toJSON() const;
  static std::optional<User> fromJSON(const nlohmann::json& json);
};

// A user of the corporate domain, an outside user with the role "ftqappprod", and one without it.
std::vector<User> defaultUsers();
// Nothing when the JSON is not a list of users.
std::optional<std::vector<User>> usersFromJSON(const nlohmann::json& json);

// The application's registration with the provider, as its Info values name it.
inline constexpr const char* kDefaultClientId = "0c7a9d3e-2b4f-4a61-8e5d-7f1a2b3c4d5e";

struct ProviderOptions {
  std::string bindAddress = "127.0.0.1";                  // a loopback address
  std::vector<std::string> clients = {kDefaultClientId};  // the registered client identifiers
  int port = 0;                                           // 0: any free port
  std::vector<User> users = defaultUsers();
  int accessTokenLifetime = 3600;  // seconds
};

class LocalIdentityProvider {
 public:
  // Listens before it returns; throws std::runtime_error when it cannot, or when the address is not a
  // loopback address.
  explicit LocalIdentityProvider(ProviderOptions options = {});
  LocalIdentityProvider(const LocalIdentityProvider&) = delete;
  LocalIdentityProvider& operator=(const LocalIdentityProvider&) = delete;
  ~LocalIdentityProvider();

  int port() const;
  // http://<address>:<port>
  std::string baseURL() const;
  std::string tokenEndpoint(const std::string& tenant) const;

  std::vector<User> users() const;
  void setUsers(std::vector<User> users);

  // Registers one more client identifier (a deployment that changed its registration, for one).
  void registerClient(const std::string& clientId);

  // The next ID token carries these claims in place of the ones the provider would give (a token of
  // another issuer, for another client, expired, or with another nonce): for testing a client's checks.
  void overrideNextIDTokenClaims(nlohmann::json claims);

  // The next token request, of any grant, fails with this OAuth error (HTTP 400).
  void failNextTokenRequest(const std::string& error, const std::string& description = "");
  // While set, every refresh answers interaction_required.
  void setRefreshNeedsInteraction(bool required);
  // Forgets every refresh token handed out: refreshes answer invalid_grant.
  void revokeRefreshTokens();

  // The form fields of the latest 64 token requests, oldest first.
  std::vector<std::map<std::string, std::string>> tokenRequests() const;

  // Stops listening; the destructor does it too.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace local_idp
