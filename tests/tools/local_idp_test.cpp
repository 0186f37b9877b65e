/*
 * Tests a local OAuth 2.0 / OpenID Connect identity provider by talking to it over HTTP as a
 * client with PKCE would. The fixture builds authorize URLs, lets PersonAtProvider play the person
 * who picks a user, takes the code and state from the redirect, and redeems the code at the
 * tenant's token endpoint; idClaims decodes the returned ID token. Each test gets its own provider
 * from the fixture. The tests cover one-time codes tied to verifier, redirect and tenant,
 * refresh-token rotation, injected errors, bounded state, the admin endpoints, and the rules that
 * keep requests and redirects on this machine.
 */
#include <gtest/gtest.h>

#include "person_at_provider.h"
#include "platform/auth/encoding.h"
#include "platform/auth/jwt.h"
#include "tools/local_idp/local_identity_provider.h"

using local_idp::LocalIdentityProvider;

namespace {

constexpr const char* kClient = local_idp::kDefaultClientId;
constexpr const char* kRedirect = "http://127.0.0.1:9/back";
// One verifier for the whole run: authorizeURL sends its S256 challenge and redeem sends it by
// default, so a code matches unless a case passes another verifier.
const std::string kVerifier = platform::auth::randomURLSafeToken();

// Talks to the provider as a client would, without the sign-in library, so the provider's own rules show.
class LocalProviderTest : public ::testing::Test {
 protected:
  // Every authorize request starts from the same fields, with state "s1" and an S256 challenge.
  std::string authorizeURL(httplib::Params extra = {}) const {
    httplib::Params fields{{"client_id", kClient},
                           {"response_type", "code"},
                           {"redirect_uri", kRedirect},
                           {"scope", "openid offline_access"},
                           {"state", "s1"},
                           {"code_challenge", platform::auth::pkceChallenge(kVerifier)},
                           {"code_challenge_method", "S256"}};
    // A field in extra replaces the default one; an empty value removes it. So {{"code_challenge",
    // ""}} gives a URL with no challenge at all.
    for (auto& [name, value] : extra) {
      fields.erase(name);
      if (!value.empty()) fields.emplace(name, value);
    }
    // The tenant is part of the path, and it comes back as the tid claim of the ID token.
    return provider_.baseURL() + "/tenant/oauth2/v2.0/authorize?" +
           httplib::detail::params_to_query_str(fields);
  }

  // Signs in as the given user and returns the code from the redirect. The EXPECTs record a
  // failure but keep going, so a missing redirect yields an empty code, which the later checks
  // catch.
  std::string codeFor(const std::string& username) {
    auto visit = PersonAtProvider::chooseUser(authorizeURL(), username);
    EXPECT_TRUE(visit.redirect) << visit.page;
    auto answer = PersonAtProvider::queryOf(visit.redirect.value_or(""));
    EXPECT_EQ(answer["state"], "s1");
    return answer["code"];
  }

  // Posts form fields to the token endpoint of the given tenant; other-tenant requests go through
  // here too.
  httplib::Result token(httplib::Params fields, const std::string& tenant = "tenant") {
    httplib::Client client(provider_.baseURL());
    return client.Post("/" + tenant + "/oauth2/v2.0/token", fields);
  }

  httplib::Result redeem(const std::string& code, const std::string& verifier = kVerifier,
                         const std::string& redirect = kRedirect, const std::string& tenant = "tenant") {
    return token({{"grant_type", "authorization_code"},
                  {"client_id", kClient},
                  {"code", code},
                  {"redirect_uri", redirect},
                  {"code_verifier", verifier}},
                 tenant);
  }

  static nlohmann::json body(const httplib::Result& result) {
    // Parsing without exceptions: an unparsable body gives a discarded JSON value and a failed
    // request gives null, so callers can index either without a throw.
    return result ? nlohmann::json::parse(result->body, nullptr, false) : nlohmann::json();
  }

  static nlohmann::json idClaims(const httplib::Result& result) {
    // No id_token means the decode fails and the claims are null JSON.
    auto token = platform::auth::JWT::decode(body(result).value("id_token", ""));
    return token ? token->body() : nlohmann::json();
  }

