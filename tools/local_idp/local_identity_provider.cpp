/*
 * Runs a loopback-only OAuth 2.0 authorization-code provider with PKCE: an HTML sign-in form at
 * /TENANT/oauth2/v2.0/authorize, a token endpoint that issues HS256-signed ID tokens and rotating
 * refresh tokens, and JSON admin endpoints that change its behaviour. LocalIdentityProvider owns
 * an Impl whose httplib server runs on its own thread. Every handler and public setter shares the
 * user list, registered clients, outstanding codes and refresh tokens, one-shot failure switches
 * and a log of token requests under one mutex. A sign-in goes GET form, then POST form (which
 * issues a code and redirects), then POST token to redeem the code; later refresh requests trade
 * one refresh token for the next. The constructor binds and waits for the accept loop before
 * returning, and stop() or the destructor ends it.
 */
#include "tools/local_idp/local_identity_provider.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/auth/encoding.h"
#include "platform/auth/jwt.h"
#include "platform/foundation/bounded_json.h"
#include "platform/foundation/loopback.h"
#include "platform/net/web_address.h"
#include "platform/web/http_connections.h"

namespace local_idp {
namespace {

using platform::auth::base64urlEncode;
using platform::auth::pkceChallenge;
using platform::auth::randomURLSafeToken;

// The first path segment is captured as the tenant and reaches handlers as request.matches[1];
// tokenEndpoint() builds the same shape.
constexpr const char* kAuthorizePath = R"(/([^/]+)/oauth2/v2\.0/authorize)";
constexpr const char* kTokenPath = R"(/([^/]+)/oauth2/v2\.0/token)";
// In seconds: a code expires 600 seconds after signIn issues it.
constexpr long kCodeLifetime = 600;

// Wall-clock seconds since the epoch, the unit of expiresAt and of the iat, nbf and exp claims.
long secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "Ab" never equals "abc"; the unsigned
  // char casts keep std::tolower defined for bytes above 127.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Escapes the five characters that matter in HTML text and in double- or single-quoted attributes;
// the sign-in page passes every request or user text through it.
std::string htmlEscaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// A stable object identifier per user name, in the GUID form providers use.
std::string objectIdentifier(const std::string& username) {
  std::string digest = platform::auth::sha256(username);
  // 32 hex digits, four hyphens and the terminating NUL make 37 characters.
  char text[37];
  const auto* b = reinterpret_cast<const unsigned char*>(digest.data());
  // Formats the first 16 bytes of the digest as 8-4-4-4-12 hex groups, so one user name always
  // maps to the same identifier, in every run and instance.
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

std::string withQuery(const std::string& address, const platform::net::web::Fields& fields) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") +
         platform::net::web::formEncode(fields);
}

std::string field(const httplib::Request& request, const char* name) {
  // A missing parameter and an empty one both read as "", so every check below treats them alike.
  return request.has_param(name) ? request.get_param_value(name) : std::string();
}

void answerJSON(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  // no-store keeps answers that carry codes and tokens out of caches.
  response.set_header("Cache-Control", "no-store");
  response.set_content(body.dump(), "application/json");
}

void answerOAuthError(httplib::Response& response, const std::string& error, const std::string& description) {
  // The OAuth error body with status 400; only the token endpoint's unregistered-client answer
  // uses 401 instead.
  answerJSON(response, 400, {{"error", error}, {"error_description", description}});
}

// What an authorize request carries through the sign-in form.
struct AuthorizeRequest {
  std::string tenant;
  std::string clientId;
  std::string redirectURI;
  std::string scope;
  std::string state;
  std::string codeChallenge;
  std::string nonce;
  std::string loginHint;

  // These are copied into hidden inputs so the form's POST repeats what the GET carried.
  // response_type and login_hint are not among them, which is why invalidRequest checks
  // response_type on GET only. code_challenge_method has no member and is reread from the request.
  static constexpr const char* kCarriedFields[] = {
      "client_id", "redirect_uri", "scope", "state", "code_challenge", "code_challenge_method", "nonce"};

