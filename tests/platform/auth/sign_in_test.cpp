#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/auth/account_cache.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/encoding.h"
#include "platform/auth/jwt.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/file_io.h"
#include "sign_in_fixture.h"
#include "support/file_permissions.h"
#include "support/gateway.h"
#include "support/silent_server.h"

using platform::auth::Account;
using platform::auth::AccountCache;
using platform::auth::ErrorCode;
using platform::auth::JWT;
using platform::auth::PublicClientApplication;

namespace {

std::optional<std::string> claimText(const std::string& token, const std::string& name) {
  auto decoded = JWT::decode(token);
  if (!decoded) return std::nullopt;
  auto claim = decoded->claim(name);
  return claim ? claim->text() : std::nullopt;
}

std::optional<ErrorCode> codeOf(const platform::auth::Expected<platform::auth::TokenResult>& outcome) {
  if (outcome) return std::nullopt;
  return platform::auth::errorCode(outcome.error());
}

}  // namespace

TEST_F(SignInTest, InteractiveSignInRunsTheCodeFlowWithPKCEAndCachesTheAccount) {
  PublicClientApplication client = makeClient();
  Outcome outcome = startInteractive(client, kInsider);

  auto query = PersonAtProvider::queryOf(lastPresentedURL());
  EXPECT_TRUE(
      lastPresentedURL().starts_with(provider_.baseURL() + "/" + kTenant + "/oauth2/v2.0/authorize?"));
  EXPECT_EQ(query["client_id"], kClientId);
  EXPECT_EQ(query["response_type"], "code");
  EXPECT_EQ(query["redirect_uri"], kRedirect);
  EXPECT_EQ(query["code_challenge_method"], "S256");
  EXPECT_EQ(query["prompt"], "select_account");
  EXPECT_EQ(query["login_hint"], kInsider);
  EXPECT_EQ(query["scope"], std::string(kScope) + " openid profile offline_access");
  EXPECT_GE(query["state"].size(), 32u);
  EXPECT_GE(query["nonce"].size(), 32u);

  auto visit = PersonAtProvider::chooseUser(lastPresentedURL(), kInsider);
  ASSERT_TRUE(visit.redirect) << visit.page;
  ASSERT_TRUE(PublicClientApplication::handleResponse(*visit.redirect, "identity-provider"));
  auto result = outcome.get();

  ASSERT_TRUE(result) << result.error().description();
  EXPECT_EQ(result->account.username, kInsider);
  EXPECT_EQ(result->account.environment, "127.0.0.1");
  EXPECT_FALSE(result->accessToken.empty());
  EXPECT_EQ(result->expiresOn.secondsSince1970, container_.clock().now() + 3600);
  ASSERT_TRUE(result->idToken);
  EXPECT_EQ(claimText(*result->idToken, "preferred_username"), kInsider);
  EXPECT_EQ(claimText(*result->idToken, "nonce"), query["nonce"]);
  EXPECT_EQ(claimText(*result->idToken, "iss"), provider_.baseURL() + "/" + kTenant + "/v2.0");

  auto accounts = client.allAccounts();
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->size(), 1u);
  EXPECT_EQ(accounts->front(), result->account);
}

TEST_F(SignInTest, HandOffTakesOnlyTheRedirectOfTheRunningRequest) {
  PublicClientApplication client = makeClient();
  EXPECT_FALSE(
      PublicClientApplication::handleResponse(std::string(kRedirect) + "?code=x&state=y", std::nullopt))
      << "nothing is waiting yet";

  Outcome outcome = startInteractive(client);
  auto visit = PersonAtProvider::chooseUser(lastPresentedURL(), kPartner);
  ASSERT_TRUE(visit.redirect);
  auto answer = PersonAtProvider::queryOf(*visit.redirect);
  std::string code = answer["code"], state = answer["state"];

  for (const std::string& foreign : {
           "https://elsewhere.example/signin-redirect?code=" + code + "&state=" + state,
           "http://127.0.0.1:10/signin-redirect?code=" + code + "&state=" + state,
           "http://127.0.0.1:9/other-path?code=" + code + "&state=" + state,
           std::string(kRedirect) + "?code=" + code + "&state=forged",
           std::string(kRedirect) + "?code=" + code,
           std::string("not a url"),
       }) {
    EXPECT_FALSE(PublicClientApplication::handleResponse(foreign, std::nullopt)) << foreign;
  }
  EXPECT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "a refused URL ends nothing";

  EXPECT_TRUE(PublicClientApplication::handleResponse(*visit.redirect, std::nullopt));
  auto result = outcome.get();
  ASSERT_TRUE(result) << result.error().description();
  EXPECT_EQ(result->account.username, kPartner);
  EXPECT_FALSE(PublicClientApplication::handleResponse(*visit.redirect, std::nullopt))
      << "a redirect counts once";
}