  LocalIdentityProvider provider_;
};

TEST_F(LocalProviderTest, DefaultUsersCoverTheThreeKindsOfPerson) {
  struct Case {
    const char* username;
    nlohmann::json roles;
  };
  // Only the partner account has a roles claim; the other two have none, and value() then gives
  // null, which matches nullptr.
  for (const Case& c : {Case{"field.tester@corporate.example", nullptr},
                        Case{"trial.partner@partner-lab.example", {"ftqappprod"}},
                        Case{"visitor@outside.example", nullptr}}) {
    auto answer = redeem(codeFor(c.username));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    nlohmann::json claims = idClaims(answer);
    EXPECT_EQ(claims["preferred_username"], c.username);
    EXPECT_EQ(claims["aud"], kClient);
    EXPECT_EQ(claims["tid"], "tenant");
    EXPECT_EQ(claims.value("roles", nlohmann::json()), c.roles) << c.username;
    EXPECT_FALSE(body(answer).value("refresh_token", "").empty());
  }
}

TEST_F(LocalProviderTest, CodeIsRedeemedOnceAndOnlyWithItsVerifierRedirectAndTenant) {
  struct Case {
    const char* name;
    std::string verifier;
    std::string redirect;
    std::string tenant = "tenant";
  };
  // Each case changes one thing from a good redemption: a fresh random verifier, no verifier,
  // another redirect address, or another tenant in the path.
  for (const Case& c : {Case{"wrong verifier", platform::auth::randomURLSafeToken(), kRedirect},
                        Case{"no verifier", "", kRedirect},
                        Case{"other redirect", kVerifier, "http://127.0.0.1:9/elsewhere"},
                        Case{"other tenant", kVerifier, kRedirect, "other-tenant"}}) {
    // A fresh code per case, because each refused attempt spends the code it used.
    std::string code = codeFor("visitor@outside.example");
    auto refused = redeem(code, c.verifier, c.redirect, c.tenant);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << c.name;
    EXPECT_EQ(body(refused)["error"], "invalid_grant") << c.name;
    // After a refusal, the same code with all the right values is refused as well.
    EXPECT_EQ(redeem(code)->status, 400) << c.name << ": a refused code is spent";
  }
  std::string code = codeFor("visitor@outside.example");
  EXPECT_EQ(redeem(code)->status, 200);
  // Redeeming the code a second time gives invalid_grant, even though the first try succeeded.
  EXPECT_EQ(body(redeem(code))["error"], "invalid_grant") << "a code is good once";
}

TEST_F(LocalProviderTest, AuthorizeWithoutPKCEIsSentBackAsAnInvalidRequest) {
  // Without a challenge the provider still knows where to send the error, so it redirects with
  // invalid_request and the original state.
  auto visit = PersonAtProvider::open(authorizeURL({{"code_challenge", ""}}));
  ASSERT_TRUE(visit.redirect);
  auto answer = PersonAtProvider::queryOf(*visit.redirect);
  EXPECT_EQ(answer["error"], "invalid_request") << *visit.redirect;
  EXPECT_EQ(answer["state"], "s1");

  // The plain method is refused the same way; only S256 is taken.
  visit = PersonAtProvider::open(authorizeURL({{"code_challenge_method", "plain"}}));
  ASSERT_TRUE(visit.redirect);
  EXPECT_EQ(PersonAtProvider::queryOf(*visit.redirect)["error"], "invalid_request");

  // With no redirect address there is nowhere to send the error, so the provider answers 400 on
  // its own page.
  visit = PersonAtProvider::open(authorizeURL({{"redirect_uri", ""}}));
  EXPECT_EQ(visit.status, 400) << "no address to send the error to";
  EXPECT_FALSE(visit.redirect);
}

TEST_F(LocalProviderTest, UnknownUserSeesTheFormAgain) {
  // The hint names a known domain, but the form posts another user, one the provider does not
  // know.
  auto visit = PersonAtProvider::submit(authorizeURL({{"login_hint", "someone@corporate.example"}}),
                                        {{"username", "ghost@nowhere.example"}});
  EXPECT_FALSE(visit.redirect);
  EXPECT_NE(visit.page.find("There is no user"), std::string::npos);
  // The form shows again with what the person typed, not the hint.
  EXPECT_NE(visit.page.find("value=\"ghost@nowhere.example\""), std::string::npos);
}

TEST_F(LocalProviderTest, FormShowsTheLoginHintEscaped) {
  auto visit = PersonAtProvider::open(authorizeURL({{"login_hint", "a\"<b>@corporate.example"}}));
  // The quote and the angle brackets of the hint appear as HTML entities inside the value
  // attribute.
  EXPECT_NE(visit.page.find("value=\"a&quot;&lt;b&gt;@corporate.example\""), std::string::npos) << visit.page;
}

TEST_F(LocalProviderTest, RefreshRotatesTheTokenAndInjectedErrorsComeOnce) {
  auto first = redeem(codeFor("field.tester@corporate.example"));
  std::string refreshToken = body(first)["refresh_token"];
  auto refresh = [this](const std::string& token) {
    return this->token({{"grant_type", "refresh_token"}, {"client_id", kClient}, {"refresh_token", token}});
  };

  // The injected error applies to a single token request; the later refreshes get other answers.
  provider_.failNextTokenRequest("temporarily_unavailable", "try later");
  EXPECT_EQ(body(refresh(refreshToken))["error"], "temporarily_unavailable");

  provider_.setRefreshNeedsInteraction(true);
  // A refresh that needs interaction is refused while the setting is on.
  EXPECT_EQ(body(refresh(refreshToken))["error"], "interaction_required");
  provider_.setRefreshNeedsInteraction(false);

  // The refresh token was issued at "tenant", so other-tenant refuses it.
  EXPECT_EQ(body(token({{"grant_type", "refresh_token"}, {"client_id", kClient}, {"refresh_token", refreshToken}},
                       "other-tenant"))["error"],
            "invalid_grant")
      << "refreshed only at the tenant it was issued for";
  // The three refused refreshes did not spend the refresh token; it still works here.
  auto renewed = refresh(refreshToken);
  ASSERT_EQ(renewed->status, 200) << renewed->body;
  EXPECT_EQ(idClaims(renewed)["preferred_username"], "field.tester@corporate.example");
  // A successful refresh rotates: the old token is refused and the new one from renewed works.
  EXPECT_EQ(body(refresh(refreshToken))["error"], "invalid_grant") << "the old refresh token is spent";
  EXPECT_EQ(refresh(body(renewed)["refresh_token"])->status, 200);
}

// Whatever clients send, the provider keeps a bounded amount for them: the log of token requests keeps the
// latest, and codes and refresh tokens nobody redeems give way to newer ones, oldest first.
TEST_F(LocalProviderTest, WhatClientsLeaveBehindStaysBounded) {
  // 300 requests with 1000 bytes of padding each; the log keeps 64 or fewer.
  for (int request = 0; request < 300; ++request)
    token({{"grant_type", "password"}, {"client_id", kClient}, {"padding", std::string(1000, 'x')}});
  EXPECT_LE(provider_.tokenRequests().size(), 64u);

  // The first code is never redeemed and the first refresh token never used; both are the oldest
  // of what follows.
  const std::string firstCode = codeFor("visitor@outside.example");
  const std::string firstRefreshToken = body(redeem(codeFor("visitor@outside.example")))["refresh_token"];
  std::string lastCode;
  // Each round leaves one code unredeemed and redeems another, adding a new refresh token, so 300
  // of each pile up after the first ones.
  for (int signIn = 0; signIn < 300; ++signIn) {
    lastCode = codeFor("visitor@outside.example");
    ASSERT_EQ(redeem(codeFor("visitor@outside.example"))->status, 200);
  }
  EXPECT_EQ(body(redeem(firstCode))["error"], "invalid_grant");
  EXPECT_EQ(body(token({{"grant_type", "refresh_token"}, {"client_id", kClient}, {"refresh_token", firstRefreshToken}}))["error"],
            "invalid_grant");
  // The newest unredeemed code is still good, so the oldest ones gave way while recent ones
  // stayed.
  EXPECT_EQ(redeem(lastCode)->status, 200);
}

TEST_F(LocalProviderTest, AdminEndpointsConfigureUsersAndErrors) {
  httplib::Client admin(provider_.baseURL());
  // A list of one user with roles and an extra claim; posting it replaces all the users.
  nlohmann::json users = {{{"preferred_username", "lab@corporate.example"},
                           {"name", "Lab"},
                           {"roles", {"ftqappprod", "reader"}},
                           {"claims", {{"department", "field trials"}}}}};
  auto set = admin.Post("/admin/users", users.dump(), "application/json");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->status, 200) << set->body;
  // A JSON body that is not a list is refused with 400.
  EXPECT_EQ(admin.Post("/admin/users", "{\"not\": \"a list\"}", "application/json")->status, 400);
  // Nested far beyond any list of users: refused before it is built, so nothing copies it out of stack.
  const std::string deep = std::string(400'000, '[') + std::string(400'000, ']');
  for (const char* path : {"/admin/users", "/admin/fail-next-token", "/admin/refresh-needs-interaction"}) {
    auto refused = admin.Post(path, R"([{"preferred_username": "x@y", "claims": {"deep": )" + deep + "}}]",
                              "application/json");
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 400) << path;
  }
  // What a form on some web page could send: refused before it is read.
  EXPECT_EQ(admin.Post("/admin/users", users.dump(), "text/plain")->status, 415);
  EXPECT_EQ(admin.Post("/admin/fail-next-token", httplib::Params{{"error", "invalid_client"}})->status, 415);