  static AuthorizeRequest from(const httplib::Request& request) {
    // The tenant comes from the path capture of kAuthorizePath, not from a parameter.
    return AuthorizeRequest{.tenant = request.matches[1],
                            .clientId = field(request, "client_id"),
                            .redirectURI = field(request, "redirect_uri"),
                            .scope = field(request, "scope"),
                            .state = field(request, "state"),
                            .codeChallenge = field(request, "code_challenge"),
                            .nonce = field(request, "nonce"),
                            .loginHint = field(request, "login_hint")};
  }
};

// The host name of a Host header: "127.0.0.1:8081" → "127.0.0.1", "[::1]:8081" → "[::1]".
std::string_view hostName(std::string_view header) {
  // "[::1]:8081" finds ']' at 4 and keeps 5 characters. A '[' with no ']' gives npos+1, which
  // wraps to 0 and leaves an empty name. Without ':' the whole header is kept.
  if (header.starts_with("[")) return header.substr(0, header.find(']') + 1);
  return header.substr(0, header.find(':'));
}

bool isLoopbackRedirect(const std::string& address) {
  auto parts = platform::net::web::parseURL(address);
  // A fragment is refused because withQuery appends the code at the end of the address, where it
  // would land after the '#'.
  return parts && (parts->scheme == "http" || parts->scheme == "https") && parts->isLoopback() &&
         !parts->hasUserInfo && !parts->hasFragment;
}

bool isJSONRequest(const httplib::Request& request) {
  // starts_with accepts parameters such as "application/json; charset=utf-8"; the comparison is
  // case-sensitive.
  return request.get_header_value("Content-Type").starts_with("application/json");
}

// The whole authorize request is kept so redemption can check the client, tenant, redirect address
// and PKCE challenge against it.
struct IssuedCode {
  AuthorizeRequest request;
  std::string username;
  long expiresAt;
  std::uint64_t issued = 0;  // the order of issue
};

// The scope is kept so a refresh without a scope parameter reuses the original one.
struct IssuedRefreshToken {
  std::string username;
  std::string clientId;
  std::string tenant;
  std::string scope;
  std::uint64_t issued = 0;  // the order of issue
};

// Codes and refresh tokens nobody redeems, and token requests logged, kept at most: a client signing in
// again and again must not make the provider hold ever more.
constexpr std::size_t kMaxOutstanding = 256;
// Past 64 entries, token() drops the earliest logged request for each new one.
constexpr std::size_t kMaxLoggedTokenRequests = 64;

// Drops the earliest issued beyond `limit`.
template <class Issued>
void dropOldestBeyond(std::map<std::string, Issued>& issued, std::size_t limit) {
  // Each pass scans the whole map for the smallest issue number. This works because issuedCount is
  // shared by codes and refresh tokens and only grows. With limit 256 and 257 entries, one pass
  // removes the oldest.
  while (issued.size() > limit) {
    issued.erase(std::min_element(issued.begin(), issued.end(), [](const auto& a, const auto& b) {
      return a.second.issued < b.second.issued;
    }));
  }
}

}  // namespace

// User

nlohmann::json User::toJSON() const {
  // roles and claims are written even when empty, so the list that GET /admin/users returns can be
  // posted back unchanged.
  return {{"preferred_username", preferredUsername}, {"name", name}, {"roles", roles}, {"claims", claims}};
}

std::optional<User> User::fromJSON(const nlohmann::json& json) {
  // Only preferred_username is required; a wrong type in roles or claims rejects the whole entry
  // rather than dropping that part.
  if (!json.is_object() || !json.contains("preferred_username") || !json["preferred_username"].is_string()) {
    return std::nullopt;
  }
  User user{.preferredUsername = json["preferred_username"], .name = json.value("name", "")};
  if (json.contains("roles")) {
    if (!json["roles"].is_array()) return std::nullopt;
    for (const auto& role : json["roles"]) {
      if (!role.is_string()) return std::nullopt;
      user.roles.push_back(role);
    }
  }
  if (json.contains("claims")) {
    if (!json["claims"].is_object()) return std::nullopt;
    user.claims = json["claims"];
  }
  return user;
}

// Three users with no extra claims; only the second carries a role.
std::vector<User> defaultUsers() {
  return {
      User{.preferredUsername = "field.tester@corporate.example", .name = "Field Tester"},
      User{.preferredUsername = "trial.partner@partner-lab.example",
           .name = "Trial Partner",
           .roles = {"ftqappprod"}},
      User{.preferredUsername = "visitor@outside.example", .name = "Visitor"},
  };
}

std::optional<std::vector<User>> usersFromJSON(const nlohmann::json& json) {
  // One bad entry rejects the whole list, so replacing users is all or nothing. An empty array is
  // accepted and leaves nobody able to sign in.
  if (!json.is_array()) return std::nullopt;
  std::vector<User> users;
  for (const auto& entry : json) {
    auto user = User::fromJSON(entry);
    if (!user) return std::nullopt;
    users.push_back(std::move(*user));
  }
  return users;
}

// LocalIdentityProvider

struct LocalIdentityProvider::Impl {
  ProviderOptions options;
  // A new key for each instance: tokens signed by one provider do not verify under another's key,
  // and the key never leaves the process.
  std::string signingKey = randomURLSafeToken(32);
  // Sign-in forms, token requests and the admin's user lists are small: any program on this machine may
  // connect, and none may make the provider read a large body or hold up a sign-in.
  platform::web::BoundedHttpServer server{platform::web::ConnectionLimits{.maxBodyBytes = 1 << 20}};
  std::thread thread;
  // Set by the listening thread when listen_after_bind returns, so the constructor stops waiting
  // even if the accept loop never ran; it is atomic because two threads touch it.
  std::atomic<bool> listenEnded = false;
  // Written once in the constructor before the thread starts; a value of 0 or less there makes the
  // constructor throw.
  int port = 0;