TEST_F(SignInTest, InteractiveRequestEndsWithTheReasonWhenItCannotSucceed) {
  PublicClientApplication client = makeClient();

  // The person cancels on the provider's page.
  Outcome canceled = startInteractive(client);
  auto visit = PersonAtProvider::submit(lastPresentedURL(), {{"cancel", "1"}});
  ASSERT_TRUE(visit.redirect);
  EXPECT_TRUE(PublicClientApplication::handleResponse(*visit.redirect, std::nullopt));
  EXPECT_EQ(codeOf(canceled.get()), ErrorCode::userCanceled);

  // The person starts again before finishing: the earlier request gives way.
  Outcome replaced = startInteractive(client);
  Outcome newer = startInteractive(client);
  EXPECT_EQ(codeOf(replaced.get()), ErrorCode::userCanceled);
  EXPECT_TRUE(PublicClientApplication::cancelInteractiveRequest());
  EXPECT_EQ(codeOf(newer.get()), ErrorCode::userCanceled);
  EXPECT_FALSE(PublicClientApplication::cancelInteractiveRequest());

  // The code exchange is refused: a declined request, not a call for the person.
  provider_.failNextTokenRequest("invalid_grant");
  auto declined = signIn(client, kInsider);
  ASSERT_FALSE(declined);
  EXPECT_EQ(platform::auth::errorCode(declined.error()), ErrorCode::serverDeclined);
  EXPECT_EQ(declined.error().userInfo.at(platform::auth::kOAuthErrorKey), "invalid_grant");

  // Nobody to show the page to.
  platform::auth::SignInHost::shared().setPagePresenter({});
  EXPECT_EQ(codeOf(startInteractive(client).get()), ErrorCode::noHost);
}

TEST_F(SignInTest, SilentRenewalUsesAndRotatesTheRefreshToken) {
  PublicClientApplication client = makeClient();
  auto first = signIn(client, kInsider);
  ASSERT_TRUE(first);

  container_.clock().set(container_.clock().now() + 7200);
  auto renewed = startSilent(client, first->account).get();
  ASSERT_TRUE(renewed) << renewed.error().description();
  EXPECT_EQ(renewed->account, first->account);
  EXPECT_NE(renewed->accessToken, first->accessToken);
  EXPECT_EQ(renewed->expiresOn.secondsSince1970, container_.clock().now() + 3600);

  // The provider honours each refresh token once: a second renewal works only with the rotated one.
  auto again = startSilent(client, first->account).get();
  EXPECT_TRUE(again) << again.error().description();
}

// The provider refuses a renewal that asks for more than it granted (invalid_scope). An entry cached
// before the grant was recorded asks for no scope at all, and the provider renews what it granted.
TEST_F(SignInTest, ARenewalAsksForNoScopeTheSignInWasNotGranted) {
  provider_.withholdScope(kScope);
  struct Case {
    const char* name;
    bool grantRecorded;
  };
  for (const Case& c :
       {Case{"the grant recorded", true}, Case{"cached before grants were recorded", false}}) {
    SCOPED_TRACE(c.name);
    PublicClientApplication client = makeClient();
    auto first = signIn(client, kInsider);
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_EQ(std::count(first->scopes.begin(), first->scopes.end(), kScope), 0);
    if (!c.grantRecorded) {
      const auto file = AccountCache::defaultFile();
      auto document = nlohmann::json::parse(platform::readFile(file).value());
      for (auto& entry : document["accounts"]) entry.erase("grantedScopes");
      ASSERT_TRUE(platform::writeFileAtomically(file, document.dump()));
      ASSERT_FALSE(AccountCache(file).accounts()->front().grantedScopes);
    }

    auto renewed = startSilent(makeClient(), first->account).get();
    ASSERT_TRUE(renewed) << renewed.error().description();
    EXPECT_EQ(renewed->account, first->account);
  }
}

struct RenewalFailure {
  const char* name;
  std::function<void(ftq::testing::IdentityProvider&)> arrange;
  ErrorCode expected;

  friend void PrintTo(const RenewalFailure& failure, std::ostream* out) { *out << failure.name; }
};

