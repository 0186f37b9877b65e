#include <gmock/gmock.h>

#include "start_road_fixture.h"

namespace ftq::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SignInFlow : public StartRoadTest {
 protected:
  // Starts a sign-in on a screen of its own and lets whatever needs no person finish.
  Outcome start() {
    Outcome outcome;
    SignIn::shared().signIn(*screen, outcome.completion());
    settleSignIn();
    return outcome;
  }

  std::shared_ptr<platform::ui::ViewController> screen = std::make_shared<platform::ui::ViewController>();
};

TEST(CorporateUsername, OnlyTheExactDomainAfterTheLastAtSignCounts) {
  struct Case {
    const char* username;
    bool corporate;
  };
  const Case cases[] = {
      {"field.tester@corporate.example", true},
      {"user@corporate.example.evil.test", false},
      {"user@evil.test@corporate.example", true},
      {"user@Corporate.Example", false},
      {"user@sub.corporate.example", false},
      {"corporate.example", false},
      {"user@", false},
      {"", false},
  };
  for (const auto& [username, corporate] : cases) {
    EXPECT_EQ(isCorporateUsername(username, "corporate.example"), corporate) << username;
  }
  EXPECT_FALSE(isCorporateUsername("user@", "")) << "no domain configured admits nobody by domain";
}

TEST_F(SignInFlow, FirstSignInIsInteractiveEvenWithACachedAccount) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  defaults().remove("IsFirstTimeLoginDone");
  presented.clear();

  Outcome outcome = start();
  EXPECT_FALSE(outcome.hasAnswer());
  ASSERT_EQ(presented.size(), 1u) << "the provider's page is shown";
  EXPECT_EQ(PersonAtProvider::queryOf(presented.back())["prompt"], "select_account");
  personSignsIn(kInsider);
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_TRUE(outcome.signedIn());
}

TEST_F(SignInFlow, AStoredFalseFlagWithOneCachedAccountRenewsSilentlyWithoutAClaimCheck) {
  // The provider's cache keeps even an account the application refused.
  ASSERT_EQ(signInInteractively(kVisitor), false);
  EXPECT_FALSE(defaults().contains("accessToken"));
  defaults().set("IsFirstTimeLoginDone", false);
  presented.clear();

  Outcome outcome = start();
  EXPECT_THAT(presented, IsEmpty());
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_TRUE(outcome.signedIn());
  EXPECT_EQ(provider.tokenRequests().back()["grant_type"], "refresh_token");
  EXPECT_TRUE(defaults().string("accessToken").has_value());
  EXPECT_EQ(defaults().string("userName"), kVisitor);
  EXPECT_FALSE(defaults().contains("LoginEmail")) << "the silent path records no login e-mail";
  EXPECT_TRUE(screen->view().isUserInteractionEnabled()) << "the screen takes touches again afterwards";
}

TEST_F(SignInFlow, WithSeveralAccountsTheStoredUserNamePicksTheOneToRenew) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  ASSERT_EQ(signInInteractively(kPartner), true);
  ASSERT_EQ(defaults().string("userName"), kPartner);
  defaults().set("userName", kInsider);
  presented.clear();

  Outcome outcome = start();
  EXPECT_THAT(presented, IsEmpty());
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_TRUE(outcome.signedIn());
  EXPECT_EQ(defaults().string("userName"), kInsider);

  // Without a stored name neither account is meant: the person is asked.
  defaults().remove("userName");
  Outcome unknown = start();
  EXPECT_FALSE(unknown.hasAnswer());
  EXPECT_EQ(presented.size(), 1u);
}

TEST_F(SignInFlow, TheManagedConfigurationProposesTheUserName) {
  defaults().setManagedConfigurationForTesting({{"Username", platform::PropertyList(kPartner)}});
  start();
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(PersonAtProvider::queryOf(presented.back())["login_hint"], kPartner);
  EXPECT_EQ(SignIn::shared().scopes(),
            std::vector<std::string>{"https://directory.example-idp.test/User.Read"});
}

struct Admission {
  const char* username;
  std::vector<std::string> roles;
  bool admitted;
};

class AdmissionTable : public SignInFlow, public ::testing::WithParamInterface<Admission> {};

