/*
 * Exercises sign-in against a local identity provider. It covers interactive sign-in through a
 * page shown to the person, silent renewal of a cached account, checks on the ID token, admission
 * by corporate domain or application role, and the defaults and analytics written on success.
 * start() runs one sign-in on a fresh screen and settles it; an Outcome with no answer means the
 * flow stopped at the provider's page and waits for personSignsIn. The presented list records each
 * page shown, and the provider's token request count tells whether a renewal was tried. Together
 * these show which path a start takes and that every path ends with an answer and a screen that
 * takes touches.
 */
#include <gmock/gmock.h>

#include "platform/auth/account_cache.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"
#include "start_road_fixture.h"
#include "support/silent_server.h"

namespace ftq::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SignInFlow : public StartRoadTest {
 protected:
  // Starts a sign-in on a screen of its own and lets whatever needs no person finish.
  Outcome start() {
    // Collects the answer handed to the completion, if one ever comes.
    Outcome outcome;
    SignIn::shared().signIn(*screen, outcome.completion());
    // Runs only the steps that need no person; when the flow waits on the provider's page, the
    // returned outcome still has no answer.
    settleSignIn();
    return outcome;
  }

  // A plain screen to host the sign-in; the tests read whether it takes touches afterwards.
  std::shared_ptr<platform::ui::ViewController> screen = std::make_shared<platform::ui::ViewController>();
};

TEST(CorporateUsername, OnlyTheExactDomainAfterTheLastAtSignCounts) {
  struct Case {
    const char* username;
    bool corporate;
  };
  // Only the part after the last @ counts, and it must equal the domain exactly: a different case,
  // a longer host, a subdomain or a missing @ all fail, while an earlier @ followed by another
  // domain is ignored.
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
  // Without the first-sign-in flag, the cached account is not renewed silently and the page asks
  // for the account picker.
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

// A renewal writes none of what only an interactive sign-in writes (the login e-mail, its event), but it is
// held to the same admission: a partner who has lost the application's role since is asked for again, and
// nothing of the renewal is kept.
TEST_F(SignInFlow, AStoredFalseFlagWithOneCachedAccountRenewsSilentlyWhileThePersonIsAdmitted) {
  ASSERT_EQ(signInInteractively(kPartner), true);
  defaults().remove("accessToken");
  defaults().remove("LoginEmail");
  platform::telemetry::AnalyticsClient::resetForTesting();
  // A flag stored as false, unlike a missing one, still allows the silent renewal.
  defaults().set("IsFirstTimeLoginDone", false);
  presented.clear();
  // Counted before the start so that exactly one renewal request can be checked.
  const int tokenRequests = provider.tokenRequestCount();

  Outcome outcome = start();
  EXPECT_THAT(presented, IsEmpty());
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_TRUE(outcome.signedIn());
  EXPECT_EQ(provider.tokenRequestCount(), tokenRequests + 1) << "one renewal";
  EXPECT_TRUE(defaults().string("accessToken").has_value());
  EXPECT_EQ(defaults().string("userName"), kPartner);
  EXPECT_FALSE(defaults().contains("LoginEmail")) << "the silent path records no login e-mail";
  EXPECT_THAT(analyticsEventNames(), IsEmpty());
  EXPECT_TRUE(screen->view().isUserInteractionEnabled()) << "the screen takes touches again afterwards";

  // The partner now comes back without any role; outside the corporate domain the role is what
  // admitted them, so the next renewal is refused.
  provider.setUsers({IdentityProvider::User{.preferredUsername = kPartner, .name = "Trial Partner"}});
  defaults().remove("accessToken");
  // The account cache file is read before the refused renewal so it can be compared byte for byte
  // afterwards.
  const auto cached = platform::readFile(platform::auth::AccountCache::defaultFile());
  Outcome refused = start();
  EXPECT_FALSE(refused.hasAnswer()) << "the person is asked";
  EXPECT_EQ(presented.size(), 1u);
  EXPECT_FALSE(defaults().contains("accessToken")) << "nothing of the refused renewal is kept";
  EXPECT_EQ(platform::readFile(platform::auth::AccountCache::defaultFile()), cached);
}

TEST_F(SignInFlow, ARefusedUserIsNotLetInByTheNextStart) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  // An update of the deployment values registers the application anew: no account of the new client is
  // cached, so the next start asks the person although the flag of the earlier sign-in is there.
  platform::Bundle::main().setInfoValueForTesting(SignInDeployment::kClientKey,
                                                  platform::PropertyList(kSecondClient));
  presented.clear();
  Outcome refused = start();
  ASSERT_EQ(presented.size(), 1u);
  // The visitor is outside the domain and has no role, so this sign-in answers not signed in.
  personSignsIn(kVisitor);
  ASSERT_TRUE(refused.hasAnswer());
  EXPECT_FALSE(refused.signedIn());

  presented.clear();
  const int tokenRequests = provider.tokenRequestCount();
  Outcome next = start();
  EXPECT_FALSE(next.hasAnswer()) << "the refused account must not be renewed silently";
  EXPECT_EQ(presented.size(), 1u) << "the person is asked again";
  // The refused account is not even tried for renewal, so the token request count stays the same.
  EXPECT_EQ(provider.tokenRequestCount(), tokenRequests) << "no renewal was asked for";
  EXPECT_FALSE(SignIn::shared().currentAccount());
}