class SilentRenewalFailureTest : public SignInTest, public ::testing::WithParamInterface<RenewalFailure> {};

// A renewal refused, for whatever reason, keeps nothing of its answer: the account cache is as it was.
TEST_P(SilentRenewalFailureTest, ReportsWhetherThePersonIsNeeded) {
  PublicClientApplication client = makeClient();
  auto first = signIn(client, kInsider);
  ASSERT_TRUE(first);
  const auto cached = AccountCache(AccountCache::defaultFile()).accounts();
  ASSERT_TRUE(cached);
  GetParam().arrange(provider_);
  auto renewed = startSilent(client, first->account).get();
  ASSERT_FALSE(renewed);
  EXPECT_EQ(platform::auth::errorCode(renewed.error()), GetParam().expected) << renewed.error().description();
  EXPECT_EQ(platform::auth::isInteractionRequired(renewed.error()),
            GetParam().expected == ErrorCode::interactionRequired);
  EXPECT_EQ(AccountCache(AccountCache::defaultFile()).accounts().value(), cached.value());
}

INSTANTIATE_TEST_SUITE_P(
    Provider, SilentRenewalFailureTest,
    ::testing::Values(
        RenewalFailure{"InteractionRequired",
                       [](auto& provider) { provider.failNextTokenRequest("interaction_required"); },
                       ErrorCode::interactionRequired},
        RenewalFailure{"RevokedRefreshToken", [](auto& provider) { provider.revokeRefreshTokens(); },
                       ErrorCode::interactionRequired},
        RenewalFailure{"OtherProviderError",
                       [](auto& provider) { provider.failNextTokenRequest("temporarily_unavailable"); },
                       ErrorCode::serverDeclined},
        RenewalFailure{"ProviderGone", [](auto& provider) { provider.stop(); }, ErrorCode::network},
        RenewalFailure{"AnotherSubject",
                       [](auto& provider) { provider.overrideNextIDTokenClaims({{"sub", test_sign_in::kPartner}}); },
                       ErrorCode::idTokenRejected},
        RenewalFailure{"AnotherObjectIdentifier",
                       [](auto& provider) {
                         provider.overrideNextIDTokenClaims({{"oid", "7d1f6e2a-3b4c-4d5e-8f60-718293a4b5c6"}});
                       },
                       ErrorCode::idTokenRejected},
        RenewalFailure{"AnotherTenant",
                       [](auto& provider) { provider.overrideNextIDTokenClaims({{"tid", "another-tenant"}}); },
                       ErrorCode::idTokenRejected},
        RenewalFailure{"Unsigned", [](auto& provider) { provider.leaveNextIDTokenUnsigned(); },
                       ErrorCode::idTokenRejected},
        RenewalFailure{"NonceNeverSent",
                       [](auto& provider) { provider.overrideNextIDTokenClaims({{"nonce", "never-sent"}}); },
                       ErrorCode::idTokenRejected}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller's admission decides on a renewal's person before anything is kept; a renewal that carries the
// sign-in's own nonce, as the provider sends it, is the same sign-in.
TEST_F(SignInTest, ARenewalTheCallerDoesNotAdmitKeepsNothing) {
  PublicClientApplication client = makeClient();
  auto first = signIn(client, kInsider);
  ASSERT_TRUE(first);
  const auto cached = AccountCache(AccountCache::defaultFile()).accounts();
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->size(), 1u);
  EXPECT_TRUE(cached->front().nonce) << "the sign-in's nonce is kept for its renewals";

  std::optional<std::string> asked;
  auto promise = std::make_shared<std::promise<platform::auth::Expected<platform::auth::TokenResult>>>();
  client.acquireTokenSilent({.scopes = {kScope},
                             .account = first->account,
                             .admits = [&asked](const platform::auth::TokenResult& renewal) {
                               asked = renewal.account.username;
                               return false;
                             }},
                            [promise](auto result) { promise->set_value(std::move(result)); });
  auto refused = promise->get_future().get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(platform::auth::errorCode(refused.error()), ErrorCode::notAdmitted);
  EXPECT_EQ(asked, kInsider);
  EXPECT_EQ(AccountCache(AccountCache::defaultFile()).accounts().value(), cached.value());

  // Its refresh token was not spent on the refusal: the provider rotated it, and the cache kept the one
  // before, which the provider no longer honours. So the person is asked again, never let in silently.
  auto after = startSilent(client, first->account).get();
  ASSERT_FALSE(after);
  EXPECT_TRUE(platform::auth::isInteractionRequired(after.error()));
}

TEST_F(SignInTest, AnAccountWithoutRefreshTokenHereNeedsThePerson) {
  PublicClientApplication client = makeClient();
  Account stranger{.identifier = "unknown.tenant", .username = "nobody@corporate.example"};
  auto renewed = startSilent(client, stranger).get();
  ASSERT_FALSE(renewed);
  EXPECT_TRUE(platform::auth::isInteractionRequired(renewed.error()));
  EXPECT_EQ(provider_.tokenRequestCount(), 0);
}

TEST_F(SignInTest, AccountCacheOutlivesTheApplicationObjectAndKeepsSeveralAccounts) {
  auto insider = signIn(makeClient(), kInsider);
  auto partner = signIn(makeClient(), kPartner);
  auto insiderAgain = signIn(makeClient(), kInsider);
  ASSERT_TRUE(insider && partner && insiderAgain);

  PublicClientApplication restarted = makeClient();
  auto accounts = restarted.allAccounts();
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->size(), 2u) << "signing in again replaces the entry";
  EXPECT_EQ((*accounts)[0].username, kInsider);
  EXPECT_EQ((*accounts)[1].username, kPartner);
  auto renewed = startSilent(restarted, (*accounts)[1]).get();
  ASSERT_TRUE(renewed) << renewed.error().description();
  EXPECT_EQ(renewed->account.username, kPartner);

  // Another client of the same provider has signed nobody in.
  auto otherClient = makeClient("9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a").allAccounts();
  ASSERT_TRUE(otherClient);
  EXPECT_TRUE(otherClient->empty());
}

