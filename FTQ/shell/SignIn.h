#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/auth/public_client_application.h"
#include "platform/foundation/date.h"
#include "platform/foundation/property_list.h"
#include "platform/ui/view_controller.h"

namespace ftq {

// How a sign-in ended.
enum class SignInResult {
  signedIn,            // and admitted where a check applies
  notSignedIn,         // refused or not admitted by the provider, declined, or nothing could be asked
  providerOutOfReach,  // a renewal, or the exchange of the interactive sign-in's code, got no answer of the
                       // provider's: no connection, none within the timeout, or a gateway's in its place (a
                       // server error, a body that is no JSON)
};
// Called on the sign-in library's thread.
using SignInCompletion = std::function<void(SignInResult)>;
// The admission of an interactive sign-in: true when the user may use the application.
using AdmissionCompletion = std::function<void(bool admitted)>;

// Where the application signs in: deployment values of the bundle's Info values, which tests and the run
// command override.
struct SignInDeployment {
  static constexpr const char* kProviderHostKey = "FTQIdentityProviderHost";
  static constexpr const char* kProviderSchemeKey = "FTQIdentityProviderScheme";
  static constexpr const char* kTenantKey = "FTQTenantIdentifier";
  static constexpr const char* kClientKey = "FTQClientIdentifier";
  static constexpr const char* kCorporateDomainKey = "FTQCorporateEmailDomain";
  static constexpr const char* kDirectoryHostKey = "FTQDirectoryServiceHost";

  std::string tokenEndpoint;  // <scheme>://<host>/<tenant>/oauth2/v2.0/token
  std::string clientId;
  std::string corporateDomain;
  std::string directoryServiceHost;

  static SignInDeployment fromBundle();
  // The one permission asked for: reading the user's profile in the directory service.
  std::vector<std::string> scopes() const;
};

// The user name belongs to the corporate domain: the text after its last "@" is exactly the domain
// (letter case counts). A domain merely contained in the name ("user@corporate.example.evil.test") is
// not the domain.
bool isCorporateUsername(std::string_view username, std::string_view corporateDomain);

// What a token request answered, as the sign-in keeps it.
struct TokenResultDictionary {
  std::optional<std::string> userName;
  std::string accessToken;
  platform::Date expiresOn;
  std::string idToken;  // empty when the result had none

  static TokenResultDictionary from(const platform::auth::TokenResult& result);
};

// The corporate sign-in any screen can start: a cached account is renewed silently, otherwise the
// person signs in at the provider and the ID token's claims decide whether the user is admitted (the
// corporate domain, or the application role). Tokens, the account's user name and the login e-mail go to
// user defaults. One per process; its state is the sign-in client of the latest configuration.
class SignIn {
 public:
  static constexpr const char* kApplicationRole = "ftqappprod";
  static constexpr const char* kManagedConfigurationLoginKey = "Username";

  static SignIn& shared();

  // Starts the sign-in with `screen` presenting it. Every path ends in exactly one call of `completion`,
  // on the library's thread (or the caller's, when nothing could be asked of the library).
  void signIn(platform::ui::ViewController& screen, SignInCompletion completion);

  // Takes the login hint from the managed configuration and makes the client and web-view parameters
  // anew for `screen`.
  void configureIdentityClient(platform::ui::ViewController& screen);
  // The cached account to renew: the only one, or among several the one of the stored "userName".
  std::optional<platform::auth::Account> currentAccount() const;
  // Renews silently; when the renewal brings no tokens although the provider answered (it refused, its ID
  // token fails the checks, names another person or one the admission refuses, or its answer is no token
  // response), signs in interactively instead, with the account cache as it was. A provider out of reach is
  // no refusal: it asks nothing of the person.
  void acquireTokenSilently(SignInCompletion completion);
  void acquireTokenInteractively(SignInCompletion completion);

  // The admission of an interactive sign-in and what follows it.
  void checkAuthorisation(const std::string& idToken, const TokenResultDictionary& result,
                          AdmissionCompletion completion);
  void finishSignIn(bool authorised, const TokenResultDictionary& result, AdmissionCompletion completion);
  void recordLoginEmail(const std::string& idToken);

  // The application's open-URL hand-off: true when the URL was the provider's redirect.
  static bool handleRedirect(const std::string& url, const std::optional<std::string>& sourceApplication);

  std::string loginHint() const;
  std::vector<std::string> scopes() const;
  bool hasClientApplication() const;

  // Every user-defaults write of the sign-in goes through here (nullopt removes the key), so tests can
  // see their order.
  using DefaultsWriter =
      std::function<void(const std::string& key, const std::optional<platform::PropertyList>&)>;
  void setDefaultsWriterForTesting(DefaultsWriter writer);
  // How long each request to the provider may take, from the next configuration on.
  void setRequestTimeoutForTesting(std::chrono::milliseconds timeout);
  // Forgets the client, the hint, the writer and the timeout.
  void resetForTesting();

 private:
  enum class SilentOutcome { signedIn, failed, outOfReach, interactionRequired };
  static SignInResult resultOf(SilentOutcome outcome);

  SignIn();
  void requestTokenSilently(std::function<void(SilentOutcome)> completion);
  void storeTokens(const TokenResultDictionary& result);
  void write(const std::string& key, const std::optional<platform::PropertyList>& value);

  mutable std::mutex mutex_;
  std::optional<platform::auth::PublicClientApplication> clientApplication_;
  std::optional<platform::auth::WebViewParameters> webViewParameters_;
  std::string loginHint_;
  std::vector<std::string> scopes_;
  DefaultsWriter writer_;
  std::chrono::milliseconds requestTimeout_ = platform::auth::kDefaultRequestTimeout;
};

}  // namespace ftq