TEST_P(AdmissionTable, TheIdTokenDecides) {
  const Admission& row = GetParam();
  provider.setUsers(
      {local_idp::User{.preferredUsername = row.username, .name = "Someone", .roles = row.roles}});
  ASSERT_EQ(signInInteractively(row.username), row.admitted);
  EXPECT_EQ(defaults().contains("IsFirstTimeLoginDone"), row.admitted);
  EXPECT_EQ(defaults().string("LoginEmail"),
            row.admitted ? std::optional<std::string>(row.username) : std::nullopt);
  EXPECT_EQ(analyticsEventNames().size(), row.admitted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Users, AdmissionTable,
    ::testing::Values(Admission{"field.tester@corporate.example", {}, true},
                      Admission{"user@corporate.example.evil.test", {}, false},
                      Admission{"user@corporate.example.evil.test", {"ftqappprod"}, true},
                      Admission{"Field.Tester@Corporate.Example", {}, false},
                      Admission{
                          "trial.partner@partner-lab.example", {"reader", "ftqappprod", "writer"}, true},
                      Admission{"trial.partner@partner-lab.example", {"FTQAPPPROD"}, false},
                      Admission{"visitor@outside.example", {}, false}));

TEST_F(SignInFlow, AnAdmittedSignInWritesInOrderAndLogsOneEvent) {
  std::vector<std::string> writes;
  SignIn::shared().setDefaultsWriterForTesting(
      [&writes](const std::string& key, const std::optional<platform::PropertyList>& value) {
        writes.push_back(key);
        value ? defaults().set(key, *value) : defaults().remove(key);
      });
  ASSERT_EQ(signInInteractively(kInsider), true);
  EXPECT_THAT(writes,
              ElementsAre("IsFirstTimeLoginDone", "accessToken", "expiresOn", "userName", "LoginEmail"));
  EXPECT_THAT(analyticsEventNames(), ElementsAre("Internal_Store_Download"));
  auto event = platform::telemetry::AnalyticsClient::loggedEvents().front();
  EXPECT_EQ(event.parameters, (nlohmann::json{{"category", "Assesment"}, {"value", 0}}));
  EXPECT_EQ(defaults().object("expiresOn")->date()->secondsSince1970, container.clock().now() + 3600);
  EXPECT_EQ(AppDelegate::shared().savedLoginEmail(), kInsider);

  writes.clear();
  platform::telemetry::AnalyticsClient::resetForTesting();
  ASSERT_EQ(signInInteractively(kPartner), true);
  EXPECT_THAT(analyticsEventNames(), ElementsAre("Appstore_Download"));
}

TEST_F(SignInFlow, ARenewalThatNeedsThePersonFallsBackToTheInteractiveSignIn) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  provider.setRefreshNeedsInteraction(true);
  presented.clear();

  Outcome outcome = start();
  EXPECT_FALSE(outcome.hasAnswer());
  ASSERT_EQ(presented.size(), 1u) << "the person is asked instead of being locked out";
  EXPECT_TRUE(screen->view().isUserInteractionEnabled()) << "the screen is usable while the page is open";
  personSignsIn(kInsider);
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_TRUE(outcome.signedIn());
}

TEST_F(SignInFlow, EveryPathAnswersEvenWhenNothingCanBeAsked) {
  ASSERT_EQ(signInInteractively(kInsider), true);

  // The provider refuses the renewal for another reason: false, and the screen is usable again.
  provider.failNextTokenRequest("temporarily_unavailable");
  Outcome refused = start();
  ASSERT_TRUE(refused.hasAnswer());
  EXPECT_FALSE(refused.signedIn());
  EXPECT_TRUE(screen->view().isUserInteractionEnabled());

  // No client can be made from the deployment values: false at once, not silence.
  SignIn::shared().resetForTesting();
  platform::Bundle::main().setInfoValueForTesting(SignInDeployment::kProviderSchemeKey,
                                                  platform::PropertyList("ftp"));
  Outcome noClient = start();
  EXPECT_FALSE(SignIn::shared().hasClientApplication());
  ASSERT_TRUE(noClient.hasAnswer());
  EXPECT_FALSE(noClient.signedIn());

  // Nobody to show the page to: the library's error is the answer.
  platform::Bundle::main().setInfoValueForTesting(SignInDeployment::kProviderSchemeKey,
                                                  platform::PropertyList("http"));
  platform::auth::SignInHost::shared().setPagePresenter({});
  defaults().remove("IsFirstTimeLoginDone");
  Outcome noHost = start();
  ASSERT_TRUE(noHost.hasAnswer());
  EXPECT_FALSE(noHost.signedIn());
}

TEST_F(SignInFlow, TheDelegateHandsOnlyTheProvidersRedirectToTheSignIn) {
  start();
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_FALSE(delegate.openURL("https://elsewhere.example/path?code=1&state=2"));
  EXPECT_FALSE(delegate.openURL(std::string(kRedirect) + "?code=1&state=wrong"));
  EXPECT_TRUE(personSignsIn(kInsider));
}

}  // namespace
}  // namespace ftq::testing
