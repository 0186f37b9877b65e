#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"

namespace platform::ui {
class Button;
class Window;
}  // namespace platform::ui

// A stand-in for signing in with an Apple ID: the host asks the person for their Apple ID once per request
// (the browser host shows a small form; tests answer directly) and the answer reaches the controller's
// delegate as a credential or an error.
namespace platform::auth {

inline constexpr const char* kAppleIDErrorDomain = "platform.auth.appleid";
enum class AppleIDErrorCode : int {
  unknown = 1000,
  canceled = 1001,         // the person declined
  invalidResponse = 1002,  // the answer named no user
  failed = 1004,           // nobody could ask the person, or the host gave up
};

enum class AppleIDScope { fullName, email };

struct PersonNameComponents {
  std::optional<std::string> givenName{};
  std::optional<std::string> familyName{};

  friend bool operator==(const PersonNameComponents&, const PersonNameComponents&) = default;
};

struct AppleIDCredential {
  std::string user{};  // stable per person and application
  std::optional<PersonNameComponents> fullName{};
  std::optional<std::string> email{};
  std::optional<std::string> identityToken{};  // a JWT naming the user, as UTF-8 text
  std::vector<AppleIDScope> authorizedScopes{};
};

struct AppleIDRequest {
  std::vector<AppleIDScope> requestedScopes{};
};

// The question put to the person, with the means to answer it. Copies share the question; the first
// answer counts and later ones are ignored. Any thread.
class AppleIDPrompt {
 public:
  using Answer = std::function<void(AppleIDCredential credential)>;
  using Refusal = std::function<void(platform::Error error)>;

  AppleIDPrompt(std::vector<AppleIDScope> requestedScopes, Answer answer, Refusal refusal);

  const std::vector<AppleIDScope>& requestedScopes() const;
  // Only the scopes the request asked for are kept: a name or e-mail nobody asked for is dropped.
  void answer(AppleIDCredential credential) const;
  void cancel() const;
  void fail(const std::string& reason) const;
  bool isAnswered() const;

 private:
  struct Shared;
  // True for the first caller only.
  bool claimAnswer() const;

  std::shared_ptr<Shared> shared_;
};

class AuthorizationController;

// Hears the outcome, on the main queue.
class AuthorizationControllerDelegate {
 public:
  virtual ~AuthorizationControllerDelegate() = default;
  virtual void authorizationDidComplete(AuthorizationController& controller,
                                        const AppleIDCredential& credential) = 0;
  virtual void authorizationDidFail(AuthorizationController& controller, const platform::Error& error) = 0;
};

// Names the window the question belongs to; asked on the main queue right before the person is asked.
class AuthorizationPresentationContextProvider {
 public:
  virtual ~AuthorizationPresentationContextProvider() = default;
  virtual ui::Window* presentationAnchor(AuthorizationController& controller) = 0;
};

class AuthorizationController : public std::enable_shared_from_this<AuthorizationController> {
 public:
  static std::shared_ptr<AuthorizationController> make(std::vector<AppleIDRequest> requests);

  const std::vector<AppleIDRequest>& requests() const { return requests_; }
  // Held weakly.
  void setDelegate(std::weak_ptr<AuthorizationControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void setPresentationContextProvider(std::weak_ptr<AuthorizationPresentationContextProvider> provider) {
    provider_ = std::move(provider);
  }

  // On the next turn of the main queue: asks the provider for the anchor, then the host's Apple ID
  // presenter for the answer. Without a presenter the delegate hears AppleIDErrorCode::failed. The
  // controller stays alive until the answer has been delivered.
  void performRequests();

 private:
  explicit AuthorizationController(std::vector<AppleIDRequest> requests) : requests_(std::move(requests)) {}
  void deliver(std::optional<AppleIDCredential> credential, std::optional<platform::Error> error);

  std::vector<AppleIDRequest> requests_;
  std::weak_ptr<AuthorizationControllerDelegate> delegate_;
  std::weak_ptr<AuthorizationPresentationContextProvider> provider_;
};

platform::Error makeAppleIDError(AppleIDErrorCode code, const std::string& description);

// The platform's own Sign in with Apple button, of the sign-in type and the black style (white title on
// black). Like every text of the platform it speaks the device language: "Mit Apple anmelden" on a
// German device; English where the platform has no words of the language.
std::shared_ptr<ui::Button> makeAppleIDSignInButton();
// Its title in a language ("de", "en", ...).
std::string appleIDSignInButtonTitle(const std::string& language);

}  // namespace platform::auth