TEST_F(SignInFlow, AnIDTokenThatFailsItsChecksIsARefusedSignIn) {
  struct Case {
    const char* name;
    nlohmann::json claims;
  };
  // Each case overrides one claim of the next ID token, and any one of them refuses the sign-in.
  const Case cases[] = {
      {"another issuer", {{"iss", "http://127.0.0.1:1/elsewhere/v2.0"}}},
      {"another client", {{"aud", "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"}}},
      {"expired", {{"exp", container.clock().now() - 3600}}},
      {"another sign-in's nonce", {{"nonce", "replayed"}}},
  };
  for (const Case& c : cases) {
    provider.overrideNextIDTokenClaims(c.claims);
    platform::console::beginCapture();
    EXPECT_EQ(signInInteractively(kInsider), false) << c.name;
    const auto lines = platform::console::endCapture();
    EXPECT_THAT(lines, Contains(HasSubstr("ID token was refused"))) << c.name;
    EXPECT_FALSE(defaults().contains("LoginEmail")) << c.name;
    EXPECT_FALSE(SignIn::shared().currentAccount()) << c.name << ": nothing of the token is kept";
  }
  // A clock a little behind the provider's still takes a token that has just expired.
  provider.overrideNextIDTokenClaims({{"exp", container.clock().now() - 60}});
  // A token that expired 60 seconds ago is accepted, while one that expired 3600 seconds ago was
  // refused, so the allowed clock lag lies between the two.
  EXPECT_EQ(signInInteractively(kInsider), true);

  // A renewal's token is checked as well, and its refusal asks for the person.
  provider.overrideNextIDTokenClaims({{"aud", "someone-else"}});
  presented.clear();
  platform::console::beginCapture();
  Outcome renewal = start();
  EXPECT_THAT(platform::console::endCapture(), Contains(HasSubstr("ID token was refused")));
  EXPECT_FALSE(renewal.hasAnswer());
  ASSERT_EQ(presented.size(), 1u);
  // The interactive sign-in that follows gets an unaltered token, since the override applied only
  // to the renewal's token.
  personSignsIn(kPartner);
  ASSERT_TRUE(renewal.hasAnswer());
  EXPECT_TRUE(renewal.signedIn());
}