  // Guards the members below; options and port are set before the server thread starts and are
  // read without it.
  mutable std::mutex mutex;
  std::vector<User> users;
  std::vector<std::string> clients;
  std::map<std::string, IssuedCode> codes;
  std::map<std::string, IssuedRefreshToken> refreshTokens;
  // The error and description that the next token request is answered with, whatever that request
  // carries.
  std::optional<std::pair<std::string, std::string>> nextTokenError;
  bool refreshNeedsInteraction = false;
  // Claims merged over the next ID token issued, then cleared.
  std::optional<nlohmann::json> nextIDTokenClaims;
  std::vector<std::map<std::string, std::string>> tokenRequests;
  // One counter for codes and refresh tokens; dropOldestBeyond relies on it only growing.
  std::uint64_t issuedCount = 0;

  // Also forms the iss claim of every ID token.
  std::string baseURL() const { return "http://" + options.bindAddress + ":" + std::to_string(port); }

  std::optional<User> findUser(const std::string& username) const {
    // Callers hold the mutex, since this reads users. It returns the first case-insensitive match
    // as a copy, which stays valid after the lock is released.
    auto found = std::find_if(users.begin(), users.end(), [&](const User& user) {
      return equalsIgnoringCase(user.preferredUsername, username);
    });
    if (found == users.end()) return std::nullopt;
    return *found;
  }

