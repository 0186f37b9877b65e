#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/auth/authority.h"
#include "platform/auth/expected.h"
#include "platform/foundation/date.h"

namespace platform::ui {
class Object;
class ViewController;
}  // namespace platform::ui

// An OpenID Connect public client: the application signs a person in with the identity provider
// (authorization code with PKCE), keeps the account with its refresh token in the container, and renews
// the tokens later without the person.
namespace platform::auth {

// How long a request to the provider may take before the sign-in gives up on it: long enough for a slow
// network, short enough that a person waiting for an answer is not left with a frozen screen.
inline constexpr std::chrono::milliseconds kDefaultRequestTimeout = std::chrono::seconds(10);

// How far a device's clock may be behind the provider's before an ID token counts as expired.
inline constexpr std::chrono::seconds kIDTokenExpiryLeeway = std::chrono::minutes(5);

// Who the application is to the provider.
struct ClientConfiguration {
  std::string clientId{};
  // Nothing: the host's redirect address or the application's own URL scheme (see SignInHost).
  std::optional<std::string> redirectAddress{};
  Authority authority;
  // Each request to the provider's token endpoint, connecting included.
  std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
};

// The screen on whose behalf the interactive sign-in runs. Held weakly: the sign-in never keeps a screen
// alive. The page presenter receives it.
class WebViewParameters {
 public:
  WebViewParameters() = default;
  // The screen must live in a shared pointer, as every controller does; otherwise no screen is kept.
  explicit WebViewParameters(ui::ViewController& presentingScreen);

  // Nothing once the screen is gone.
  std::shared_ptr<ui::ViewController> presentingScreen() const;

 private:
  std::weak_ptr<ui::Object> presentingScreen_;
};

// A person signed in with this client, as the ID token named them.
struct Account {
  std::string identifier{};               // the person's object identifier and tenant: "<oid>.<tid>"
  std::optional<std::string> username{};  // the "preferred_username" claim, when the token had one
  std::string environment{};              // the provider's host

  friend bool operator==(const Account&, const Account&) = default;
};

// How much the provider's page asks of a person it already knows.
enum class Prompt : int {
  selectAccount = 0,  // always lets the person choose the account
  login = 1,          // always asks for the credentials
  consent = 2,        // always asks for consent
  promptIfNecessary = 3,
};

struct TokenResult {
  Account account{};
  std::string accessToken{};
  platform::Date expiresOn{};
  std::optional<std::string> idToken{};  // a renewal may come without one
  std::vector<std::string> scopes{};     // what the provider granted
};

// Called once, on the library's worker thread.
using TokenCompletion = std::function<void(Expected<TokenResult>)>;

struct SilentTokenParameters {
  std::vector<std::string> scopes{};
  Account account{};
  // The caller's admission of the person a renewal's ID token names, asked on the library's thread before
  // anything of the answer is kept (an answer without an ID token names nobody new and is not asked about).
  // False refuses the renewal with ErrorCode::notAdmitted and leaves the account cache as it was.
  std::function<bool(const TokenResult&)> admits{};
};

struct InteractiveTokenParameters {
  std::vector<std::string> scopes{};
  WebViewParameters webViewParameters{};
  Prompt prompt = Prompt::selectAccount;
  std::string loginHint{};  // empty: no hint
};

// A client of the provider. A cheap value: copies share the configuration, and requests in flight keep
// what they need, so the object may be dropped or replaced at any time.
class PublicClientApplication {
 public:
  // Fails with ErrorCode::invalidArgument when the client identifier is empty or the redirect address is
  // not an absolute URL. The account cache is the container's (AccountCache::defaultFile()).
  static Expected<PublicClientApplication> make(ClientConfiguration configuration);

  const ClientConfiguration& configuration() const;

  // The accounts this client has signed in, in the order they first signed in.
  Expected<std::vector<Account>> allAccounts() const;

  // Forgets the account and its refresh token, so that it is never renewed silently again (the
  // application refused it, or the person signed out). An account that is not cached is no error.
  std::optional<platform::Error> removeAccount(const Account& account) const;

  // Every token answer with an ID token is checked before anything of it is used or cached: it must be
  // signed (no "alg": "none"), its issuer must be the authority's, its audience this client, it must not have
  // expired (give or take kIDTokenExpiryLeeway), and an interactive sign-in's token must carry the nonce its
  // request sent. A renewal's token must name the person the sign-in's named (the same issuer, subject and
  // object identifier) and carry no nonce but the sign-in's. A token that fails ends the request with
  // ErrorCode::idTokenRejected, and the account cache stays as it was.

  // Renews the tokens with the account's refresh token. ErrorCode::interactionRequired when the account
  // has no refresh token here or the provider wants the person again; ErrorCode::network when the
  // provider cannot be reached, or a gateway in front of it answers in its place (the refresh token is
  // then kept as it was).
  void acquireTokenSilent(SilentTokenParameters parameters, TokenCompletion completion) const;

  // Hands the provider's authorize URL to the host's page presenter and completes once the provider's
  // redirect has come back through handleResponse() and the code is exchanged for tokens. One interactive
  // request runs at a time: a new one cancels the earlier one (ErrorCode::userCanceled). Without a page
  // presenter it fails with ErrorCode::noHost.
  void acquireTokenInteractive(InteractiveTokenParameters parameters, TokenCompletion completion) const;

  // The application hands every URL it is asked to open to this. True when the URL is the redirect of the
  // running interactive request (same address and the request's state), which it then completes; a URL of
  // anyone else, or with another state, is left alone and answers false. The source application is not
  // relied on: the state is what proves the redirect belongs to the request.
  static bool handleResponse(const std::string& url, const std::optional<std::string>& sourceApplication);

  // Ends the running interactive request with ErrorCode::userCanceled (the person closed the page).
  // False when none runs.
  static bool cancelInteractiveRequest();

  // Blocks until the library's worker has finished everything handed to it so far.
  static void waitUntilIdle();

  // The configuration and account cache that copies and requests in flight share; defined in the .cpp.
  struct State;

 private:
  explicit PublicClientApplication(std::shared_ptr<const State> state) : state_(std::move(state)) {}

  std::shared_ptr<const State> state_;
};

}  // namespace platform::auth
