/*
 * Drives the start screen (BrandVC) through the StartRoadTest fixture: how it looks, whether a
 * stored sign-in still counts as valid, and where a press of Start leads for each mix of validity,
 * network and provider answer. The StartScreen helpers set the state the road reads: the defaults
 * keys IsFirstTimeLoginDone and TimeStamp, and a device profile without network. A tap is followed
 * by settleSignIn and then driver.settle, so pending sign-in work is finished before any check.
 * Parameterised tables cover the validity boundary in whole days, renewals meeting a gateway or a
 * refusing provider, and gateway answers to the code exchange. AppleGate captures Apple ID prompts
 * to answer or cancel them.
 */
#include <gmock/gmock.h>

#include <cctype>
#include <cmath>
#include <optional>

#include "FTQ/kit/CustomWarningAlertVC.h"
#include "FTQ/shell/COUController.h"
#include "FTQ/shell/HomeVC.h"
#include "platform/auth/account_cache.h"
#include "platform/auth/apple_id.h"
#include "platform/foundation/file_io.h"
#include "platform/ui/stack_view.h"
#include "start_road_fixture.h"
#include "support/bounded_wait.h"
#include "support/gateway.h"
#include "support/silent_server.h"

namespace ftq::testing {
namespace {

using platform::PropertyList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StartScreen : public StartRoadTest {
 protected:
  // Shows the storyboard's initial controller and returns the visible BrandVC as a shared pointer.
  // A missing BrandVC is recorded as a failure, but the caller still receives nullptr, because
  // EXPECT does not end the test.
  std::shared_ptr<BrandVC> showStartScreen(const std::string& storyboard = "Main") {
    driver.show(platform::ui::Storyboard::load(storyboard)->instantiateInitialViewController());
    auto* brand = driver.visibleAs<BrandVC>();
    EXPECT_NE(brand, nullptr);
    return brand ? brand->sharedAs<BrandVC>() : nullptr;
  }

  // The whole device profile is replaced by a default one with only the network changed. Anything
  // set before, such as a language, is lost.
  static void goOffline() {
    platform::DeviceProfile profile;
    profile.networkStatus = "none";
    platform::DeviceProfile::setForTesting(profile);
  }

  // The last sign-in was `age` seconds ago.
  void lastSignInAgo(double age) {
    defaults().set("IsFirstTimeLoginDone", true);
    // The stamp is stored as whole seconds taken from the container clock. A negative age puts it
    // in the future, which the validity table relies on.
    defaults().set("TimeStamp", static_cast<std::int64_t>(container.clock().now() - age));
  }

  // A failed ASSERT here returns only from this helper, so the calling test keeps running. The
  // sign-in work is settled before the UI.
  void tapStart() {
    ASSERT_TRUE(driver.tap("startButton"));
    settleSignIn();
    driver.settle();
  }

  // Truncates the main queue's clock to whole seconds. The tests compare the integer TimeStamp
  // written by the road with this value.
  std::int64_t now() const {
    return static_cast<std::int64_t>(std::trunc(platform::MainQueue::shared().now()));
  }
};

TEST_F(StartScreen, ShowsTitleLinesVersionAndTheAppleButton) {
  auto brand = showStartScreen();
  auto title = brand->TitleLabel.lock();
  EXPECT_EQ(title->text(), "Fern Tilt Quillmark");
  EXPECT_EQ(title->font().size, 29);
  // The initials in yellow, one run each; the rest keeps the label's colour.
  ASSERT_TRUE(title->attributedText());
  // The runs are exactly the initials. There are three of them, each one character long at offsets
  // 0, 5 and 10, each yellow and without a font of its own.
  std::vector<std::pair<int, int>> yellowRanges;
  for (const auto& run : title->attributedText()->runs) {
    EXPECT_EQ(run.foregroundColor, platform::ui::Color::yellow());
    EXPECT_FALSE(run.font) << "the initials keep the label's font";
    yellowRanges.emplace_back(run.range.location, run.range.length);
  }
  EXPECT_THAT(yellowRanges, ElementsAre(std::pair{0, 1}, std::pair{5, 1}, std::pair{10, 1}));
  EXPECT_NE(title->textColor(), platform::ui::Color::yellow());
  auto start = brand->StartButton.lock();
  EXPECT_EQ(start->title(platform::ui::kControlStateNormal), "Get started here");
  EXPECT_EQ(start->layer().borderWidth, 1);
  EXPECT_EQ(start->layer().cornerRadius, 4);
  EXPECT_EQ(brand->line1.lock()->text(), "• Record field-trial assessments plot by plot");
  EXPECT_EQ(brand->lblVersionNumber.lock()->text(), "v3.1");
  ASSERT_EQ(brand->AppleSignInBtn.lock()->arrangedSubviews().size(), 1u);
  EXPECT_TRUE(start->isExclusiveTouch()) << "every storyboard button takes touches exclusively";

  // With the pad idiom the iPad storyboard's title is 32 points, against 29 in Main.
  platform::ui::Application::shared().setUserInterfaceIdiom(platform::ui::UserInterfaceIdiom::pad);
  EXPECT_EQ(showStartScreen("iPad")->TitleLabel.lock()->font().size, 32);
}

TEST_F(StartScreen, TheAppleButtonSpeaksTheDeviceLanguage) {
  struct Case {
    const char* language;
    const char* title;
  };
  // German has its own title, while Finnish falls back to the English one. Every language keeps
  // the black button with a white border.
  for (const Case& c : {Case{"en", "Sign in with Apple"}, Case{"de", "Mit Apple anmelden"},
                        Case{"fi", "Sign in with Apple"}}) {
    platform::DeviceProfile::setForTesting(platform::DeviceProfile{.language = c.language});
    auto brand = showStartScreen();
    auto buttons = brand->AppleSignInBtn.lock()->arrangedSubviews();
    ASSERT_EQ(buttons.size(), 1u) << c.language;
    auto* button = dynamic_cast<platform::ui::Button*>(buttons.front().get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), c.title) << c.language;
    EXPECT_EQ(button->backgroundColor(), platform::ui::Color::black());
    EXPECT_EQ(button->layer().borderColor, platform::ui::Color::white());
  }
}

// Seconds in one day, used to build the ages in the validity table.
constexpr double kDaySeconds = 86400;

// One row holds a label for failure messages, the sign-in's age in seconds, the answer
// isLoginStillValid should give, and the IsFirstTimeLoginDone flag expected after asking.
struct Validity {
  const char* age;
  double seconds;
  bool valid;
  bool flagAfter;
};

class ValidityTable : public StartScreen, public ::testing::WithParamInterface<Validity> {};

// The rule works in whole days. Under 31 days is valid, for example 30 days 23 hours (2674800 s),
// and so is a stamp in the future. At 31 days the sign-in is invalid but the flag stays set. From
// 32 days on, asking also clears the flag.
TEST_P(ValidityTable, WholeDaysOfTheLastSignIn) {
  const Validity& row = GetParam();
  auto brand = showStartScreen();
  lastSignInAgo(row.seconds);
  EXPECT_EQ(brand->isLoginStillValid(), row.valid) << row.age;
  EXPECT_EQ(defaults().boolValue("IsFirstTimeLoginDone"), row.flagAfter) << row.age;
}

INSTANTIATE_TEST_SUITE_P(Ages, ValidityTable,
                         ::testing::Values(Validity{"just now", 0, true, true},
                                           Validity{"30 days 23 hours", 30 * kDaySeconds + 23 * 3600, true,
                                                    true},
                                           Validity{"31 days", 31 * kDaySeconds, false, true},
                                           Validity{"32 days", 32 * kDaySeconds, false, false},
                                           Validity{"40 days", 40 * kDaySeconds, false, false},
                                           Validity{"an hour ahead", -3600, true, true},
                                           Validity{"three days ahead", -3 * kDaySeconds, true, true}));

// Validity needs both a true flag and a numeric TimeStamp. A missing stamp, a string stamp or a
// false flag each give false.
TEST_F(StartScreen, WithoutFlagOrTimeStampTheSignInIsNotValid) {
  auto brand = showStartScreen();
  defaults().set("IsFirstTimeLoginDone", true);
  EXPECT_FALSE(brand->isLoginStillValid()) << "no time stamp";
  defaults().set("TimeStamp", "1700000000");
  EXPECT_FALSE(brand->isLoginStillValid()) << "a time stamp that is no number";
  lastSignInAgo(kDay);
  defaults().set("IsFirstTimeLoginDone", false);
  EXPECT_FALSE(brand->isLoginStillValid()) << "the flag false";
}

// With no stored sign-in and the network up, Start presents the provider once and waits. Only
// after the person signs in does the road write TimeStamp as now(), set the flag and show the
// conditions of use.
TEST_F(StartScreen, NotValidAndOnlineSignsInThenAsksForTheConditionsOfUse) {
  showStartScreen();
  tapStart();
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr) << "the screen waits for the person";
  personSignsIn(kInsider);
  driver.settle();
  EXPECT_NE(driver.visibleAs<COUController>(), nullptr);
  EXPECT_EQ(defaults().integer("TimeStamp"), now());
  EXPECT_TRUE(defaults().boolValue("IsFirstTimeLoginDone"));
}