  // The posted roles and extra claim appear in the ID token.
  auto claims = idClaims(redeem(codeFor("lab@corporate.example")));
  EXPECT_EQ(claims["roles"], nlohmann::json({"ftqappprod", "reader"}));
  EXPECT_EQ(claims["department"], "field trials");
  EXPECT_FALSE(PersonAtProvider::chooseUser(authorizeURL(), "visitor@outside.example").redirect)
      << "the default users were replaced";

  // Errors can also be injected through the admin endpoint; the next token request, the redemption
  // below, gets invalid_client.
  ASSERT_EQ(
      admin.Post("/admin/fail-next-token", R"({"error": "invalid_client"})", "application/json")->status,
      200);
  EXPECT_EQ(body(redeem(codeFor("lab@corporate.example")))["error"], "invalid_client");
  // Switched on through the admin endpoint, refreshes need interaction, while redeeming a code
  // still works.
  ASSERT_EQ(
      admin.Post("/admin/refresh-needs-interaction", R"({"required": true})", "application/json")->status,
      200);
  auto tokens = redeem(codeFor("lab@corporate.example"));
  EXPECT_EQ(body(token({{"grant_type", "refresh_token"},
                        {"client_id", kClient},
                        {"refresh_token", body(tokens)["refresh_token"]}}))["error"],
            "interaction_required");
}