TEST_F(SignInFlow, AProviderThatDoesNotAnswerIsGivenUpOutOfReachAndTheScreenTakesTouchesAgain) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  // Online, but the provider's port takes connections and never answers. A short timeout stands in for
  // the ten seconds a person would wait.
  gateway.stop();
  SilentServer silent(gateway.port());
  // With a 50 ms timeout the renewal gives up quickly, and the answer is providerOutOfReach rather
  // than a page for the person.
  SignIn::shared().setRequestTimeoutForTesting(std::chrono::milliseconds(50));
  presented.clear();
  Outcome outcome = start();
  EXPECT_EQ(presented.size(), 0u) << "the cached account is renewed";
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_EQ(outcome.result(), SignInResult::providerOutOfReach);
  EXPECT_TRUE(screen->view().isUserInteractionEnabled());
}

TEST_F(SignInFlow, WithSeveralAccountsTheStoredUserNamePicksTheOneToRenew) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  ASSERT_EQ(signInInteractively(kPartner), true);
  ASSERT_EQ(defaults().string("userName"), kPartner);
  // The second sign-in left the partner's name stored; pointing it at the insider checks that the
  // stored name, not the latest sign-in, picks the account to renew.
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
  // The managed configuration's Username arrives as the login_hint on the provider's page.
  defaults().setManagedConfigurationForTesting({{"Username", platform::PropertyList(kPartner)}});
  start();
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(PersonAtProvider::queryOf(presented.back())["login_hint"], kPartner);
  // Only the directory read scope is asked for.
  EXPECT_EQ(SignIn::shared().scopes(),
            std::vector<std::string>{"https://directory.example-idp.test/User.Read"});
}

// One row: the username at the provider, its roles in the ID token and whether the sign-in is
// admitted.
struct Admission {
  const char* username;
  std::vector<std::string> roles;
  bool admitted;
};

class AdmissionTable : public SignInFlow, public ::testing::WithParamInterface<Admission> {};

TEST_P(AdmissionTable, TheIdTokenDecides) {
  const Admission& row = GetParam();
  provider.setUsers(
      {IdentityProvider::User{.preferredUsername = row.username, .name = "Someone", .roles = row.roles}});
  ASSERT_EQ(signInInteractively(row.username), row.admitted);
  // Only an admitted sign-in writes the first-sign-in flag, the login e-mail and one analytics
  // event; a refused one writes none of them.
  EXPECT_EQ(defaults().contains("IsFirstTimeLoginDone"), row.admitted);
  EXPECT_EQ(defaults().string("LoginEmail"),
            row.admitted ? std::optional<std::string>(row.username) : std::nullopt);
  EXPECT_EQ(analyticsEventNames().size(), row.admitted ? 1u : 0u);
}

// The rows pin that a corporate username is admitted without roles and that any other needs the
// role ftqappprod exactly in lower case. They also pin that the role admits even a look-alike
// domain and that the domain check is case-sensitive.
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
  // Records each key the sign-in writes while still applying it, with a missing value removing the
  // key, so later reads see the real defaults.
  SignIn::shared().setDefaultsWriterForTesting(
      [&writes](const std::string& key, const std::optional<platform::PropertyList>& value) {
        writes.push_back(key);
        value ? defaults().set(key, *value) : defaults().remove(key);
      });
  ASSERT_EQ(signInInteractively(kInsider), true);
  // The order is fixed: the first-sign-in flag comes first and the login e-mail last.
  EXPECT_THAT(writes,
              ElementsAre("IsFirstTimeLoginDone", "accessToken", "expiresOn", "userName", "LoginEmail"));
  EXPECT_THAT(analyticsEventNames(), ElementsAre("Internal_Store_Download"));
  auto event = platform::telemetry::AnalyticsClient::loggedEvents().front();
  EXPECT_EQ(event.parameters, (nlohmann::json{{"category", "Assesment"}, {"value", 0}}));
  // expiresOn is stored as a date one hour after the provider clock's now, e.g. 1000 + 3600 = 4600
  // seconds since 1970.
  EXPECT_EQ(defaults().object("expiresOn")->date()->secondsSince1970, container.clock().now() + 3600);
  EXPECT_EQ(AppDelegate::shared().savedLoginEmail(), kInsider);

  writes.clear();
  platform::telemetry::AnalyticsClient::resetForTesting();
  ASSERT_EQ(signInInteractively(kPartner), true);
  // The event name depends on who signed in: the insider logs Internal_Store_Download and the
  // partner Appstore_Download.
  EXPECT_THAT(analyticsEventNames(), ElementsAre("Appstore_Download"));
}