// An accepted version equal to the bundle's 3.1 skips the conditions screen and leads straight
// home.
TEST_F(StartScreen, ConditionsAcceptedForThisVersionLeadStraightHome) {
  defaults().set("COUAcceptedVersion", "3.1");
  showStartScreen();
  tapStart();
  personSignsIn(kPartner);
  driver.settle();
  EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
}

// A person refused at the provider (kVisitor) leaves no TimeStamp. Start stays usable, so a second
// press presents the provider again, making two presentations in all.
TEST_F(StartScreen, ARefusedSignInLeavesTheScreenAsItWas) {
  auto brand = showStartScreen();
  tapStart();
  personSignsIn(kVisitor);
  driver.settle();
  EXPECT_EQ(driver.visibleAs<BrandVC>(), brand.get());
  EXPECT_FALSE(defaults().contains("TimeStamp"));
  tapStart();
  EXPECT_EQ(presented.size(), 2u) << "the start button can be pressed again";
}

// Offline with a 40-day-old sign-in, nothing is presented and the flag is cleared. After 3 seconds
// of driver time the warning has gone and the start screen remains.
TEST_F(StartScreen, NotValidAndOfflineWarnsAndClearsAnOldFlag) {
  showStartScreen();
  lastSignInAgo(40 * kDay);
  goOffline();
  tapStart();
  EXPECT_THAT(presented, IsEmpty());
  ASSERT_NE(driver.visibleAs<CustomWarningAlertVC>(), nullptr);
  EXPECT_NE(driver.findByText("No internet connection. Please connect to sign in."), nullptr);
  EXPECT_FALSE(defaults().boolValue("IsFirstTimeLoginDone"));
  driver.advance(3);
  EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr) << "the warning closes itself and the screen stays";
}