  std::string signedToken(const nlohmann::json& claims) const {
    // The JWT compact form: base64url of the header and of the claims, joined by '.', then the
    // HMAC-SHA-256 of that text under signingKey, base64url-encoded after a second '.'.
    std::string signingInput = base64urlEncode(nlohmann::json{{"alg", "HS256"}, {"typ", "JWT"}}.dump()) +
                               "." + base64urlEncode(claims.dump());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), signingKey.data(), static_cast<int>(signingKey.size()),
         reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &length);
    return signingInput + "." + base64urlEncode(std::string_view(reinterpret_cast<const char*>(mac), length));
  }

  std::string idToken(const User& user, const std::string& clientId, const std::string& tenant,
                      const std::string& nonce) const {
    long now = secondsNow();
    // Starting from the user's own claims and then calling update means the standard claims below
    // overwrite any user claim of the same name.
    nlohmann::json claims = user.claims;
    claims.update({{"iss", baseURL() + "/" + tenant + "/v2.0"},
                   {"aud", clientId},
                   {"iat", now},
                   {"nbf", now},
                   {"exp", now + options.accessTokenLifetime},
                   {"sub", objectIdentifier(user.preferredUsername)},
                   {"oid", objectIdentifier(user.preferredUsername)},
                   {"tid", tenant},
                   {"preferred_username", user.preferredUsername},
                   {"name", user.name}});
    // roles and nonce are added only when present; refresh passes an empty nonce, so refreshed ID
    // tokens carry none.
    if (!user.roles.empty()) claims["roles"] = user.roles;
    if (!nonce.empty()) claims["nonce"] = nonce;
    return signedToken(claims);
  }

  // Callers hold the mutex.
  std::string idTokenOnce(const User& user, const std::string& clientId, const std::string& tenant,
                          const std::string& nonce) {
    std::string token = idToken(user, clientId, tenant, nonce);
    if (!nextIDTokenClaims) return token;
    // Decodes the token just signed to recover its claims and merges the override over them, so
    // the override can replace even iss, aud or exp. It then signs again; the override is spent on
    // the first ID token issued after it was set.
    auto claims = platform::auth::JWT::decode(token)->body();
    claims.update(*nextIDTokenClaims);
    nextIDTokenClaims.reset();
    return signedToken(claims);
  }

  // Callers hold the mutex.
  nlohmann::json issueTokens(const User& user, const std::string& clientId, const std::string& tenant,
                             const std::string& scope, const std::string& nonce) {
    // Only the refresh token is recorded; the access token is random and kept nowhere.
    std::string refreshToken = randomURLSafeToken(32);
    refreshTokens[refreshToken] = IssuedRefreshToken{.username = user.preferredUsername,
                                                     .clientId = clientId,
                                                     .tenant = tenant,
                                                     .scope = scope,
                                                     .issued = ++issuedCount};
    // Past 256 outstanding refresh tokens, the earliest issued is forgotten, and refreshing with
    // it answers invalid_grant.
    dropOldestBeyond(refreshTokens, kMaxOutstanding);
    return {{"token_type", "Bearer"},
            {"scope", scope},
            {"expires_in", options.accessTokenLifetime},
            {"access_token", randomURLSafeToken(32)},
            {"refresh_token", refreshToken},
            {"id_token", idTokenOnce(user, clientId, tenant, nonce)}};
  }

  // Callers hold the mutex, since the page lists users.
  std::string signInPage(const AuthorizeRequest& request, const httplib::Request& original,
                         const std::string& message) const {
    std::string hidden;
    for (const char* name : AuthorizeRequest::kCarriedFields) {
      // Values come from the raw request, so the code_challenge_method that the POST is checked
      // against is the one the GET carried.
      hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
                htmlEscaped(field(original, name)) + "\">\n";
    }
    std::string choices;
    for (const auto& user : users) {
      std::string roles;
      for (const auto& role : user.roles) roles += (roles.empty() ? "" : ", ") + role;
      // A list button submits its user name as "choice", which signIn prefers over the typed
      // "username".
      choices += "<li><button type=\"submit\" name=\"choice\" value=\"" +
                 htmlEscaped(user.preferredUsername) + "\">" +
                 htmlEscaped(user.name.empty() ? user.preferredUsername : user.name) + "</button> <span>" +
                 htmlEscaped(user.preferredUsername) +
                 (roles.empty() ? "" : " (roles: " + htmlEscaped(roles) + ")") + "</span></li>\n";
    }
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Sign in</title>"
           "<style>body{font-family:sans-serif;max-width:32em;margin:2em auto}li{margin:.4em 0}"
           ".message{color:#b00}</style></head>\n<body>\n<h1>Sign in</h1>\n"
           "<p>Local identity provider, tenant " +
           htmlEscaped(request.tenant) + "</p>\n" +
           (message.empty() ? "" : "<p class=\"message\" id=\"message\">" + htmlEscaped(message) + "</p>\n") +
           "<form method=\"post\" id=\"sign-in\">\n" + hidden +
           "<label>User name <input type=\"text\" name=\"username\" id=\"username\" value=\"" +
           htmlEscaped(request.loginHint) +
           "\"></label>\n"
           "<button type=\"submit\" id=\"submit\">Sign in</button>\n"
           "<p>Or choose a user:</p>\n<ul>\n" +
           choices +
           "</ul>\n"
           "<button type=\"submit\" name=\"cancel\" value=\"1\" id=\"cancel\">Cancel</button>\n"
           "</form>\n</body></html>\n";
  }

  // Problems that must not go back to the redirect address: it may not be the client's.
  std::optional<std::string> unusableRequest(const AuthorizeRequest& request) const {
    // Checked in this order: the client must be registered before the redirect address is looked
    // at.
    if (request.clientId.empty()) return "client_id is missing";
    if (!isRegistered(request.clientId))
      return "the client \"" + request.clientId + "\" is not registered here";
    if (!isLoopbackRedirect(request.redirectURI)) {
      return "redirect_uri must be an absolute http address on this machine";
    }
    return std::nullopt;
  }

  bool isRegistered(const std::string& clientId) const {
    // Takes the mutex itself, so unusableRequest and acceptedRequest must run before a caller
    // locks it; std::mutex is not recursive, and locking it twice on one thread deadlocks.
    std::lock_guard lock(mutex);
    return std::find(clients.begin(), clients.end(), clientId) != clients.end();
  }

  // Problems the client is told about through its redirect.
  std::optional<std::string> invalidRequest(const httplib::Request& original,
                                            const AuthorizeRequest& request) const {
    // Checked on GET only, because the form's POST does not carry response_type.
    if (original.method == "GET" && field(original, "response_type") != "code")
      return "response_type must be code";
    if (request.codeChallenge.empty()) return "code_challenge is required";
    // Only S256 is accepted; "plain" or a missing method is refused.
    if (field(original, "code_challenge_method") != "S256") return "code_challenge_method must be S256";
    return std::nullopt;
  }

  // The authorize request, or nothing when the answer to a bad one has been given already.
  std::optional<AuthorizeRequest> acceptedRequest(const httplib::Request& original,
                                                  httplib::Response& response) {
    // Both the GET and the POST of the form pass through here, so every check is repeated on the
    // submitted fields.
    AuthorizeRequest request = AuthorizeRequest::from(original);
    if (auto problem = unusableRequest(request)) {
      response.status = 400;
      response.set_content("Bad sign-in request: " + *problem, "text/plain");
      return std::nullopt;
    }
    if (auto problem = invalidRequest(original, request)) {
      redirectWithError(response, request, "invalid_request", *problem);
      return std::nullopt;
    }
    return request;
  }

  void showForm(const httplib::Request& original, httplib::Response& response) {
    auto request = acceptedRequest(original, response);
    if (!request) return;
    // Locked only after acceptedRequest, which takes the mutex itself.
    std::lock_guard lock(mutex);
    response.set_content(signInPage(*request, original, ""), "text/html; charset=utf-8");
  }

  void redirectWithError(httplib::Response& response, const AuthorizeRequest& request,
                         const std::string& error, const std::string& description) {
    platform::net::web::Fields fields{{"error", error}, {"error_description", description}};
    // state is echoed only when the client sent one.
    if (!request.state.empty()) fields.emplace_back("state", request.state);
    response.set_redirect(withQuery(request.redirectURI, fields));
  }

  void signIn(const httplib::Request& original, httplib::Response& response) {
    auto accepted = acceptedRequest(original, response);
    if (!accepted) return;
    AuthorizeRequest& request = *accepted;
    // Cancel wins over any user choice; the cancel button sends cancel=1.
    if (!field(original, "cancel").empty()) {
      return redirectWithError(response, request, "access_denied", "The user canceled the sign-in.");
    }
    std::string username = field(original, "choice");
    if (username.empty()) username = field(original, "username");
    std::lock_guard lock(mutex);
    auto user = findUser(username);
    if (!user) {
      // The unknown name is put back in the box and the form is answered again with status 200 and
      // the same carried fields, so the person can retry.
      request.loginHint = username;
      response.set_content(signInPage(request, original, "There is no user \"" + username + "\" here."),
                           "text/html; charset=utf-8");
      return;
    }
    std::string code = randomURLSafeToken(24);
    // Expired codes are purged on each successful sign-in, and then the cap of 256 drops the
    // earliest still outstanding. A code issued at time t gets expiresAt t + 600.
    std::erase_if(codes, [now = secondsNow()](const auto& issued) { return issued.second.expiresAt < now; });
    codes[code] = IssuedCode{.request = request,
                             .username = user->preferredUsername,
                             .expiresAt = secondsNow() + kCodeLifetime,
                             .issued = ++issuedCount};
    dropOldestBeyond(codes, kMaxOutstanding);
    platform::net::web::Fields fields{{"code", code}};
    if (!request.state.empty()) fields.emplace_back("state", request.state);
    response.set_redirect(withQuery(request.redirectURI, fields));
  }

  void token(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // The parameters are logged before any check, so refused requests also appear in
    // tokenRequests(). When a name is given twice, the map keeps only one of its values.
    std::map<std::string, std::string> fields(request.params.begin(), request.params.end());
    tokenRequests.push_back(fields);
    if (tokenRequests.size() > kMaxLoggedTokenRequests) tokenRequests.erase(tokenRequests.begin());
    // The forced error is checked before the client, so it answers the very next token request of
    // any client or grant type, with status 400.
    if (nextTokenError) {
      auto [error, description] = *nextTokenError;
      nextTokenError.reset();
      return answerOAuthError(response, error, description);
    }
    if (std::find(clients.begin(), clients.end(), field(request, "client_id")) == clients.end()) {
      return answerJSON(
          response, 401,
          {{"error", "invalid_client"}, {"error_description", "the client is not registered here"}});
    }
    std::string grant = field(request, "grant_type");
    if (grant == "authorization_code") return redeemCode(request, response);
    if (grant == "refresh_token") return refresh(request, response);
    answerOAuthError(response, "unsupported_grant_type", "grant_type \"" + grant + "\" is not supported");
  }

  // Callers hold the mutex.
  void redeemCode(const httplib::Request& request, httplib::Response& response) {
    auto found = codes.find(field(request, "code"));
    if (found == codes.end())
      return answerOAuthError(response, "invalid_grant", "the code is unknown or used");
    IssuedCode issued = found->second;
    codes.erase(found);  // a code is good once, whatever happens next
    // expiresAt < now keeps a code good through its last second; an expired code has already been
    // erased above and cannot be tried again.
    if (issued.expiresAt < secondsNow())
      return answerOAuthError(response, "invalid_grant", "the code has expired");
    if (field(request, "client_id") != issued.request.clientId) {
      return answerOAuthError(response, "invalid_grant", "the code was issued to another client");
    }
    // The tenant in the token URL must match the one in the authorize URL.
    if (request.matches[1] != issued.request.tenant) {
      return answerOAuthError(response, "invalid_grant", "the code was issued for another tenant");
    }
    // Exact string comparison: an address that differs only by a trailing slash or a query fails.
    if (field(request, "redirect_uri") != issued.request.redirectURI) {
      return answerOAuthError(response, "invalid_grant", "redirect_uri differs from the authorize request's");
    }
    std::string verifier = field(request, "code_verifier");
    // pkceChallenge derives the S256 challenge from the verifier; an empty verifier is refused
    // before hashing.
    if (verifier.empty() || pkceChallenge(verifier) != issued.request.codeChallenge) {
      return answerOAuthError(response, "invalid_grant",
                              "the code_verifier does not match the code_challenge");
    }
    // The user is looked up again by name, so a user removed by setUsers or POST /admin/users
    // after signing in gets invalid_grant.
    auto user = findUser(issued.username);
    if (!user) return answerOAuthError(response, "invalid_grant", "the user no longer exists");
    answerJSON(response, 200,
               issueTokens(*user, issued.request.clientId, issued.request.tenant, issued.request.scope,
                           issued.request.nonce));
  }

  // Callers hold the mutex.
  void refresh(const httplib::Request& request, httplib::Response& response) {
    // Every check before the erase leaves the refresh token usable when it fails,
    // interaction_required included.
    auto found = refreshTokens.find(field(request, "refresh_token"));
    if (found == refreshTokens.end()) {
      return answerOAuthError(response, "invalid_grant", "the refresh token is unknown or revoked");
    }
    if (field(request, "client_id") != found->second.clientId) {
      return answerOAuthError(response, "invalid_grant", "the refresh token was issued to another client");
    }
    if (request.matches[1] != found->second.tenant) {
      return answerOAuthError(response, "invalid_grant", "the refresh token was issued for another tenant");
    }
    // While this is set, every refresh answers interaction_required; signing in with a code still
    // works.
    if (refreshNeedsInteraction) {
      return answerOAuthError(response, "interaction_required", "the user must sign in again");
    }
    IssuedRefreshToken issued = found->second;
    refreshTokens.erase(found);  // rotated: the new answer carries the next one
    auto user = findUser(issued.username);
    if (!user) return answerOAuthError(response, "invalid_grant", "the user no longer exists");
    std::string scope = field(request, "scope");
    // A scope parameter replaces the stored scope, and the new refresh token records whichever
    // scope was used.
    answerJSON(response, 200,
               issueTokens(*user, issued.clientId, issued.tenant, scope.empty() ? issued.scope : scope, ""));
  }

  // Served on loopback, the provider answers only requests addressed to loopback.
  void acceptLoopbackOnly() {
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      // Runs before any route, admin ones included: a Host that names anything but loopback gets
      // 403, and no handler sees the request.
      if (platform::isLoopbackHost(hostName(request.get_header_value("Host")))) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      answerJSON(response, 403, {{"error", "requests must be addressed to this machine"}});
      return httplib::Server::HandlerResponse::Handled;
    });
  }

  // The admin endpoints change who can sign in: only a program on this machine may use them, never a
  // form of some web page the person has open.
  template <class Handler>
  void adminPost(const char* path, Handler handler) {
    server.Post(path, [handler](const httplib::Request& request, httplib::Response& response) {
      // Browsers submit forms only as urlencoded, multipart or text/plain, so requiring
      // application/json keeps a page's form from reaching these endpoints; anything else gets
      // 415.
      if (!isJSONRequest(request))
        return answerJSON(response, 415, {{"error", "send the body as application/json"}});
      // Nested far beyond any list of users, a body is refused before it is built: copied, it would run
      // out of stack.
      auto parsed = platform::parseJsonNestedAtMost(request.body, 64);
      if (parsed.tooDeep) return answerJSON(response, 400, {{"error", "the body nests deeper than 64 levels"}});
      nlohmann::json body = std::move(parsed.value);
      // A body that is not JSON comes back discarded rather than throwing.
      if (body.is_discarded()) return answerJSON(response, 400, {{"error", "the body is not JSON"}});
      // Handlers run without the mutex and take it themselves once the body is validated.
      handler(body, response);
    });
  }

  void routeAdmin() {
    server.Get("/admin/users", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      nlohmann::json list = nlohmann::json::array();
      for (const auto& user : users) list.push_back(user.toJSON());
      answerJSON(response, 200, list);
    });
    adminPost("/admin/users", [this](const nlohmann::json& body, httplib::Response& response) {
      // Parsed and validated before the lock, so a bad list leaves the current users untouched.
      auto parsed = usersFromJSON(body);
      if (!parsed) return answerJSON(response, 400, {{"error", "the body is not a list of users"}});
      std::lock_guard lock(mutex);
      users = std::move(*parsed);
      answerJSON(response, 200, {{"users", users.size()}});
    });
    adminPost("/admin/fail-next-token", [this](const nlohmann::json& body, httplib::Response& response) {
      const std::string error = body.is_object() ? body.value("error", "") : "";
      if (error.empty()) return answerJSON(response, 400, {{"error", "name the OAuth error to answer"}});
      std::lock_guard lock(mutex);
      // The same one-shot switch that failNextTokenRequest sets.
      nextTokenError = {error, body.value("error_description", "")};
      answerJSON(response, 200, {{"nextTokenError", error}});
    });
    adminPost("/admin/refresh-needs-interaction",
              [this](const nlohmann::json& body, httplib::Response& response) {
                std::lock_guard lock(mutex);
                // Only an object with "required": false turns it off; {}, an array or "required":
                // true turn it on.
                refreshNeedsInteraction = !(body.is_object() && body.value("required", true) == false);
                answerJSON(response, 200, {{"refreshNeedsInteraction", refreshNeedsInteraction}});
              });
  }

  void route() {
    // The pre-routing handler covers every route registered after it.
    acceptLoopbackOnly();
    server.Get(kAuthorizePath, [this](const httplib::Request& request, httplib::Response& response) {
      showForm(request, response);
    });
    server.Post(kAuthorizePath, [this](const httplib::Request& request, httplib::Response& response) {
      signIn(request, response);
    });
    server.Post(kTokenPath, [this](const httplib::Request& request, httplib::Response& response) {
      token(request, response);
    });
    routeAdmin();
  }
};