TEST_F(SignInTest, RefreshTokensAreKeptWhereOnlyTheOwnerCanReadThem) {
  ScopedUmask openMask(0);
  ASSERT_TRUE(signIn(makeClient(), kInsider));
  const std::filesystem::path file = AccountCache::defaultFile();
  EXPECT_EQ(permissionBits(file), 0600);
  EXPECT_EQ(permissionBits(file.parent_path()), 0700);
  EXPECT_EQ(permissionBits(file.parent_path().parent_path()), 0700);
}

TEST_F(SignInTest, ARemovedAccountIsNeverRenewedAgain) {
  PublicClientApplication client = makeClient();
  auto insider = signIn(client, kInsider);
  auto partner = signIn(client, kPartner);
  ASSERT_TRUE(insider && partner);

  EXPECT_FALSE(client.removeAccount(insider->account));
  auto accounts = makeClient().allAccounts();
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->size(), 1u);
  EXPECT_EQ(accounts->front().username, kPartner);
  const int requests = provider_.tokenRequestCount();
  auto renewed = startSilent(client, insider->account).get();
  ASSERT_FALSE(renewed);
  EXPECT_TRUE(platform::auth::isInteractionRequired(renewed.error()));
  EXPECT_EQ(provider_.tokenRequestCount(), requests) << "the provider is not even asked";
  EXPECT_FALSE(client.removeAccount(insider->account)) << "forgetting twice is no error";
}

TEST_F(SignInTest, AnIDTokenOfAnotherIssuerOrClientIsRefusedAndNotCached) {
  PublicClientApplication client = makeClient();
  struct Case {
    const char* name;
    nlohmann::json claims;
  };
  for (const Case& c :
       {Case{"issuer", {{"iss", provider_.baseURL() + "/other-tenant/v2.0"}}},
        Case{"audience", {{"aud", {"someone-else"}}}}, Case{"no expiry", {{"exp", nullptr}}},
        Case{"expiry", {{"exp", container_.clock().now() - 301}}}, Case{"nonce", {{"nonce", nullptr}}}}) {
    provider_.overrideNextIDTokenClaims(c.claims);
    auto refused = signIn(client, kInsider);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(platform::auth::errorCode(refused.error()), ErrorCode::idTokenRejected) << c.name;
    EXPECT_TRUE(client.allAccounts()->empty()) << c.name;
  }
  provider_.leaveNextIDTokenUnsigned();
  auto unsigned_ = signIn(client, kInsider);
  ASSERT_FALSE(unsigned_);
  EXPECT_EQ(platform::auth::errorCode(unsigned_.error()), ErrorCode::idTokenRejected);
  EXPECT_TRUE(client.allAccounts()->empty());
  provider_.overrideNextIDTokenClaims({{"aud", {kClientId, "another-audience"}}});
  auto accepted = signIn(client, kInsider);
  ASSERT_TRUE(accepted) << accepted.error().description();

  // A renewal's token is checked too.
  provider_.overrideNextIDTokenClaims({{"aud", "someone-else"}});
  auto renewed = startSilent(client, accepted->account).get();
  ASSERT_FALSE(renewed);
  EXPECT_EQ(platform::auth::errorCode(renewed.error()), ErrorCode::idTokenRejected);
  // The refused answer's rotated refresh token was not kept: the person is needed again.
  auto after = startSilent(client, accepted->account).get();
  ASSERT_FALSE(after);
  EXPECT_TRUE(platform::auth::isInteractionRequired(after.error()));
}

