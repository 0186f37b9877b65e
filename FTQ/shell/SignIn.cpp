/*
 * Signs the person in with an identity provider through the platform auth library and keeps the
 * result in user defaults. signIn configures the client from bundle info and managed
 * configuration, then asks interactively on a first sign-in or when no cached account is found,
 * and otherwise renews silently, falling back to the interactive path when the provider wants the
 * person again. Tokens are kept only for people who pass the admission check (corporate domain or
 * application role); a refused interactive account is removed from the library's cache. The
 * client, scopes, hint, web view parameters, writer and timeout are guarded by mutex_ and copied
 * out before any call that calls back.
 */
#include "FTQ/shell/SignIn.h"

#include <algorithm>

#include "FTQ/app/AnalyticsHelper.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/authority.h"
#include "platform/auth/jwt.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"

namespace ftq {

using platform::PropertyList;
using platform::auth::Account;
using platform::auth::JWT;
using platform::auth::PublicClientApplication;

namespace {

constexpr const char* kIsFirstTimeLoginDone = "IsFirstTimeLoginDone";
constexpr const char* kAccessToken = "accessToken";
constexpr const char* kExpiresOn = "expiresOn";
constexpr const char* kUserName = "userName";
constexpr const char* kLoginEmail = "LoginEmail";

std::string infoText(const char* key, const char* fallback = "") {
  // A key missing from the bundle gives the fallback, an empty string by default.
  return platform::Bundle::main().infoString(key).value_or(fallback);
}

std::optional<std::string> preferredUsername(const JWT& token) {
  auto claim = token.claim("preferred_username");
  // A missing claim, or one that is not text, gives nothing.
  return claim ? claim->text() : std::nullopt;
}

// The admission: the user name belongs to the corporate domain, or the token grants the application role.
bool isAdmitted(const JWT& token) {
  // A token without a user name is checked as an empty name, which has no '@' and so never
  // matches.
  if (isCorporateUsername(preferredUsername(token).value_or(""), SignInDeployment::fromBundle().corporateDomain)) {
    return true;
  }
  auto rolesClaim = token.claim("roles");
  auto roles = rolesClaim ? rolesClaim->texts() : std::nullopt;
  // Without a roles claim the token is not admitted.
  return roles && std::find(roles->begin(), roles->end(), SignIn::kApplicationRole) != roles->end();
}

}  // namespace

SignInDeployment SignInDeployment::fromBundle() {
  SignInDeployment deployment;
  deployment.tokenEndpoint = infoText(kProviderSchemeKey, "https") + "://" + infoText(kProviderHostKey) +
                             "/" + infoText(kTenantKey) + "/oauth2/v2.0/token";
  deployment.clientId = infoText(kClientKey);
  deployment.corporateDomain = infoText(kCorporateDomainKey);
  deployment.directoryServiceHost = infoText(kDirectoryHostKey);
  return deployment;
}

std::vector<std::string> SignInDeployment::scopes() const {
  // The one scope asked for is User.Read on the directory service host.
  return {"https://" + directoryServiceHost + "/User.Read"};
}

bool isCorporateUsername(std::string_view username, std::string_view corporateDomain) {
  // The last '@' splits the name, so "a@b@corp" against domain "corp" matches; an empty domain
  // never matches.
  const auto at = username.rfind('@');
  return at != std::string_view::npos && !corporateDomain.empty() &&
         username.substr(at + 1) == corporateDomain;
}

TokenResultDictionary TokenResultDictionary::from(const platform::auth::TokenResult& result) {
  return {.userName = result.account.username,
          .accessToken = result.accessToken,
          .expiresOn = result.expiresOn,
          .idToken = result.idToken.value_or("")};
}

SignIn::SignIn() = default;

SignIn& SignIn::shared() {
  // One instance for the process, created on first use.
  static SignIn signIn;
  return signIn;
}

void SignIn::signIn(platform::ui::ViewController& screen, SignInCompletion completion) {
  // The client is rebuilt on every sign-in, so the current bundle, managed configuration and
  // timeout apply.
  configureIdentityClient(screen);
  // The flag is written only by finishSignIn, after an admitted interactive sign-in.
  const bool signedInBefore = platform::UserDefaults::standard().contains(kIsFirstTimeLoginDone);
  if (!signedInBefore || !currentAccount()) {
    acquireTokenInteractively(std::move(completion));
    return;
  }

  // The screen takes no touches while the renewal runs.
  // The screen is only touched on the main queue: the sign-in may run on another thread.
  std::weak_ptr<platform::ui::Object> weakScreen = screen.weak_from_this();
  auto setInteraction = [weakScreen](bool enabled) {
    platform::async([weakScreen, enabled] {
      auto shown = std::dynamic_pointer_cast<platform::ui::ViewController>(weakScreen.lock());
      if (shown) shown->view().setUserInteractionEnabled(enabled);
    });
  };
  // Blocked before the request, and enabled again on every outcome below.
  setInteraction(false);
  requestTokenSilently([this, completion = std::move(completion), setInteraction](SilentOutcome outcome) {
    if (outcome == SilentOutcome::interactionRequired) {
      // The account is known but the provider wants the person again: without this the user could never
      // get in once the refresh token has lapsed.
      setInteraction(true);
      acquireTokenInteractively(completion);
      return;
    }
    // The completion runs before touches are enabled again.
    completion(resultOf(outcome));
    setInteraction(true);
  });
}

void SignIn::configureIdentityClient(platform::ui::ViewController& screen) {
  const auto managed = platform::UserDefaults::standard().managedConfiguration();
  const auto hint = managed.find(kManagedConfigurationLoginKey);
  const SignInDeployment deployment = SignInDeployment::fromBundle();

  std::lock_guard lock(mutex_);
  // A managed hint that is not a string leaves the previous hint in place.
  if (hint != managed.end() && hint->second.string()) loginHint_ = *hint->second.string();
  scopes_ = deployment.scopes();
  // An endpoint the library refuses leaves any earlier client as it was.
  auto authority = platform::auth::Authority::fromTokenEndpoint(deployment.tokenEndpoint);
  if (authority) {
    auto client = PublicClientApplication::make(
        {deployment.clientId, std::nullopt, authority.value(), requestTimeout_});
    // A failed make keeps the previous client, if any.
    if (client) clientApplication_ = client.value();
  } else {
    platform::console::writeLine("Sign-in authority refused: " + authority.error().description());
  }
  // The web view parameters are tied to the screen passed in, which the interactive prompt uses.
  webViewParameters_ = platform::auth::WebViewParameters(screen);
}

std::optional<Account> SignIn::currentAccount() const {
  std::optional<PublicClientApplication> client;
  {
    std::lock_guard lock(mutex_);
    client = clientApplication_;
  }
  if (!client) return std::nullopt;
  auto accounts = client->allAccounts();
  if (!accounts) {
    platform::console::writeLine("Didn't find any accounts in cache: " + accounts.error().description());
    return std::nullopt;
  }
  if (accounts->empty()) return std::nullopt;
  // A single cached account is taken without comparing names.
  if (accounts->size() == 1) return accounts->front();

  // With several accounts, only the one named by the stored user name is used; none matching means
  // no account.
  const auto storedName = platform::UserDefaults::standard().string(kUserName);
  for (const auto& account : *accounts) {
    if (account.username == storedName) return account;
  }
  return std::nullopt;
}

void SignIn::acquireTokenSilently(SignInCompletion completion) {
  requestTokenSilently([this, completion = std::move(completion)](SilentOutcome outcome) {
    if (outcome == SilentOutcome::interactionRequired) {
      acquireTokenInteractively(completion);
    } else {
      completion(resultOf(outcome));
    }
  });
}

SignInResult SignIn::resultOf(SilentOutcome outcome) {
  // failed and interactionRequired both map to notSignedIn; the callers handle interactionRequired
  // before calling this.
  switch (outcome) {
    case SilentOutcome::signedIn:
      return SignInResult::signedIn;
    case SilentOutcome::outOfReach:
      return SignInResult::providerOutOfReach;
    case SilentOutcome::failed:
    case SilentOutcome::interactionRequired:
      break;
  }
  return SignInResult::notSignedIn;
}

void SignIn::requestTokenSilently(std::function<void(SilentOutcome)> completion) {
  std::optional<PublicClientApplication> client;
  std::vector<std::string> scopes;
  {
    std::lock_guard lock(mutex_);
    client = clientApplication_;
    scopes = scopes_;
  }
  // currentAccount takes mutex_ itself, so it is called after the lock above is released.
  auto account = client ? currentAccount() : std::nullopt;
  if (!account) {
    completion(SilentOutcome::failed);
    return;
  }
  // A renewal is held to the admission of the sign-in: a person the provider now names without the domain
  // or the role is not let in by it, and nothing of the renewal is kept.
  auto admits = [](const platform::auth::TokenResult& renewal) {
    // A renewal without an ID token decodes an empty string, fails, and is refused.
    auto token = JWT::decode(renewal.idToken.value_or(""));
    return token && isAdmitted(token.value());
  };
  client->acquireTokenSilent(
      {.scopes = scopes, .account = *account, .admits = admits},
      [this,
       completion = std::move(completion)](platform::auth::Expected<platform::auth::TokenResult> result) {
        if (!result) {
          platform::console::writeLine("Could not renew token: " + result.error().description());
          // A provider out of reach refused nothing: the caller decides. Every other failed renewal (a
          // refusal of whatever kind, an ID token that fails its checks, an answer that is no token
          // response) is never tried again by itself: the person signs in anew, so no start ends in
          // silence.
          const bool outOfReach =
              platform::auth::errorCode(result.error()) == platform::auth::ErrorCode::network;
          completion(outOfReach ? SilentOutcome::outOfReach : SilentOutcome::interactionRequired);
          return;
        }
        // Only tokens and user name are rewritten on renewal; the first-login flag and login email
        // stay as they were.
        storeTokens(TokenResultDictionary::from(result.value()));
        completion(SilentOutcome::signedIn);
      });
}

void SignIn::acquireTokenInteractively(SignInCompletion completion) {
  std::optional<PublicClientApplication> client;
  platform::auth::InteractiveTokenParameters parameters;
  {
    std::lock_guard lock(mutex_);
    client = clientApplication_;
    if (webViewParameters_) parameters.webViewParameters = *webViewParameters_;
    parameters.scopes = scopes_;
    parameters.loginHint = loginHint_;
    // Without web view parameters there is no screen to ask on, so the client is dropped and the
    // caller gets notSignedIn.
    if (!webViewParameters_) client.reset();
  }
  if (!client) {
    // Nothing can be asked of the person: say so, rather than leave the caller waiting for ever.
    completion(SignInResult::notSignedIn);
    return;
  }
  // The provider shows its account chooser instead of reusing an account silently.
  parameters.prompt = platform::auth::Prompt::selectAccount;
  client->acquireTokenInteractive(
      std::move(parameters), [this, client = *client, completion = std::move(completion)](
                                 platform::auth::Expected<platform::auth::TokenResult> result) {
        if (!result) {
          platform::console::writeLine("Could not acquire token: " + result.error().description());
          // The person signed in at the provider, but the code could not be exchanged for want of the
          // provider: nothing was refused, as with a renewal out of reach.
          const bool outOfReach =
              platform::auth::errorCode(result.error()) == platform::auth::ErrorCode::network;
          completion(outOfReach ? SignInResult::providerOutOfReach : SignInResult::notSignedIn);
          return;
        }
        auto dictionary = TokenResultDictionary::from(result.value());
        // The admission check runs before anything of the result is written.
        checkAuthorisation(dictionary.idToken, dictionary,
                           [client, account = result->account, completion](bool admitted) {
                             // The library cached the account before the application could look at it:
                             // a refused account must not come back through the silent path.
                             if (!admitted) {
                               if (auto error = client.removeAccount(account))
                                 platform::console::writeLine(error->localizedDescription());
                             }
                             completion(admitted ? SignInResult::signedIn : SignInResult::notSignedIn);
                           });
      });
}

void SignIn::checkAuthorisation(const std::string& idToken, const TokenResultDictionary& result,
                                AdmissionCompletion completion) {
  auto token = JWT::decode(idToken);
  // An ID token that does not decode or does not pass admission writes nothing.
  if (!token || !isAdmitted(token.value())) {
    completion(false);
    return;
  }
  finishSignIn(true, result, std::move(completion));
}

void SignIn::finishSignIn(bool authorised, const TokenResultDictionary& result,
                          AdmissionCompletion completion) {
  if (!authorised) {
    completion(false);
    return;
  }
  // Flag, tokens and login email are all written before the caller hears of the success.
  write(kIsFirstTimeLoginDone, PropertyList(true));
  storeTokens(result);
  recordLoginEmail(result.idToken);
  completion(true);
}

void SignIn::recordLoginEmail(const std::string& idToken) {
  auto token = JWT::decode(idToken);
  if (!token) return;
  const auto username = preferredUsername(*token);
  // The email is stored only when the claim is present, but the analytics event is logged either
  // way.
  if (username) write(kLoginEmail, PropertyList(*username));
  const bool internal =
      isCorporateUsername(username.value_or(""), SignInDeployment::fromBundle().corporateDomain);
  AnalyticsHelper::logEvent("Assesment", internal ? "Internal_Store_Download" : "Appstore_Download", 0);
}

bool SignIn::handleRedirect(const std::string& url, const std::optional<std::string>& sourceApplication) {
  return PublicClientApplication::handleResponse(url, sourceApplication);
}

void SignIn::storeTokens(const TokenResultDictionary& result) {
  write(kAccessToken, PropertyList(result.accessToken));
  write(kExpiresOn, PropertyList(result.expiresOn));
  // A result without a user name removes the stored one.
  write(kUserName, result.userName ? std::optional<PropertyList>(*result.userName) : std::nullopt);
}

void SignIn::write(const std::string& key, const std::optional<PropertyList>& value) {
  // The writer is copied under the lock and called outside it.
  DefaultsWriter writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_;
  }
  if (writer) {
    writer(key, value);
  } else if (value) {
    platform::UserDefaults::standard().set(key, *value);
  } else {
    platform::UserDefaults::standard().remove(key);
  }
}

std::string SignIn::loginHint() const {
  std::lock_guard lock(mutex_);
  return loginHint_;
}

std::vector<std::string> SignIn::scopes() const {
  std::lock_guard lock(mutex_);
  return scopes_;
}

bool SignIn::hasClientApplication() const {
  std::lock_guard lock(mutex_);
  return clientApplication_.has_value();
}

void SignIn::setDefaultsWriterForTesting(DefaultsWriter writer) {
  std::lock_guard lock(mutex_);
  writer_ = std::move(writer);
}

void SignIn::setRequestTimeoutForTesting(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  requestTimeout_ = timeout;
}

void SignIn::resetForTesting() {
  std::lock_guard lock(mutex_);
  // The restored timeout takes effect on the next configureIdentityClient, which builds the
  // client.
  requestTimeout_ = platform::auth::kDefaultRequestTimeout;
  clientApplication_.reset();
  webViewParameters_.reset();
  loginHint_.clear();
  scopes_.clear();
  writer_ = nullptr;
}

}  // namespace ftq