TEST_F(LocalProviderTest, AnswersOnlyRequestsAddressedToThisMachine) {
  struct Case {
    std::string host;
    int status;
  };
  const std::string port = std::to_string(provider_.port());
  for (const Case& c :
       {Case{"127.0.0.1:" + port, 200}, Case{"localhost:" + port, 200}, Case{"[::1]:" + port, 200},
        Case{"idp.attacker.example:" + port, 403}, Case{"127.0.0.1.attacker.example", 403}, Case{"", 403}}) {
    httplib::Client client(provider_.baseURL());
    auto answer = client.Get("/admin/users", {{"Host", c.host}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << c.host;
  }
  // The provider refuses to listen on every interface and throws from its constructor.
  EXPECT_THROW(LocalIdentityProvider({.bindAddress = "0.0.0.0"}), std::runtime_error);
}

TEST_F(LocalProviderTest, SignsInOnlyTheRegisteredClientBackToThisMachine) {
  struct Case {
    const char* name;
    httplib::Params change;
  };
  for (const Case& c :
       {Case{"unregistered client", {{"client_id", "someone-else"}}},
        Case{"redirect elsewhere", {{"redirect_uri", "https://collector.example/back"}}},
        Case{"redirect to a look-alike name", {{"redirect_uri", "http://127.0.0.1.nip.io/back"}}},
        Case{"redirect to an application scheme", {{"redirect_uri", "ftq://auth"}}}}) {
    auto visit = PersonAtProvider::open(authorizeURL(c.change));
    EXPECT_EQ(visit.status, 400) << c.name;
    // Neither opening the page nor choosing a user leads to a redirect.
    EXPECT_FALSE(visit.redirect) << c.name << ": nothing goes to an address the client may not own";
    EXPECT_FALSE(PersonAtProvider::chooseUser(authorizeURL(c.change), "visitor@outside.example").redirect)
        << c.name;
  }
  // localhost on any port is a good redirect address, just like 127.0.0.1.
  EXPECT_EQ(PersonAtProvider::open(authorizeURL({{"redirect_uri", "http://localhost:9/back"}})).status, 200);

  auto refused =
      token({{"grant_type", "refresh_token"}, {"client_id", "someone-else"}, {"refresh_token", "x"}});
  ASSERT_TRUE(refused);
  // An unknown client at the token endpoint gets 401 with invalid_client, not the 400 used for bad
  // grants.
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(body(refused)["error"], "invalid_client");

  // Registering the client id at run time is enough for the provider to start accepting it.
  provider_.registerClient("someone-else");
  EXPECT_EQ(PersonAtProvider::open(authorizeURL({{"client_id", "someone-else"}})).status, 200);
}

}  // namespace