LocalIdentityProvider::LocalIdentityProvider(ProviderOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!platform::isLoopbackHost(impl_->options.bindAddress)) {
    throw std::runtime_error("The local identity provider listens on this machine only, not on " +
                             impl_->options.bindAddress);
  }
  // Copied, so later admin changes act on the Impl's lists while options keep the initial ones.
  impl_->users = impl_->options.users;
  impl_->clients = impl_->options.clients;
  impl_->route();
  const std::string& address = impl_->options.bindAddress;
  // With port 0, httplib picks a free port and returns it; with a fixed port, a failed bind
  // becomes -1. Either failure leaves port non-positive, and the constructor throws.
  impl_->port = impl_->options.port == 0
                    ? impl_->server.bind_to_any_port(address)
                    : (impl_->server.bind_to_port(address, impl_->options.port) ? impl_->options.port : -1);
  if (impl_->port <= 0) {
    throw std::runtime_error("The local identity provider cannot listen on " + address + ":" +
                             std::to_string(impl_->options.port));
  }
  // The thread captures this and reaches impl_, which lives until stop() has joined the thread.
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listenEnded = true;
  });
  // A stop() that came before the accept loop started would be lost and leave the thread running for good.
  while (!impl_->server.is_running() && !impl_->listenEnded) std::this_thread::yield();
}

