/*
 * Runs a sign-in by Apple ID through the host's presenter. performRequests hops to the main queue,
 * asks the provider for an anchor, merges the requested scopes into an AppleIDPrompt and hands
 * that to the presenter. Copies of a prompt share one Shared block, whose atomic flag lets only
 * the first of answer, cancel or fail through, and answer trims the credential to the scopes
 * asked. Both outcomes hop back to the main queue before deliver passes them to the delegate, if
 * it still exists.
 */
#include "platform/auth/apple_id.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

#include "platform/auth/encoding.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"

namespace platform::auth {
namespace {

bool contains(const std::vector<AppleIDScope>& scopes, AppleIDScope scope) {
  return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

// An unsigned token naming the user, for hosts that answer without one: the application only reads it.
std::string identityTokenFor(const AppleIDCredential& credential) {
  nlohmann::json header = {{"alg", "none"}, {"typ", "JWT"}};
  // An "email" claim is added only when the credential still carries an e-mail after trimming.
  nlohmann::json claims = {{"iss", "appleid.stand-in"}, {"sub", credential.user}};
  if (credential.email) claims["email"] = *credential.email;
  // The trailing "." leaves the signature part empty, matching "alg" "none".
  return base64urlEncode(header.dump()) + "." + base64urlEncode(claims.dump()) + ".";
}

// Returns the union of all requests' scopes in first-seen order with duplicates dropped: [{email},
// {fullName, email}] gives [email, fullName].
std::vector<AppleIDScope> requestedScopes(const std::vector<AppleIDRequest>& requests) {
  std::vector<AppleIDScope> scopes;
  for (const auto& request : requests) {
    for (AppleIDScope scope : request.requestedScopes) {
      if (!contains(scopes, scope)) scopes.push_back(scope);
    }
  }
  return scopes;
}

}  // namespace

std::string appleIDSignInButtonTitle(const std::string& language) {
  // Only "de" has its own title; every other language gets the English one.
  if (language == "de") return "Mit Apple anmelden";
  return "Sign in with Apple";
}

std::shared_ptr<ui::Button> makeAppleIDSignInButton() {
  // The button is made with a default frame, which the caller lays out.
  auto button = ui::make<ui::Button>(ui::Rect{}, ui::Button::Type::custom);
  button->setTitle(appleIDSignInButtonTitle(DeviceProfile::current().language));
  button->setTitleColor(ui::Color::white());
  button->setBackgroundColor(ui::Color::black());
  return button;
}

platform::Error makeAppleIDError(AppleIDErrorCode code, const std::string& description) {
  platform::Error error;
  error.domain = kAppleIDErrorDomain;
  error.code = static_cast<int>(code);
  error.userInfo[platform::Error::kLocalizedDescriptionKey] = description;
  return error;
}

// AppleIDPrompt

struct AppleIDPrompt::Shared {
  std::vector<AppleIDScope> requestedScopes;
  Answer answer;
  Refusal refusal;
  // exchange on this flag lets exactly one caller through claimAnswer.
  std::atomic<bool> answered = false;
};

AppleIDPrompt::AppleIDPrompt(std::vector<AppleIDScope> requestedScopes, Answer answer, Refusal refusal)
    : shared_(std::make_shared<Shared>()) {
  shared_->requestedScopes = std::move(requestedScopes);
  shared_->answer = std::move(answer);
  shared_->refusal = std::move(refusal);
}

const std::vector<AppleIDScope>& AppleIDPrompt::requestedScopes() const {
  return shared_->requestedScopes;
}

bool AppleIDPrompt::claimAnswer() const {
  // exchange returns the old value: the first caller sees false and gets true, and every later
  // caller sees true and gets false.
  return !shared_->answered.exchange(true);
}

bool AppleIDPrompt::isAnswered() const {
  return shared_->answered;
}

void AppleIDPrompt::answer(AppleIDCredential credential) const {
  // The prompt is claimed before the answer is checked. An answer rejected for naming no user
  // still uses up the prompt, and a later answer is ignored.
  if (!claimAnswer()) return;
  if (credential.user.empty()) {
    shared_->refusal(
        makeAppleIDError(AppleIDErrorCode::invalidResponse, "The answer names no Apple ID user."));
    return;
  }
  const auto& asked = shared_->requestedScopes;
  if (!contains(asked, AppleIDScope::fullName)) credential.fullName.reset();
  if (!contains(asked, AppleIDScope::email)) credential.email.reset();
  // authorizedScopes is rebuilt from what survived, whatever the caller put there. Asked only for
  // email, an answer with a name and an e-mail loses the name and ends with [email].
  credential.authorizedScopes.clear();
  if (credential.fullName) credential.authorizedScopes.push_back(AppleIDScope::fullName);
  if (credential.email) credential.authorizedScopes.push_back(AppleIDScope::email);
  // The token is made after trimming, so it names an e-mail only if one was asked for and given.
  if (!credential.identityToken) credential.identityToken = identityTokenFor(credential);
  shared_->answer(std::move(credential));
}

void AppleIDPrompt::cancel() const {
  if (!claimAnswer()) return;
  shared_->refusal(
      makeAppleIDError(AppleIDErrorCode::canceled, "The person declined to sign in with an Apple ID."));
}

void AppleIDPrompt::fail(const std::string& reason) const {
  if (!claimAnswer()) return;
  shared_->refusal(makeAppleIDError(AppleIDErrorCode::failed, reason));
}

// AuthorizationController

std::shared_ptr<AuthorizationController> AuthorizationController::make(std::vector<AppleIDRequest> requests) {
  return std::shared_ptr<AuthorizationController>(new AuthorizationController(std::move(requests)));
}

void AuthorizationController::performRequests() {
  // Capturing self keeps the controller alive until this turn runs.
  MainQueue::shared().async([self = shared_from_this()] {
    // The provider is held weakly and is skipped if gone; the anchor it returns is not used.
    if (auto provider = self->provider_.lock()) provider->presentationAnchor(*self);
    SignInHost::AppleIDPresenter presenter = SignInHost::shared().appleIDPresenter();
    // There is no prompt to answer, so the failure is delivered directly, already on the main
    // queue.
    if (!presenter) {
      self->deliver(std::nullopt,
                    makeAppleIDError(AppleIDErrorCode::failed,
                                     "Nobody can ask for an Apple ID: the host set no presenter."));
      return;
    }
    // The prompt keeps the controller alive until the person has answered.
    AppleIDPrompt prompt(
        requestedScopes(self->requests_),
        [self](AppleIDCredential credential) {
          // The prompt may be answered on any thread. Hopping to the main queue keeps the delegate
          // on the main queue, as its interface promises.
          MainQueue::shared().async(
              [self, credential = std::move(credential)] { self->deliver(credential, std::nullopt); });
        },
        [self](platform::Error error) {
          MainQueue::shared().async([self, error = std::move(error)] { self->deliver(std::nullopt, error); });
        });
    presenter(std::move(prompt));
  });
}

void AuthorizationController::deliver(std::optional<AppleIDCredential> credential,
                                      std::optional<platform::Error> error) {
  // When the delegate is gone the result is dropped without notice.
  auto delegate = delegate_.lock();
  if (!delegate) return;
  if (credential) {
    delegate->authorizationDidComplete(*this, *credential);
  } else {
    // Every caller passes either a credential or an error, never both and never neither.
    delegate->authorizationDidFail(*this, *error);
  }
}

}  // namespace platform::auth