// Whatever the provider answers a renewal with, the person can sign in again at once.
TEST_F(SignInFlow, ARenewalTheProviderRefusesFallsBackToTheInteractiveSignIn) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  for (const char* refusal :
       {"interaction_required", "invalid_grant", "invalid_scope", "temporarily_unavailable"}) {
    SCOPED_TRACE(refusal);
    provider.failNextTokenRequest(refusal);
    presented.clear();

    Outcome outcome = start();
    EXPECT_FALSE(outcome.hasAnswer());
    ASSERT_EQ(presented.size(), 1u) << "the person is asked instead of being locked out";
    EXPECT_TRUE(screen->view().isUserInteractionEnabled()) << "the screen is usable while the page is open";
    personSignsIn(kInsider);
    ASSERT_TRUE(outcome.hasAnswer());
    EXPECT_TRUE(outcome.signedIn());
  }
}

// A provider that granted less than the application asks for still renews the sign-in at the next start.
TEST_F(SignInFlow, ASignInGrantedLessThanAskedIsRenewedSilently) {
  // The provider leaves the directory read scope out of its grant, and the next start still renews
  // without showing the page.
  provider.withholdScope("https://directory.example-idp.test/User.Read");
  ASSERT_EQ(signInInteractively(kInsider), true);
  presented.clear();
  Outcome outcome = start();
  EXPECT_THAT(presented, IsEmpty());
  ASSERT_TRUE(outcome.hasAnswer());
  EXPECT_TRUE(outcome.signedIn());
}

TEST_F(SignInFlow, EveryPathAnswersEvenWhenNothingCanBeAsked) {
  ASSERT_EQ(signInInteractively(kInsider), true);

  // No client can be made from the deployment values: false at once, not silence.
  SignIn::shared().resetForTesting();
  // An ftp provider scheme yields no client application.
  platform::Bundle::main().setInfoValueForTesting(SignInDeployment::kProviderSchemeKey,
                                                  platform::PropertyList("ftp"));
  Outcome noClient = start();
  EXPECT_FALSE(SignIn::shared().hasClientApplication());
  ASSERT_TRUE(noClient.hasAnswer());
  EXPECT_FALSE(noClient.signedIn());

  // Nobody to show the page to: the library's error is the answer.
  platform::Bundle::main().setInfoValueForTesting(SignInDeployment::kProviderSchemeKey,
                                                  platform::PropertyList("http"));
  // An empty presenter leaves nothing to show the page with, and removing the flag forces the
  // interactive path that needs one.
  platform::auth::SignInHost::shared().setPagePresenter({});
  defaults().remove("IsFirstTimeLoginDone");
  Outcome noHost = start();
  ASSERT_TRUE(noHost.hasAnswer());
  EXPECT_FALSE(noHost.signedIn());
}

TEST_F(SignInFlow, TheDelegateHandsOnlyTheProvidersRedirectToTheSignIn) {
  start();
  ASSERT_EQ(presented.size(), 1u);
  // A URL from another host is refused, as is the real redirect carrying a state the sign-in did
  // not send; neither ends the pending sign-in, which the person then completes.
  EXPECT_FALSE(delegate.openURL("https://elsewhere.example/path?code=1&state=2"));
  EXPECT_FALSE(delegate.openURL(std::string(kRedirect) + "?code=1&state=wrong"));
  EXPECT_TRUE(personSignsIn(kInsider));
}

}  // namespace
}  // namespace ftq::testing