// Thirty days and 23 hours is still valid, so online the road renews through the cached account.
// That means exactly one token request, nothing presented, and the stamp moved to now.
TEST_F(StartScreen, ValidAndOnlineRenewsSilentlyInTheBackgroundAndRecordsTheMoment) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  presented.clear();
  showStartScreen();
  lastSignInAgo(30 * kDay + 23 * 3600);
  const int requestsBefore = provider.tokenRequestCount();
  tapStart();
  EXPECT_THAT(presented, IsEmpty());
  ASSERT_EQ(provider.tokenRequestCount(), requestsBefore + 1) << "one renewal, without the person";
  EXPECT_NE(driver.visibleAs<COUController>(), nullptr);
  EXPECT_EQ(defaults().integer("TimeStamp"), now());
}

TEST_F(StartScreen, ExactlyThirtyOneDaysOnlineSignsInAgainButKeepsTheFlag) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  presented.clear();
  showStartScreen();
  // The table says 31 days is invalid while the flag stays set. Online, this still ends in a
  // renewal with a fresh stamp and the conditions screen.
  lastSignInAgo(31 * kDay);
  tapStart();
  EXPECT_THAT(presented, IsEmpty()) << "the cached account is renewed without the person";
  EXPECT_NE(driver.visibleAs<COUController>(), nullptr);
  EXPECT_EQ(defaults().integer("TimeStamp"), now());
}