LocalIdentityProvider::~LocalIdentityProvider() {
  stop();
}

void LocalIdentityProvider::stop() {
  // server.stop ends the accept loop, join waits for the thread, and only then are remaining
  // connections closed. A second call finds the thread no longer joinable.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.closeConnections();
}

int LocalIdentityProvider::port() const {
  return impl_->port;
}

std::string LocalIdentityProvider::baseURL() const {
  return impl_->baseURL();
}

std::string LocalIdentityProvider::tokenEndpoint(const std::string& tenant) const {
  // Same path shape as kTokenPath: tenant "t1" gives BASE/t1/oauth2/v2.0/token.
  return baseURL() + "/" + tenant + "/oauth2/v2.0/token";
}

std::vector<User> LocalIdentityProvider::users() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->users;
}

// Replaces the whole list; codes and refresh tokens of users no longer in it fail at redemption.
void LocalIdentityProvider::setUsers(std::vector<User> users) {
  std::lock_guard lock(impl_->mutex);
  impl_->users = std::move(users);
}

void LocalIdentityProvider::registerClient(const std::string& clientId) {
  std::lock_guard lock(impl_->mutex);
  // Appended without a duplicate check; a duplicate changes nothing, because lookups only test
  // presence.
  impl_->clients.push_back(clientId);
}

void LocalIdentityProvider::overrideNextIDTokenClaims(nlohmann::json claims) {
  std::lock_guard lock(impl_->mutex);
  // Spent on the next ID token issued, whether from a code or a refresh.
  impl_->nextIDTokenClaims = std::move(claims);
}

void LocalIdentityProvider::failNextTokenRequest(const std::string& error, const std::string& description) {
  std::lock_guard lock(impl_->mutex);
  // Answered with status 400 to the next token request, whatever it is.
  impl_->nextTokenError = {error, description};
}

void LocalIdentityProvider::setRefreshNeedsInteraction(bool required) {
  std::lock_guard lock(impl_->mutex);
  impl_->refreshNeedsInteraction = required;
}

void LocalIdentityProvider::revokeRefreshTokens() {
  std::lock_guard lock(impl_->mutex);
  // Only refresh tokens are cleared; outstanding codes can still be redeemed and will issue new
  // ones.
  impl_->refreshTokens.clear();
}

std::vector<std::map<std::string, std::string>> LocalIdentityProvider::tokenRequests() const {
  std::lock_guard lock(impl_->mutex);
  // A copy of at most the last 64 token requests, oldest first.
  return impl_->tokenRequests;
}

}  // namespace local_idp
