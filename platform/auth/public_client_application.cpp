/*
 * Runs the OAuth authorization-code flow with PKCE, and refresh-token renewal, for a public
 * client, keeping accounts and refresh tokens in an AccountCache. An interactive request builds
 * the authorize URL and registers itself as the single pending interaction. It then asks the
 * host's presenter, on the main queue, to show the page. handleResponse later matches the redirect
 * by address and state and hands it to the library queue, which redeems the code. Silent requests
 * find the account in the cache and redeem its refresh token on the same queue. Both paths end in
 * redeem, which posts to the token endpoint, checks the answer and its ID token, and stores the
 * account.
 */
#include "platform/auth/public_client_application.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/auth/account_cache.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/encoding.h"
#include "platform/auth/jwt.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/foundation/worker_queue.h"
#include "platform/net/web_address.h"
#include "platform/ui/view_controller.h"

namespace platform::auth {

namespace web = platform::net::web;

// The application object, its queued work and any pending interaction share this through a
// shared_ptr to const. A queued request therefore keeps it alive, and nothing can change it after
// make.
struct PublicClientApplication::State {
  ClientConfiguration configuration;
  AccountCache cache;
};

namespace {

using ClientState = PublicClientApplication::State;

// Scopes every sign-in asks for besides the caller's: an ID token, the profile claims, a refresh token.
const std::vector<std::string> kOpenIDScopes = {"openid", "profile", "offline_access"};

// Decides how provider errors are classed. Only a refresh grant turns invalid_grant into
// interactionRequired.
enum class Grant { authorizationCode, refreshToken };

// The library's thread: token requests run here, one at a time, and completions are called here.
WorkerQueue& libraryQueue() {
  // A function-local static, created on first use and shared by every client in the process.
  static WorkerQueue queue("platform.auth");
  return queue;
}

// The completion is never called on the caller's stack, even for failures known at once. It runs
// on the library queue like every other completion.
void completeLater(TokenCompletion completion, Expected<TokenResult> outcome) {
  libraryQueue().submit([completion = std::move(completion), outcome = std::move(outcome)]() mutable {
    completion(std::move(outcome));
  });
}

// The caller's scopes keep their order, and the OpenID scopes are appended when absent. For
// example, {"mail.read", "openid"} becomes "mail.read openid profile offline_access".
std::string scopeText(const std::vector<std::string>& requested) {
  std::vector<std::string> scopes = requested;
  for (const auto& scope : kOpenIDScopes) {
    if (std::find(scopes.begin(), scopes.end(), scope) == scopes.end()) scopes.push_back(scope);
  }
  std::string text;
  for (const auto& scope : scopes) text += (text.empty() ? "" : " ") + scope;
  return text;
}

// The scopes a renewal asks for: those requested that were granted, or nothing (the scope left out, so
// that the provider renews what it granted) when nothing is known of the grant or none of them was.
std::optional<std::string> renewalScopeText(const std::vector<std::string>& requested,
                                            const std::optional<std::vector<std::string>>& granted) {
  if (!granted) return std::nullopt;
  std::vector<std::string> asked;
  for (const auto& scope : requested) {
    if (std::find(granted->begin(), granted->end(), scope) != granted->end()) asked.push_back(scope);
  }
  // OpenID scopes are added only when they were granted. For example, requested {a, c} with
  // granted {a, b, openid} gives "a openid".
  for (const auto& scope : kOpenIDScopes) {
    const bool wasGranted = std::find(granted->begin(), granted->end(), scope) != granted->end();
    if (wasGranted && std::find(asked.begin(), asked.end(), scope) == asked.end()) asked.push_back(scope);
  }
  if (asked.empty()) return std::nullopt;
  std::string text;
  for (const auto& scope : asked) text += (text.empty() ? "" : " ") + scope;
  return text;
}

// Splits on single spaces and skips empty runs. "a  b " gives {a, b}, and an empty text gives
// nothing.
std::vector<std::string> splitScopes(const std::string& text) {
  std::vector<std::string> scopes;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) scopes.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return scopes;
}

std::optional<std::string> textClaim(const JWT& token, const char* name) {
  auto claim = token.claim(name);
  return claim ? claim->text() : std::nullopt;
}

// Why the provider's ID token cannot be trusted for this client, or nothing when it can. `nonce` is the
// one the interactive request sent; a renewal sends none, and its token must name the person `renewed`
// names, with no nonce but the sign-in's (OpenID Connect Core 12.2).
std::optional<std::string> idTokenProblem(const JWT& token, const ClientConfiguration& configuration,
                                          const std::optional<std::string>& nonce,
                                          const std::optional<CachedAccount>& renewed) {
  // A missing or empty algorithm, or "none" in any case, counts as unsigned. The signature itself
  // is not checked here.
  const auto algorithm = token.header().find("alg");
  if (algorithm == token.header().end() || !algorithm->is_string() || algorithm->get<std::string>().empty() ||
      platform::lowercased(algorithm->get<std::string>()) == "none") {
    return "it is not signed";
  }
  const nlohmann::json& claims = token.body();
  const auto issuer = claims.find("iss");
  // The issuer must exactly equal the configured authority's issuer, the authority URL followed by
  // "/v2.0".
  if (issuer == claims.end() || !issuer->is_string() || *issuer != configuration.authority.issuer()) {
    return "it was issued by someone other than " + configuration.authority.issuer();
  }
  const auto audience = claims.find("aud");
  // aud may be a single string equal to the client id, or an array that contains it.
  const bool forThisClient = audience != claims.end() &&
                             (*audience == configuration.clientId ||
                              (audience->is_array() && std::find(audience->begin(), audience->end(),
                                                                 configuration.clientId) != audience->end()));
  if (!forThisClient) return "it was issued to another client";
  const auto expiry = claims.find("exp");
  if (expiry == claims.end() || !expiry->is_number()) return "it carries no expiry";
  // exp is in seconds since 1970. With a leeway of L seconds, an exp up to L seconds in the past
  // still passes.
  const double leeway = static_cast<double>(kIDTokenExpiryLeeway.count());
  if (expiry->get<double>() + leeway < platform::Date::now().secondsSince1970) return "it has expired";
  if (nonce) {
    const auto sent = claims.find("nonce");
    if (sent == claims.end() || *sent != *nonce) return "it does not answer this sign-in's nonce";
  }
  if (renewed) {
    // A renewal's token may leave out the nonce. If it has one, it must equal the nonce stored at
    // sign-in.
    if (claims.contains("nonce") && textClaim(token, "nonce") != renewed->nonce) {
      return "it carries a nonce the sign-in never sent";
    }
    const bool samePerson = (!renewed->issuer || textClaim(token, "iss") == renewed->issuer) &&
                            (!renewed->subject || textClaim(token, "sub") == renewed->subject) &&
                            (!renewed->subject || textClaim(token, "oid") == renewed->objectId);
    if (!samePerson) return "it names another person than the one who signed in";
  }
  return std::nullopt;
}

// The environment comes from the authority's host, not from anything stored in the cache.
Account toAccount(const CachedAccount& cached, const Authority& authority) {
  return Account{
      .identifier = cached.identifier, .username = cached.username, .environment = authority.host()};
}

// The person the ID token names; nothing when it names nobody.
std::optional<Account> accountFromIDToken(const std::string& idToken, const Authority& authority) {
  auto token = JWT::decode(idToken);
  if (!token) return std::nullopt;
  auto text = [&token](const char* name) {
    auto claim = token->claim(name);
    return claim ? claim->text() : std::nullopt;
  };
  // oid is preferred over sub, and the identifier joins the person and the tenant. For example,
  // oid "p1" with tid "t1" gives "p1.t1". Without tid, the authority's tenant is used.
  std::optional<std::string> person = text("oid");
  if (!person) person = text("sub");
  if (!person || person->empty()) return std::nullopt;
  return Account{.identifier = *person + "." + text("tid").value_or(authority.tenant()),
                 .username = text("preferred_username"),
                 .environment = authority.host()};
}

platform::Error providerError(const nlohmann::json& body, Grant grant) {
  // Fields that are absent default to empty text.
  std::string error = body.value("error", "");
  std::string description = body.value("error_description", "");
  // A refresh token the provider no longer honours means the same as an explicit request for the person.
  bool needsPerson = error == "interaction_required" || error == "login_required" ||
                     error == "consent_required" ||
                     (grant == Grant::refreshToken && error == "invalid_grant");
  // The provider's own code and description are passed along with the message.
  return makeError(needsPerson ? ErrorCode::interactionRequired : ErrorCode::serverDeclined,
                   "The identity provider declined the token request: " + error +
                       (description.empty() ? "" : " (" + description + ")"),
                   error, description);
}

// expires_in may arrive as a number or as numeric text such as "3599". Text that stod cannot read,
// such as "soon", yields nothing, and the answer then counts as malformed.
std::optional<double> secondsField(const nlohmann::json& body, const char* key) {
  auto found = body.find(key);
  if (found == body.end()) return std::nullopt;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) {
    try {
      return std::stod(found->get<std::string>());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Posts a token request and turns the answer into a result; stores the account with its (possibly
// rotated) refresh token once every check has passed. `known` is the account being renewed, if any;
// `nonce` the one an interactive request sent; `admits` the caller's admission of a renewal's person.
Expected<TokenResult> redeem(const ClientState& client, web::Fields fields, Grant grant,
                             const std::vector<std::string>& requestedScopes,
                             const std::optional<CachedAccount>& known, const std::optional<std::string>& nonce,
                             const std::function<bool(const TokenResult&)>& admits = {}) {
  const Authority& authority = client.configuration.authority;
  // The whole exchange, connecting included, is bounded: a provider that does not answer is given up.
  const double seconds = std::chrono::duration<double>(client.configuration.requestTimeout).count();
  auto response = web::postForm(authority.tokenEndpoint(), fields,
                                {.connectTimeoutSeconds = seconds, .timeoutSeconds = seconds});
  if (response.failure) {
    return makeError(ErrorCode::network, "The identity provider could not be reached: " + *response.failure);
  }
  // A server error, or a body that is no JSON object, is not the provider's word on the request: most
  // often a gateway in front of it that could not reach it (an HTML page with 502 or 503). Nothing was
  // refused, so it counts as the provider being out of reach.
  const std::string status = std::to_string(response.status);
  if (response.status >= 500) {
    return makeError(ErrorCode::network, "The identity provider could not be reached: HTTP " + status + ".");
  }
  nlohmann::json body = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object()) {
    return makeError(ErrorCode::network, "The identity provider could not be reached: the answer (HTTP " +
                                             status + ") is not the provider's, it is no JSON object.");
  }
  auto malformed = [&status](const std::string& what) {
    return makeError(ErrorCode::badServerResponse,
                     "The identity provider's answer (HTTP " + status + ") " + what + ".");
  };
  // The OAuth error field is read before the status, so a 400 with error invalid_grant reaches
  // providerError. Only a non-200 answer without an error code is malformed.
  if (body.contains("error") && body["error"].is_string()) return providerError(body, grant);
  if (response.status != 200) return malformed("is an error without an OAuth error code");
  if (!body.contains("access_token") || !body["access_token"].is_string())
    return malformed("has no access token");
  auto expiresIn = secondsField(body, "expires_in");
  if (!expiresIn) return malformed("has no expiry");

  TokenResult result;
  result.accessToken = body["access_token"];
  // The expiry is computed from the local clock on receipt: expires_in 3600 means one hour from
  // now.
  result.expiresOn = platform::Date{platform::Date::now().secondsSince1970 + *expiresIn};
  if (body.contains("id_token") && body["id_token"].is_string()) result.idToken = body["id_token"];
  std::optional<JWT> token;
  // The ID token must pass every check before anything else in the answer is used. An interactive
  // sign-in, which sets a nonce, must carry one; a renewal may come without it.
  if (result.idToken) {
    auto decoded = JWT::decode(*result.idToken);
    auto problem = decoded ? idTokenProblem(decoded.value(), client.configuration, nonce, known)
                           : std::optional<std::string>("it cannot be read");
    if (problem) {
      return makeError(ErrorCode::idTokenRejected,
                       "The identity provider's ID token was refused: " + *problem + ".");
    }
    token = decoded.value();
  } else if (nonce) {
    return malformed("has no ID token for the sign-in");
  }
  // The granted scopes come from the answer's scope field when present; otherwise the requested
  // ones are assumed.
  result.scopes =
      body.contains("scope") && body["scope"].is_string() ? splitScopes(body["scope"]) : requestedScopes;

  std::optional<Account> named =
      result.idToken ? accountFromIDToken(*result.idToken, authority) : std::nullopt;
  // A renewal's ID token must name the same account identifier as the cached entry, even after
  // passing every check above.
  if (named && known && named->identifier != known->identifier) {
    return makeError(ErrorCode::idTokenRejected, "The identity provider's ID token was refused: it names "
                                                 "another person than the one who signed in.");
  }
  // Without an ID token, a renewal keeps the cached account. A first sign-in without one cannot
  // name anyone and fails.
  if (named) {
    result.account = *named;
  } else if (known) {
    result.account = toAccount(*known, authority);
  } else {
    return malformed("has no ID token naming who signed in");
  }
  // Admission is asked only when an ID token came back. A refusal returns before the cache is
  // touched, so nothing of this answer is stored.
  if (admits && result.idToken && !admits(result)) {
    return makeError(ErrorCode::notAdmitted,
                     "The person the renewal's ID token names is not admitted; nothing of it was kept.");
  }

  // A rotated refresh token replaces the old one. When the answer has none, a renewal keeps the
  // cached token and a first sign-in stores nothing.
  std::string refreshToken = body.value("refresh_token", known ? known->refreshToken : "");
  if (!refreshToken.empty()) {
    CachedAccount cached{.identifier = result.account.identifier,
                         .username = result.account.username,
                         .clientId = client.configuration.clientId,
                         .authority = authority.url(),
                         .refreshToken = refreshToken,
                         .grantedScopes = body.contains("scope") && body["scope"].is_string()
                                              ? std::optional(result.scopes)
                                          : known ? known->grantedScopes
                                                  : std::nullopt};
    // A renewal carries over the identity recorded at sign-in, so later renewals are still
    // compared with the first ID token. A first sign-in records that identity from the token just
    // checked.
    if (known) {
      cached.issuer = known->issuer;
      cached.subject = known->subject;
      cached.objectId = known->objectId;
      cached.nonce = known->nonce;
    } else if (token) {
      cached.issuer = textClaim(*token, "iss");
      cached.subject = textClaim(*token, "sub");
      cached.objectId = textClaim(*token, "oid");
      cached.nonce = nonce;
    }
    // The tokens are good even when they cannot be kept: the person is signed in for this run.
    if (auto error = client.cache.store(cached)) console::writeLine(error->localizedDescription());
  }
  return result;
}

// Returns the first string scheme found across the CFBundleURLTypes entries of the main bundle's
// info. Entries without a scheme list are skipped.
std::optional<std::string> declaredURLScheme() {
  const PropertyList* types = Bundle::main().infoValue("CFBundleURLTypes");
  if (!types || !types->array()) return std::nullopt;
  for (const auto& type : *types->array()) {
    const PropertyList* schemes = type.find("CFBundleURLSchemes");
    if (!schemes || !schemes->array()) continue;
    for (const auto& scheme : *schemes->array()) {
      if (scheme.string()) return *scheme.string();
    }
  }
  return std::nullopt;
}

std::optional<std::string> redirectAddressFor(const ClientConfiguration& configuration) {
  if (configuration.redirectAddress) return configuration.redirectAddress;
  if (auto hosted = SignInHost::shared().redirectAddress()) return hosted;
  if (auto scheme = declaredURLScheme()) return *scheme + "://auth";
  return std::nullopt;
}

// Compares scheme, host, port and path only, so the query the provider adds does not affect the
// match.
bool sameAddress(const web::URLParts& a, const web::URLParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path;
}

// The interactive request waiting for the provider's redirect. There is at most one.
struct PendingInteraction {
  std::shared_ptr<const ClientState> client;
  std::vector<std::string> scopes;
  std::string state;
  std::string nonce;
  std::string codeVerifier;
  std::string redirectAddress;
  TokenCompletion completion;
};

// Holds a single process-wide slot. Every access takes the mutex, so replacing and taking never
// interleave.
class PendingInteractions {
 public:
  static PendingInteractions& shared() {
    static PendingInteractions instance;
    return instance;
  }

  // Returns the request this one replaces.
  std::optional<PendingInteraction> replace(PendingInteraction interaction) {
    std::lock_guard lock(mutex_);
    std::optional<PendingInteraction> earlier = std::move(pending_);
    pending_ = std::move(interaction);
    return earlier;
  }

  std::optional<PendingInteraction> takeIf(const std::function<bool(const PendingInteraction&)>& belongs) {
    std::lock_guard lock(mutex_);
    // The predicate runs under the lock, making the check and the removal one step, so a redirect
    // can be taken only once.
    if (!pending_ || !belongs(*pending_)) return std::nullopt;
    std::optional<PendingInteraction> taken = std::move(pending_);
    // Moving out of an optional leaves it engaged. It must be reset here, or the slot would still
    // look occupied.
    pending_.reset();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::optional<PendingInteraction> pending_;
};

void cancel(PendingInteraction interaction, const std::string& why) {
  // The replaced or closed request hears of it as userCanceled, through the library queue.
  completeLater(std::move(interaction.completion), makeError(ErrorCode::userCanceled, why));
}

void finishInteraction(PendingInteraction interaction, std::map<std::string, std::string> answer) {
  libraryQueue().submit([interaction = std::move(interaction), answer = std::move(answer)] {
    // An error in the redirect ends the request without any token call. access_denied maps to
    // userCanceled, and every other error maps to serverDeclined.
    if (auto error = answer.find("error"); error != answer.end()) {
      std::string description = answer.contains("error_description") ? answer.at("error_description") : "";
      ErrorCode code = error->second == "access_denied" ? ErrorCode::userCanceled : ErrorCode::serverDeclined;
      interaction.completion(makeError(code, "The sign-in ended at the identity provider: " + error->second,
                                       error->second, description));
      return;
    }
    auto code = answer.find("code");
    if (code == answer.end() || code->second.empty()) {
      interaction.completion(
          makeError(ErrorCode::badServerResponse, "The provider's redirect carries no code."));
      return;
    }
    // redirect_uri and code_verifier must be the ones sent with the authorize request, because the
    // provider compares them with what it bound to the code.
    web::Fields fields = {{"grant_type", "authorization_code"},
                          {"client_id", interaction.client->configuration.clientId},
                          {"code", code->second},
                          {"redirect_uri", interaction.redirectAddress},
                          {"code_verifier", interaction.codeVerifier},
                          {"scope", scopeText(interaction.scopes)}};
    // The nonce is passed so the ID token must echo it. There is no known account, since this is a
    // new sign-in.
    interaction.completion(redeem(*interaction.client, std::move(fields), Grant::authorizationCode,
                                  interaction.scopes, std::nullopt, interaction.nonce));
  });
}

// promptIfNecessary sends no prompt parameter and leaves the choice to the provider.
std::optional<std::string> promptValue(Prompt prompt) {
  switch (prompt) {
    case Prompt::selectAccount:
      return "select_account";
    case Prompt::login:
      return "login";
    case Prompt::consent:
      return "consent";
    case Prompt::promptIfNecessary:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// WebViewParameters

WebViewParameters::WebViewParameters(ui::ViewController& presentingScreen)
    : presentingScreen_(presentingScreen.weak_from_this()) {}

std::shared_ptr<ui::ViewController> WebViewParameters::presentingScreen() const {
  // The screen is held weakly, so this returns null once it has been destroyed.
  return std::static_pointer_cast<ui::ViewController>(presentingScreen_.lock());
}

// PublicClientApplication

Expected<PublicClientApplication> PublicClientApplication::make(ClientConfiguration configuration) {
  // Validation happens only here, so later calls can assume a client id and, when one is given, a
  // parseable redirect address.
  if (configuration.clientId.empty()) {
    return makeError(ErrorCode::invalidArgument, "A client needs its client identifier.");
  }
  if (configuration.redirectAddress && !web::parseURL(*configuration.redirectAddress)) {
    return makeError(ErrorCode::invalidArgument, "The redirect address \"" + *configuration.redirectAddress +
                                                     "\" is not an absolute URL.");
  }
  auto state = std::make_shared<const State>(
      State{std::move(configuration), AccountCache(AccountCache::defaultFile())});
  return PublicClientApplication(std::move(state));
}

const ClientConfiguration& PublicClientApplication::configuration() const {
  return state_->configuration;
}

Expected<std::vector<Account>> PublicClientApplication::allAccounts() const {
  // The cache is shared across clients and authorities. Only entries that match both this client
  // id and this authority URL are listed.
  auto cached = state_->cache.accounts();
  if (!cached) return cached.error();
  const Authority& authority = state_->configuration.authority;
  std::vector<Account> accounts;
  for (const auto& entry : *cached) {
    if (entry.clientId == state_->configuration.clientId && entry.authority == authority.url()) {
      accounts.push_back(toAccount(entry, authority));
    }
  }
  return accounts;
}

std::optional<platform::Error> PublicClientApplication::removeAccount(const Account& account) const {
  // Removal is keyed by identifier, client id and authority URL, the same three values
  // acquireTokenSilent matches on.
  return state_->cache.remove(account.identifier, state_->configuration.clientId,
                              state_->configuration.authority.url());
}

void PublicClientApplication::acquireTokenSilent(SilentTokenParameters parameters,
                                                 TokenCompletion completion) const {
  // The state is captured by shared_ptr, so the request still runs after the application object is
  // gone.
  libraryQueue().submit([client = state_, parameters = std::move(parameters),
                         completion = std::move(completion)] {
    auto cached = client->cache.accounts();
    if (!cached) return completion(cached.error());
    auto known = std::find_if(cached->begin(), cached->end(), [&](const CachedAccount& entry) {
      return entry.identifier == parameters.account.identifier &&
             entry.clientId == client->configuration.clientId &&
             entry.authority == client->configuration.authority.url();
    });
    if (known == cached->end()) {
      // No matching entry means there is no refresh token to use. It gets the same code as a
      // refresh token the provider refuses.
      return completion(makeError(ErrorCode::interactionRequired, "This account has no refresh token here."));
    }
    web::Fields fields = {{"grant_type", "refresh_token"},
                          {"client_id", client->configuration.clientId},
                          {"refresh_token", known->refreshToken}};
    // A renewal may ask for no scope the sign-in was not granted (RFC 6749 section 6): the provider
    // refuses it whole. Without the scope the provider renews what it granted.
    if (auto scope = renewalScopeText(parameters.scopes, known->grantedScopes))
      fields.emplace_back("scope", *scope);
    completion(redeem(*client, std::move(fields), Grant::refreshToken, parameters.scopes, *known, std::nullopt,
                      parameters.admits));
  });
}

void PublicClientApplication::acquireTokenInteractive(InteractiveTokenParameters parameters,
                                                      TokenCompletion completion) const {
  // The presenter and the redirect address are checked before anything is generated. Failures here
  // still complete through completeLater.
  SignInHost::PagePresenter presenter = SignInHost::shared().pagePresenter();
  if (!presenter) {
    return completeLater(
        std::move(completion),
        makeError(ErrorCode::noHost, "Nobody can show the sign-in page: the host set no presenter."));
  }
  auto redirectAddress = redirectAddressFor(state_->configuration);
  if (!redirectAddress || !web::parseURL(*redirectAddress)) {
    return completeLater(std::move(completion),
                         makeError(ErrorCode::invalidArgument, "The client has no usable redirect address."));
  }

  // Each request gets its own random state, nonce and PKCE verifier, each from 32 random bytes, or
  // 43 characters.
  PendingInteraction interaction{.client = state_,
                                 .scopes = parameters.scopes,
                                 .state = randomURLSafeToken(),
                                 .nonce = randomURLSafeToken(),
                                 .codeVerifier = randomURLSafeToken(),
                                 .redirectAddress = *redirectAddress,
                                 .completion = std::move(completion)};
  web::Fields query = {{"client_id", state_->configuration.clientId},
                       {"response_type", "code"},
                       {"redirect_uri", interaction.redirectAddress},
                       {"response_mode", "query"},
                       {"scope", scopeText(parameters.scopes)},
                       {"state", interaction.state},
                       {"nonce", interaction.nonce},
                       {"code_challenge", pkceChallenge(interaction.codeVerifier)},
                       {"code_challenge_method", "S256"}};
  if (auto prompt = promptValue(parameters.prompt)) query.emplace_back("prompt", *prompt);
  if (!parameters.loginHint.empty()) query.emplace_back("login_hint", parameters.loginHint);
  std::string authorizeURL =
      state_->configuration.authority.authorizationEndpoint() + "?" + web::formEncode(query);

  // The new request is registered first and the replaced one cancelled afterwards. A redirect
  // carrying the old state then no longer matches.
  if (auto earlier = PendingInteractions::shared().replace(std::move(interaction))) {
    cancel(std::move(*earlier), "A newer interactive sign-in replaced this one.");
  }
  // The page is shown only after the request is registered, so even an immediate redirect finds
  // it.
  MainQueue::shared().async([presenter = std::move(presenter), authorizeURL = std::move(authorizeURL),
                             webViewParameters = std::move(parameters.webViewParameters)] {
    presenter(authorizeURL, webViewParameters);
  });
}

bool PublicClientApplication::handleResponse(const std::string& url,
                                             const std::optional<std::string>& sourceApplication) {
  auto incoming = web::parseURL(url);
  if (!incoming) return false;
  // The provider answers in the query because the authorize request asked for response_mode=query.
  std::map<std::string, std::string> answer = web::formDecode(incoming->query);
  // A redirect is taken only when its address matches the pending request's and its state equals
  // the one sent. Otherwise false is returned and the interaction stays pending.
  auto interaction = PendingInteractions::shared().takeIf([&](const PendingInteraction& pending) {
    auto expected = web::parseURL(pending.redirectAddress);
    return expected && sameAddress(*incoming, *expected) && answer.contains("state") &&
           answer.at("state") == pending.state;
  });
  if (!interaction) return false;
  // Redemption is queued on the library queue; this method returns without waiting for it.
  finishInteraction(std::move(*interaction), std::move(answer));
  return true;
}

bool PublicClientApplication::cancelInteractiveRequest() {
  // Takes whatever request is pending, whichever client started it.
  auto interaction = PendingInteractions::shared().takeIf([](const PendingInteraction&) { return true; });
  if (!interaction) return false;
  cancel(std::move(*interaction), "The person closed the sign-in page.");
  return true;
}

void PublicClientApplication::waitUntilIdle() {
  // The queue is shared by every client, so this waits for the work of all clients, not just this
  // one.
  libraryQueue().waitUntilIdle();
}

}  // namespace platform::auth