TEST_F(SignInTest, AProviderThatDoesNotAnswerIsGivenUpOnWithinTheTimeout) {
  EXPECT_LE(
      platform::auth::ClientConfiguration{.authority = makeClient().configuration().authority}.requestTimeout,
      std::chrono::seconds(10));
  auto first = signIn(makeClient(), kInsider);
  ASSERT_TRUE(first);
  provider_.stop();
  SilentServer silent(provider_.port());
  auto configuration = makeClient().configuration();
  configuration.requestTimeout = std::chrono::milliseconds(50);
  auto client = PublicClientApplication::make(configuration);
  ASSERT_TRUE(client);
  auto renewed = startSilent(client.value(), first->account).get();
  ASSERT_FALSE(renewed);
  EXPECT_EQ(platform::auth::errorCode(renewed.error()), ErrorCode::network) << renewed.error().description();
}

// What a gateway in front of the provider answers in its place (an HTML page, a server error) is no word of
// the provider's on the renewal: the provider counts as out of reach, and the refresh token stays good.
TEST_F(SignInTest, AnAnswerThatIsNotTheProvidersIsOutOfReachAndKeepsTheRefreshToken) {
  ftq::testing::Gateway gateway;
  ftq::testing::IdentityProvider behindGateway({}, std::nullopt, gateway.origin());
  gateway.forwardTo(behindGateway.port());
  auto authority =
      platform::auth::Authority::fromTokenEndpoint(gateway.origin() + "/" + kTenant + "/oauth2/v2.0/token");
  ASSERT_TRUE(authority);
  auto client = PublicClientApplication::make({kClientId, std::nullopt, authority.value()});
  ASSERT_TRUE(client);
  auto first = signIn(client.value(), kInsider);
  ASSERT_TRUE(first) << first.error().description();

  // 200: the page of a captive portal.
  for (int status : {502, 503, 504, 500, 404, 200}) {
    gateway.answerItself(status);
    auto renewed = startSilent(client.value(), first->account).get();
    EXPECT_EQ(codeOf(renewed), ErrorCode::network) << status;
  }
  gateway.forwardTo(behindGateway.port());
  auto renewed = startSilent(client.value(), first->account).get();
  ASSERT_TRUE(renewed) << renewed.error().description();
  EXPECT_EQ(renewed->account, first->account);
}

