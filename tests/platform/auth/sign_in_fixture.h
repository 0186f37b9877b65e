#pragma once

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/auth/public_client_application.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/main_queue.h"
#include "support/fresh_container.h"
#include "support/identity_provider.h"
#include "tools/person_at_provider.h"

// A fresh container, the identity provider on loopback and a host whose page presenter only remembers the
// URLs it was asked to show; the test then plays the person with PersonAtProvider.
class SignInTest : public ::testing::Test {
 protected:
  static constexpr const char* kTenant = test_sign_in::kTenant;
  static constexpr const char* kClientId = test_sign_in::kClientId;
  static constexpr const char* kRedirect = test_sign_in::kRedirect;
  static constexpr const char* kScope = "https://directory.example-idp.test/User.Read";
  static constexpr const char* kInsider = test_sign_in::kInsider;
  static constexpr const char* kPartner = test_sign_in::kPartner;

  SignInTest() {
    platform::auth::SignInHost::shared().reset();
    platform::auth::SignInHost::shared().setRedirectAddress(kRedirect);
    platform::auth::SignInHost::shared().setPagePresenter(
        [this](const std::string& url, const platform::auth::WebViewParameters&) {
          presented_.push_back(url);
        });
  }

  ~SignInTest() override {
    platform::auth::PublicClientApplication::cancelInteractiveRequest();
    platform::auth::PublicClientApplication::waitUntilIdle();
    platform::auth::SignInHost::shared().reset();
  }

  platform::auth::PublicClientApplication makeClient(const std::string& clientId = kClientId) {
    auto authority = platform::auth::Authority::fromTokenEndpoint(provider_.tokenEndpoint(kTenant));
    EXPECT_TRUE(authority.hasValue());
    auto client = platform::auth::PublicClientApplication::make({clientId, std::nullopt, authority.value()});
    EXPECT_TRUE(client.hasValue());
    return client.value();
  }

  using Outcome = std::future<platform::auth::Expected<platform::auth::TokenResult>>;

  // Starts an interactive request and returns the URL handed to the host.
  Outcome startInteractive(const platform::auth::PublicClientApplication& client,
                           const std::string& loginHint = "") {
    auto promise = std::make_shared<std::promise<platform::auth::Expected<platform::auth::TokenResult>>>();
    Outcome outcome = promise->get_future();
    client.acquireTokenInteractive({.scopes = {kScope}, .loginHint = loginHint},
                                   [promise](auto result) { promise->set_value(std::move(result)); });
    platform::MainQueue::shared().runUntilIdle();
    return outcome;
  }

  Outcome startSilent(const platform::auth::PublicClientApplication& client,
                      const platform::auth::Account& account) {
    auto promise = std::make_shared<std::promise<platform::auth::Expected<platform::auth::TokenResult>>>();
    Outcome outcome = promise->get_future();
    client.acquireTokenSilent({.scopes = {kScope}, .account = account},
                              [promise](auto result) { promise->set_value(std::move(result)); });
    return outcome;
  }

  std::string lastPresentedURL() const { return presented_.empty() ? std::string() : presented_.back(); }

  // The whole interactive sign-in of `username`: request, page, form, redirect, hand-off.
  platform::auth::Expected<platform::auth::TokenResult> signIn(
      const platform::auth::PublicClientApplication& client, const std::string& username) {
    Outcome outcome = startInteractive(client);
    auto visit = PersonAtProvider::chooseUser(lastPresentedURL(), username);
    bool handled = visit.redirect &&
                   platform::auth::PublicClientApplication::handleResponse(*visit.redirect, std::nullopt);
    EXPECT_TRUE(handled) << visit.page;
    // Never wait for a completion that cannot come.
    if (!handled) platform::auth::PublicClientApplication::cancelInteractiveRequest();
    return outcome.get();
  }

  FreshContainer container_;
  ftq::testing::IdentityProvider provider_;
  std::vector<std::string> presented_;
};