// Valid and offline goes home with no renewal, so the old TimeStamp is left unchanged.
TEST_F(StartScreen, ValidAndOfflineGoesHomeWithoutSignInOrConditions) {
  showStartScreen();
  lastSignInAgo(5 * kDay);
  const auto stamp = defaults().integer("TimeStamp");
  goOffline();
  tapStart();
  EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
  EXPECT_EQ(defaults().integer("TimeStamp"), stamp);
  EXPECT_THAT(presented, IsEmpty());
}

// A still-valid sign-in, online, whose renewal meets the provider, or the gateway in front of it, in one of
// these states.
struct RenewalCase {
  // provider labels the row. meet puts the provider, the gateway or a silent server into the row's
  // state before Start. outOfReach tells whether the outcome is treated as being offline.
  const char* provider;
  void (*meet)(IdentityProvider& provider, Gateway& gateway, std::optional<SilentServer>& silent);
  bool outOfReach;
};

// Lets gtest print a row by its label rather than its raw bytes.
void PrintTo(const RenewalCase& row, std::ostream* out) {
  *out << row.provider;
}

class RenewalTable : public StartScreen, public ::testing::WithParamInterface<RenewalCase> {
 protected:
  // A sign-in of 5 days ago, with the account cached for its renewal.
  void signedInDaysAgo() {
    ASSERT_EQ(signInInteractively(kInsider), true);
    presented.clear();
    showStartScreen();
    lastSignInAgo(5 * kDay);
  }

  // Only the "silent" row fills this. It lives as long as the fixture, so it keeps the gateway's
  // port for the whole test.
  std::optional<SilentServer> silent;
};

// Without reach the person goes home as when offline; a provider that answers and refuses, or whose ID
// token fails its checks (another person, one not admitted, no signature, a nonce never sent, ...), asks for
// the person again and never lets them in. Either way the account cache keeps what it had.
TEST_P(RenewalTable, AValidSignInOutOfReachGoesHomeARefusalAsksThePerson) {
  const RenewalCase& row = GetParam();
  signedInDaysAgo();
  const auto stamp = defaults().integer("TimeStamp");
  // The account cache file is read before Start and compared byte for byte afterwards, so neither
  // outcome may rewrite it.
  const auto cached = platform::readFile(platform::auth::AccountCache::defaultFile());
  ASSERT_TRUE(cached);
  row.meet(provider, gateway, silent);
  tapStart();
  EXPECT_EQ(platform::readFile(platform::auth::AccountCache::defaultFile()), cached)
      << row.provider << ": the account cache is as it was";
  // Out of reach acts like offline with a valid sign-in: home, with nothing presented. Any
  // answering refusal presents the provider once instead.
  if (row.outOfReach) {
    EXPECT_NE(topScreenAs<HomeVC>(), nullptr) << row.provider;
    EXPECT_THAT(presented, IsEmpty()) << row.provider;
  } else {
    EXPECT_EQ(topScreenAs<HomeVC>(), nullptr) << row.provider;
    EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr) << row.provider;
    EXPECT_EQ(presented.size(), 1u) << row.provider << ": the person signs in at the provider";
    // A person the provider then does not admit stays at the start screen.
    personSignsIn(kVisitor);
    driver.settle();
    EXPECT_EQ(topScreenAs<HomeVC>(), nullptr) << row.provider;
    EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr) << row.provider;
  }
  // Neither outcome writes a new TimeStamp.
  EXPECT_EQ(defaults().integer("TimeStamp"), stamp) << row.provider << ": no new time stamp";
}

