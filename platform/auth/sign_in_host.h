#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform::auth {

class WebViewParameters;
class AppleIDPrompt;

// What the host of the application (the browser host, or a test playing the person) lends the sign-in
// library so a person can take part: a way to show the provider's sign-in page, the address on which
// the provider's redirect comes back, and a way to ask for an Apple ID. Set once at start-up; any thread.
class SignInHost {
 public:
  // Shows the provider's authorize page to the person. Called on the main queue.
  using PagePresenter =
      std::function<void(const std::string& authorizeURL, const WebViewParameters& parameters)>;
  // Asks the person for an Apple ID and answers through the prompt. Called on the main queue.
  using AppleIDPresenter = std::function<void(AppleIDPrompt prompt)>;

  static SignInHost& shared();

  void setPagePresenter(PagePresenter presenter);
  PagePresenter pagePresenter() const;

  // Where the provider sends the person back after the interactive sign-in, for clients whose
  // configuration names no redirect address of its own (the host's loopback address, for one). Without
  // it, the first URL scheme the application declares in its Info values is used: "<scheme>://auth".
  void setRedirectAddress(std::optional<std::string> address);
  std::optional<std::string> redirectAddress() const;

  void setAppleIDPresenter(AppleIDPresenter presenter);
  AppleIDPresenter appleIDPresenter() const;

  // Forgets the presenters and the redirect address.
  void reset();

 private:
  SignInHost() = default;

  mutable std::mutex mutex_;
  PagePresenter pagePresenter_;
  std::optional<std::string> redirectAddress_;
  AppleIDPresenter appleIDPresenter_;
};

}  // namespace platform::auth