TEST_F(SignInTest, DamagedAccountCacheIsReportedNotIgnored) {
  std::filesystem::path file = AccountCache::defaultFile();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{\"accounts\": [{\"identifier\": 5}]}";
  auto accounts = makeClient().allAccounts();
  ASSERT_FALSE(accounts);
  EXPECT_EQ(platform::auth::errorCode(accounts.error()), ErrorCode::cacheUnavailable);
}

TEST_F(SignInTest, TheRedirectDefaultsToTheApplicationsURLScheme) {
  platform::auth::SignInHost::shared().setRedirectAddress(std::nullopt);
  using platform::PropertyList;
  platform::Bundle::main().setInfoValueForTesting(
      "CFBundleURLTypes",
      PropertyList(PropertyList::Array{PropertyList(PropertyList::Dictionary{
          {"CFBundleURLSchemes", PropertyList(PropertyList::Array{PropertyList("example.ftq.signin")})}})}));
  Outcome outcome = startInteractive(makeClient());
  EXPECT_EQ(PersonAtProvider::queryOf(lastPresentedURL())["redirect_uri"], "example.ftq.signin://auth");
  PublicClientApplication::cancelInteractiveRequest();
  outcome.get();
}

// What the application relies on the provider for, asked of it as a client would, without the library: a
// code is good once, only with its verifier and redirect, only at its tenant; a sign-in without PKCE or
// to an address that is not the application's goes nowhere.
TEST_F(SignInTest, TheProviderRedeemsACodeOnceOnlyWithItsVerifierRedirectAndTenant) {
  const std::string verifier = platform::auth::randomURLSafeToken();
  auto authorizeURL = [&](const httplib::Params& change) {
    return test_sign_in::authorizeURL(provider_.baseURL(), platform::auth::pkceChallenge(verifier), change);
  };
  auto codeFor = [&](const std::string& username) {
    auto visit = PersonAtProvider::chooseUser(authorizeURL({}), username);
    EXPECT_TRUE(visit.redirect) << visit.page;
    auto answer = PersonAtProvider::queryOf(visit.redirect.value_or(""));
    EXPECT_EQ(answer["state"], "s1");
    return answer["code"];
  };
  struct Redemption {
    std::string code;
    std::string verifier;
    std::string redirect = kRedirect;
    std::string tenant = kTenant;
  };
  auto redeem = [&](const Redemption& r) {
    httplib::Client client(provider_.baseURL());
    httplib::Params fields{{"grant_type", "authorization_code"},
                           {"client_id", kClientId},
                           {"code", r.code},
                           {"redirect_uri", r.redirect}};
    if (!r.verifier.empty()) fields.emplace("code_verifier", r.verifier);
    auto result = client.Post("/" + r.tenant + "/oauth2/v2.0/token", fields);
    return result ? std::pair(result->status,
                              nlohmann::json::parse(result->body, nullptr, false).value("error", ""))
                  : std::pair(0, std::string());
  };

  struct Case {
    const char* name;
    std::function<Redemption(const std::string& code)> change;
    int status;
  };
  for (const Case& c : {
           Case{"wrong verifier",
                [](auto code) {
                  return Redemption{code, platform::auth::randomURLSafeToken()};
                },
                400},
           Case{"no verifier",
                [](auto code) {
                  return Redemption{code, ""};
                },
                400},
           Case{"other redirect",
                [&](auto code) {
                  return Redemption{code, verifier, "http://127.0.0.1:9/elsewhere"};
                },
                400},
           Case{"forged code",
                [&](auto) {
                  return Redemption{platform::auth::randomURLSafeToken(), verifier};
                },
                400},
           Case{"other tenant",
                [&](auto code) {
                  return Redemption{code, verifier, kRedirect, "other-tenant"};
                },
                404},
       }) {
    auto [status, error] = redeem(c.change(codeFor(kInsider)));
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status == 400) {
      EXPECT_EQ(error, "invalid_grant") << c.name;
    }
  }
  const std::string code = codeFor(kInsider);
  EXPECT_EQ(redeem({code, verifier}).first, 200);
  EXPECT_EQ(redeem({code, verifier}), std::pair(400, std::string("invalid_grant"))) << "a code is good once";

  for (const auto& [name, change] : std::vector<std::pair<const char*, httplib::Params>>{
           {"no PKCE", {{"code_challenge", ""}, {"code_challenge_method", ""}}},
           {"plain PKCE", {{"code_challenge_method", "plain"}}}}) {
    auto visit = PersonAtProvider::open(authorizeURL(change));
    ASSERT_TRUE(visit.redirect) << name;
    EXPECT_EQ(PersonAtProvider::queryOf(*visit.redirect)["error"], "invalid_request") << name;
    EXPECT_FALSE(PersonAtProvider::queryOf(*visit.redirect).contains("code")) << name;
  }
  for (const auto& [name, change] : std::vector<std::pair<const char*, httplib::Params>>{
           {"unregistered client", {{"client_id", "someone-else"}}},
           {"redirect elsewhere", {{"redirect_uri", "https://collector.example/back"}}},
           {"redirect to a look-alike name",
            {{"redirect_uri", "http://127.0.0.1.nip.io/signin-redirect"}}}}) {
    auto visit = PersonAtProvider::chooseUser(authorizeURL(change), kInsider);
    EXPECT_FALSE(visit.redirect) << name << ": nothing goes to an address the client may not own";
  }
}

TEST(PublicClientApplicationTest, RefusesAConfigurationWithoutClientOrWithABadRedirect) {
  auto authority =
      platform::auth::Authority::fromTokenEndpoint("https://login.example-idp.test/t/oauth2/v2.0/token");
  ASSERT_TRUE(authority);
  auto noClient = PublicClientApplication::make({"", std::nullopt, authority.value()});
  ASSERT_FALSE(noClient);
  EXPECT_EQ(platform::auth::errorCode(noClient.error()), ErrorCode::invalidArgument);
  auto badRedirect = PublicClientApplication::make({"client", "no scheme here", authority.value()});
  EXPECT_FALSE(badRedirect);
}