INSTANTIATE_TEST_SUITE_P(
    Providers, RenewalTable,
    ::testing::Values(
        RenewalCase{"nothing listening",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>&) { gateway.stop(); },
                    true},
        RenewalCase{"silent",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>& silent) {
                      // The gateway is stopped first so that a SilentServer can take over its
                      // port.
                      gateway.stop();
                      silent.emplace(gateway.port());
                      // A short timeout stands in for the ten seconds a person would wait for an answer.
                      SignIn::shared().setRequestTimeoutForTesting(std::chrono::milliseconds(50));
                    },
                    true},
        RenewalCase{
            "down behind the gateway",
            [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) { provider.stop(); },
            true},
        RenewalCase{"gateway answering 502",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>&) {
                      gateway.answerItself(502);
                    },
                    true},
        RenewalCase{"gateway answering 503",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>&) {
                      gateway.answerItself(503);
                    },
                    true},
        RenewalCase{"gateway answering 500",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>&) {
                      gateway.answerItself(500);
                    },
                    true},
        RenewalCase{"gateway answering 500 with a JSON body",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>&) {
                      gateway.answerItself(500, R"({"error": "server_error", "error_description": "down"})");
                    },
                    true},
        RenewalCase{"a captive portal's page",
                    [](IdentityProvider&, Gateway& gateway, std::optional<SilentServer>&) {
                      // A 200 answered by the gateway itself still counts as out of reach, so a
                      // success status alone does not count as the provider answering.
                      gateway.answerItself(200);
                    },
                    true},
        RenewalCase{"refusing",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      // From here on every row has the provider answering, so each case is a
                      // refusal and asks the person.
                      provider.revokeRefreshTokens();
                    },
                    false},
        RenewalCase{"declining with an OAuth error",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.failNextTokenRequest("temporarily_unavailable");
                    },
                    false},
        RenewalCase{"an ID token for another client",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims({{"aud", "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"}});
                    },
                    false},
        RenewalCase{"an ID token of another issuer",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims({{"iss", "http://127.0.0.1:1/elsewhere/v2.0"}});
                    },
                    false},
        RenewalCase{
            "an expired ID token",
            [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
              // The exp claim is set an hour before the main queue's now.
              provider.overrideNextIDTokenClaims({{"exp", platform::MainQueue::shared().now() - 3600}});
            },
            false},
        RenewalCase{"an unreadable ID token",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.replaceNextIDToken("not-a-token");
                    },
                    false},
        RenewalCase{"an ID token of another person",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims(
                          {{"sub", test_sign_in::kPartner}, {"preferred_username", test_sign_in::kPartner}, {"roles", {"ftqappprod"}}});
                    },
                    false},
        RenewalCase{"an ID token of another object identifier",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims({{"oid", "7d1f6e2a-3b4c-4d5e-8f60-718293a4b5c6"}});
                    },
                    false},
        RenewalCase{"an ID token of the visitor refused at the sign-in",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims({{"sub", test_sign_in::kVisitor}, {"preferred_username", test_sign_in::kVisitor}});
                    },
                    false},
        RenewalCase{"an ID token of the same person, no longer admitted",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims({{"preferred_username", "field.tester@outside.example"}});
                    },
                    false},
        RenewalCase{"an unsigned ID token",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.leaveNextIDTokenUnsigned();
                    },
                    false},
        RenewalCase{"an ID token with a nonce never sent",
                    [](IdentityProvider& provider, Gateway&, std::optional<SilentServer>&) {
                      provider.overrideNextIDTokenClaims({{"nonce", "never-sent"}});
                    },
                    false}),
    [](const auto& info) {
      // Builds the test name from the label's letters and digits only, because gtest names allow
      // no spaces or punctuation. For example, "gateway answering 502" becomes
      // gatewayanswering502.
      std::string name;
      for (const char c : std::string(info.param.provider)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

// The person signs in at the provider, but the exchange of the sign-in's code meets the gateway in front of
// it answering in the provider's place. Nothing was refused: it is taken as the device being offline. A
// sign-in that is still valid (its renewal was refused, so the person was asked) goes home; one that is
// needed says to connect, and the start screen stays.
struct CodeExchangeCase {
  // gateway labels the row, status is what the gateway answers, and validSignIn chooses between
  // the still-valid and the needed sign-in.
  const char* gateway;
  int status;
  bool validSignIn;
  std::optional<std::string> jsonBody{};  // what the gateway answers in place of its HTML page
};

void PrintTo(const CodeExchangeCase& row, std::ostream* out) {
  *out << row.gateway << (row.validSignIn ? ", valid sign-in" : ", sign-in needed");
}

class CodeExchangeTable : public StartScreen, public ::testing::WithParamInterface<CodeExchangeCase> {};

TEST_P(CodeExchangeTable, AGatewaysAnswerToTheCodeExchangeIsTakenAsOffline) {
  const CodeExchangeCase& row = GetParam();
  // For the valid case the refresh tokens are revoked after the first sign-in. The renewal is then
  // refused and the person is asked, just as the needed case asks from the start.
  if (row.validSignIn) {
    ASSERT_EQ(signInInteractively(kInsider), true);
    presented.clear();
    provider.revokeRefreshTokens();
    lastSignInAgo(5 * kDay);
  }
  // The stored object is compared as a whole, so in the needed case, which has no stamp, there
  // must still be none afterwards.
  const auto stamp = defaults().object("TimeStamp");
  showStartScreen();
  tapStart();
  ASSERT_EQ(presented.size(), 1u) << "the person is asked";
  // The person picks kInsider and the visit yields the redirect. Only after that does the gateway
  // answer in the provider's place, so only the code exchange meets it.
  auto visit = PersonAtProvider::chooseUser(presented.back(), kInsider);
  ASSERT_TRUE(visit.redirect) << visit.page;
  gateway.answerItself(row.status, row.jsonBody);
  ASSERT_TRUE(delegate.openURL(*visit.redirect));
  settleSignIn();
  driver.settle();

  EXPECT_EQ(defaults().object("TimeStamp"), stamp) << "no new time stamp";
  if (row.validSignIn) {
    EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
  } else {
    EXPECT_EQ(topScreenAs<HomeVC>(), nullptr);
    ASSERT_NE(driver.visibleAs<CustomWarningAlertVC>(), nullptr);
    EXPECT_NE(driver.findByText("No internet connection. Please connect to sign in."), nullptr);
    driver.advance(3);
    EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr) << "the warning closes itself and the screen stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Gateways, CodeExchangeTable,
                         ::testing::Values(CodeExchangeCase{"502", 502, false},
                                           CodeExchangeCase{"503", 503, false},
                                           CodeExchangeCase{"500", 500, false},
                                           CodeExchangeCase{"500 with a JSON body", 500, false,
                                                            R"({"error": "server_error"})"},
                                           CodeExchangeCase{"an HTML page with 200", 200, false},
                                           CodeExchangeCase{"502", 502, true}),
                         [](const auto& info) {
                           // The Valid or Needed prefix keeps the two 502 rows apart: Needed502
                           // and Valid502.
                           std::string name = info.param.validSignIn ? "Valid" : "Needed";
                           for (const char c : std::string(info.param.gateway)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

// A sign-in of 31 days ago is no longer valid: its renewal is the sign-in the person needs, and a gateway
// answering in the provider's place is told as being offline, without asking the person.
TEST_F(StartScreen, ANeededRenewalAnsweredByTheGatewaySaysToConnect) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  presented.clear();
  showStartScreen();
  lastSignInAgo(31 * kDay);
  // Unlike the 5-day rows of RenewalTable, this renewal is a needed sign-in, so a 503 leads to the
  // connect warning rather than home.
  gateway.answerItself(503);
  tapStart();
  EXPECT_THAT(presented, IsEmpty());
  EXPECT_EQ(topScreenAs<HomeVC>(), nullptr);
  ASSERT_NE(driver.visibleAs<CustomWarningAlertVC>(), nullptr);
  EXPECT_NE(driver.findByText("No internet connection. Please connect to sign in."), nullptr);
}

// Two presses of Start, whose second renewal is answered only after the first has led on: one screen is
// pushed, whether the renewals find the provider out of reach or renew the sign-in.
TEST_F(StartScreen, TwoPressesOfStartPushOneScreen) {
  struct Case {
    const char* renewal;
    bool outOfReach;
  };
  for (const Case& c : {Case{"out of reach", true}, Case{"renewed", false}}) {
    SCOPED_TRACE(c.renewal);
    ASSERT_EQ(signInInteractively(kInsider), true);
    presented.clear();
    showStartScreen();
    lastSignInAgo(5 * kDay);
    if (c.outOfReach) gateway.answerItself(502);
    // Lets one request through and holds the later ones until release. The second renewal
    // therefore waits at the gateway while the first completes.
    gateway.holdRequestsAfter(1);
    ASSERT_TRUE(driver.tap("startButton"));
    ASSERT_TRUE(driver.tap("startButton"));
    // The renewals run one after the other: once the second waits at the gateway, the first has answered.
    waitUntil([this] { return gateway.waitingCount() == 1; }, "the second renewal reaches the gateway");
    driver.settle();
    // Before release, only the first renewal has led on: the stack is the start screen plus one
    // screen.
    ASSERT_EQ(driver.navigationStack().size(), 2u);
    gateway.release();
    settleSignIn();
    driver.settle();
    const auto stack = driver.navigationStack();
    // Once the second renewal is released and settled, the stack is still two screens, so it
    // pushed nothing.
    EXPECT_EQ(stack.size(), 2u);
    if (c.outOfReach) {
      EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
    } else {
      EXPECT_NE(topScreenAs<COUController>(), nullptr);
    }
    EXPECT_THAT(presented, IsEmpty());
    // Restores forwarding before the next pass, whose interactive sign-in must reach the provider
    // again after the 502 row.
    gateway.forwardTo(provider.port());
  }
}

// A gateway's error keeps the sign-in: once the provider is reached again, the renewal needs nobody.
TEST_F(StartScreen, AfterAGatewayErrorTheNextStartRenewsWithoutThePerson) {
  ASSERT_EQ(signInInteractively(kInsider), true);
  presented.clear();
  showStartScreen();
  lastSignInAgo(5 * kDay);
  gateway.answerItself(502);
  tapStart();
  ASSERT_NE(topScreenAs<HomeVC>(), nullptr);

  // The application starts again, and the gateway reaches the provider again.
  gateway.forwardTo(provider.port());
  // The count is taken after forwarding is restored, so only the request made by this Start is
  // counted.
  const int requestsBefore = provider.tokenRequestCount();
  showStartScreen();
  const auto pressedAt = now();
  tapStart();
  EXPECT_EQ(provider.tokenRequestCount(), requestsBefore + 1);
  EXPECT_THAT(presented, IsEmpty());
  EXPECT_NE(driver.visibleAs<COUController>(), nullptr);
  // GE rather than EQ, because the renewal may be stamped in a later second than the press.
  EXPECT_GE(defaults().integer("TimeStamp"), pressedAt) << "the moment of the renewal is recorded";
}

class AppleGate : public StartScreen {
 protected:
  AppleGate() {
    // The presenter is installed before any screen is shown, so every Apple ID request lands in
    // prompts and none is shown. A one-day-old sign-in offline makes the road go straight home.
    platform::auth::SignInHost::shared().setAppleIDPresenter(
        [this](platform::auth::AppleIDPrompt prompt) { prompts.push_back(std::move(prompt)); });
    lastSignInAgo(kDay);
    goOffline();  // a valid sign-in without network: the start road ends at home at once
  }

  void tapApple() {
    ASSERT_TRUE(driver.tap("appleSignInButton"));
    // Runs the loop until idle, so the prompt has been requested before the test inspects prompts.
    driver.runUntilIdle();
  }

  std::vector<platform::auth::AppleIDPrompt> prompts;
};

TEST_F(AppleGate, AnAnswerOpensTheGateAndTheStartRoadGoesOn) {
  auto brand = showStartScreen();
  tapApple();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(defaults().object("AppleLogin"), PropertyList(false)) << "set false while the question is open";
  using platform::auth::AppleIDScope;
  EXPECT_THAT(prompts[0].requestedScopes(), ElementsAre(AppleIDScope::email, AppleIDScope::fullName));

  // The answer sets AppleLogin to true, copies user, names and email onto the BrandVC, and lets
  // the road go on home.
  prompts[0].answer({.user = "001234.apple",
                     .fullName = platform::auth::PersonNameComponents{"Ada", "Field"},
                     .email = "ada@example.test"});
  driver.settle();
  EXPECT_TRUE(defaults().boolValue("AppleLogin"));
  EXPECT_EQ(brand->userId, "001234.apple");
  EXPECT_EQ(brand->firstName, "Ada");
  EXPECT_EQ(brand->lastName, "Field");
  EXPECT_EQ(brand->email, "ada@example.test");
  EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
}

// With AppleLogin already true, the button skips the prompt and runs the road directly.
TEST_F(AppleGate, AfterAnEarlierSuccessTheStartRoadRunsWithoutAsking) {
  defaults().set("AppleLogin", true);
  showStartScreen();
  tapApple();
  driver.settle();
  EXPECT_THAT(prompts, IsEmpty());
  EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
}

TEST_F(AppleGate, ADeclinedRequestClosesTheGateAndShowsNothing) {
  auto brand = showStartScreen();
  tapApple();
  ASSERT_EQ(prompts.size(), 1u);
  // Cancelling leaves AppleLogin false and the same BrandVC on screen, with no warning and no
  // navigation.
  prompts[0].cancel();
  driver.settle();
  EXPECT_FALSE(defaults().boolValue("AppleLogin"));
  EXPECT_EQ(driver.visibleAs<BrandVC>(), brand.get());
}

TEST_F(StartScreen, TheLegalLinksOpenTheirPagesInTheBrowser) {
  showStartScreen();
  // The links are tapped in order, and the opened URLs must match in that same order.
  for (const char* link : {"conditionsLink", "privacyLink", "imprintLink"})
    ASSERT_TRUE(driver.tap(link)) << link;
  EXPECT_THAT(
      platform::ui::Application::shared().openedURLs(),
      ElementsAre("https://legal.example.test/conditions-of-use",
                  "https://legal.example.test/privacy-statement-app", "https://legal.example.test/imprint"));
}

TEST_F(StartScreen, AppearingOnlineTakesTheVoiceCommandsOfflineDoesNot) {
  auto brand = showStartScreen();
  EXPECT_EQ(sharedSpeechController().delegate.lock().get(),
            static_cast<SpeechControllerDelegate*>(brand.get()));
  EXPECT_TRUE(sharedSpeechController().isActivate);

  // Clearing the delegate first keeps the offline check from passing on the first screen's
  // registration.
  sharedSpeechController().delegate.reset();
  goOffline();
  showStartScreen();
  EXPECT_EQ(sharedSpeechController().delegate.lock(), nullptr);
}

TEST_F(StartScreen, VoiceWordsStartTheRoadOnceAndOpenTheLegalPages) {
  auto brand = showStartScreen();
  lastSignInAgo(kDay);
  goOffline();
  // Either argument can carry the words. "PRIVACY PLEASE" in upper case opens only the privacy
  // page, and every call shown returns false.
  EXPECT_FALSE(brand->speechRecognized("", "PRIVACY PLEASE"));
  EXPECT_THAT(platform::ui::Application::shared().openedURLs(),
              ElementsAre("https://legal.example.test/privacy-statement-app"));

  EXPECT_FALSE(brand->speechRecognized("start", "let us start"));
  // The flag is set at once, before navigation settles. A second start word afterwards leaves the
  // stack at the same size.
  EXPECT_TRUE(brand->isStartedNavigating);
  driver.settle();
  EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
  const auto stackSize = driver.navigationStack().size();
  brand->speechRecognized("START", "");
  driver.settle();
  EXPECT_EQ(driver.navigationStack().size(), stackSize) << "a second start word does nothing";
}

}  // namespace
}  // namespace ftq::testing
