#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/shell/BrandVC.h"
#include "FTQ/shell/ShellClasses.h"
#include "FTQ/shell/SignIn.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/auth/public_client_application.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"
#include "support/gateway.h"
#include "support/identity_provider.h"
#include "support/voice_commands.h"
#include "tools/person_at_provider.h"

namespace ftq::testing {

// A fresh container on the virtual clock, the application's classes and delegate, the local identity
// provider on loopback behind a gateway (as a deployed provider is) as the application's provider, and a host
// that only remembers the sign-in pages it was asked to show: the test then plays the person at the provider.
class StartRoadTest : public ::testing::Test {
 protected:
  static constexpr const char* kTenant = test_sign_in::kTenant;
  static constexpr const char* kClientId = test_sign_in::kClientId;
  static constexpr const char* kRedirect = test_sign_in::kRedirect;
  static constexpr const char* kCorporateDomain = "corporate.example";
  static constexpr const char* kLegalHost = "legal.example.test";
  static constexpr const char* kInsider = test_sign_in::kInsider;
  static constexpr const char* kPartner = test_sign_in::kPartner;
  static constexpr const char* kVisitor = test_sign_in::kVisitor;
  static constexpr double kDay = 86400;
  // A second registration of the application with the provider, as a deployment update may bring.
  static constexpr const char* kSecondClient = "3e1f5a7c-9b2d-4c8e-a6f0-1d2c3b4a5e6f";

  StartRoadTest() {
    gateway.forwardTo(provider.port());
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    platform::telemetry::AnalyticsClient::resetForTesting();
    AppDelegate::setShared(&delegate);
    connectShellToDelegate(delegate);
    SignIn::shared().resetForTesting();
    auto& bundle = platform::Bundle::main();
    bundle.setInfoValueForTesting(SignInDeployment::kProviderSchemeKey, platform::PropertyList("http"));
    bundle.setInfoValueForTesting(SignInDeployment::kProviderHostKey,
                                  platform::PropertyList("127.0.0.1:" + std::to_string(gateway.port())));
    bundle.setInfoValueForTesting(SignInDeployment::kTenantKey, platform::PropertyList(kTenant));
    bundle.setInfoValueForTesting(SignInDeployment::kClientKey, platform::PropertyList(kClientId));
    bundle.setInfoValueForTesting(SignInDeployment::kCorporateDomainKey,
                                  platform::PropertyList(kCorporateDomain));
    bundle.setInfoValueForTesting(SignInDeployment::kDirectoryHostKey,
                                  platform::PropertyList("directory.example-idp.test"));
    bundle.setInfoValueForTesting(BrandVC::kLegalPageHostKey, platform::PropertyList(kLegalHost));
    auto& host = platform::auth::SignInHost::shared();
    host.reset();
    host.setRedirectAddress(kRedirect);
    host.setPagePresenter([this](const std::string& url, const platform::auth::WebViewParameters&) {
      presented.push_back(url);
    });
  }

  ~StartRoadTest() override {
    platform::auth::PublicClientApplication::cancelInteractiveRequest();
    settleSignIn();
    platform::auth::SignInHost::shared().reset();
    SignIn::shared().resetForTesting();
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

  // Lets every thread of the sign-in finish what it was given, then runs what they posted to the main queue.
  void settleSignIn() {
    BrandVC::renewalQueue().waitUntilIdle();
    platform::auth::PublicClientApplication::waitUntilIdle();
    platform::MainQueue::shared().runUntilIdle();
  }

  // The person at the provider's page last shown chooses `username`; the provider's redirect comes back
  // through the application's open-URL hand-off. False when there was no page or no redirect.
  bool personSignsIn(const std::string& username) {
    platform::MainQueue::shared().runUntilIdle();  // the page is shown on the main queue
    if (presented.empty()) return false;
    auto visit = PersonAtProvider::chooseUser(presented.back(), username);
    const bool handed = visit.redirect && delegate.openURL(*visit.redirect);
    settleSignIn();
    return handed;
  }

  // A sign-in started on `screen`, its answer readable once it has come.
  class Outcome {
   public:
    SignInCompletion completion() {
      return [promise = promise_](SignInResult result) { promise->set_value(result); };
    }
    bool hasAnswer() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Only once hasAnswer().
    SignInResult result() const { return future_.get(); }
    bool signedIn() const { return result() == SignInResult::signedIn; }

   private:
    std::shared_ptr<std::promise<SignInResult>> promise_ = std::make_shared<std::promise<SignInResult>>();
    std::shared_future<SignInResult> future_ = promise_->get_future().share();
  };

  // The whole interactive sign-in of `username` on a screen of its own; its answer. Without the flag of
  // an earlier sign-in, so that the person is asked even when an account is cached.
  std::optional<bool> signInInteractively(const std::string& username) {
    platform::UserDefaults::standard().remove("IsFirstTimeLoginDone");
    auto screen = std::make_shared<platform::ui::ViewController>();
    Outcome outcome;
    SignIn::shared().signIn(*screen, outcome.completion());
    personSignsIn(username);
    if (!outcome.hasAnswer()) return std::nullopt;
    return outcome.signedIn();
  }

  // The screen on top of the navigation stack, whatever alert it may present.
  template <class T>
  T* topScreenAs() const {
    auto stack = driver.navigationStack();
    return stack.empty() ? nullptr : dynamic_cast<T*>(stack.back());
  }

  std::vector<std::string> analyticsEventNames() const {
    std::vector<std::string> names;
    for (const auto& event : platform::telemetry::AnalyticsClient::loggedEvents())
      names.push_back(event.name);
    return names;
  }

  FreshContainer container;
  Gateway gateway;
  IdentityProvider provider{{kSecondClient}, std::nullopt, gateway.origin()};
  AppDelegate delegate;
  platform::ui::TestDriver driver;
  std::vector<std::string> presented;
};

}  // namespace ftq::testing
