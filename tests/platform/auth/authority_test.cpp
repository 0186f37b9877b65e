#include "platform/auth/authority.h"

#include <gtest/gtest.h>

#include "platform/auth/auth_error.h"

using platform::auth::Authority;

namespace {

struct GoodEndpoint {
  const char* url;
  const char* authority;
  const char* tenant;
};

class AuthorityGoodTest : public ::testing::TestWithParam<GoodEndpoint> {};

TEST_P(AuthorityGoodTest, TakesTheTenantBeforeTheTokenPath) {
  auto authority = Authority::fromTokenEndpoint(GetParam().url);
  ASSERT_TRUE(authority) << authority.error().description();
  EXPECT_EQ(authority->url(), GetParam().authority);
  EXPECT_EQ(authority->tenant(), GetParam().tenant);
  EXPECT_EQ(authority->tokenEndpoint(), std::string(GetParam().authority) + "/oauth2/v2.0/token");
  EXPECT_EQ(authority->authorizationEndpoint(), std::string(GetParam().authority) + "/oauth2/v2.0/authorize");
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, AuthorityGoodTest,
    ::testing::Values(
        GoodEndpoint{"https://login.example-idp.test/5b0e4c8a-1f2d-4e6b-9a37-c1d2e3f4a5b6/oauth2/v2.0/token",
                     "https://login.example-idp.test/5b0e4c8a-1f2d-4e6b-9a37-c1d2e3f4a5b6",
                     "5b0e4c8a-1f2d-4e6b-9a37-c1d2e3f4a5b6"},
        GoodEndpoint{"HTTPS://Login.Example-IdP.test:8443/corporate.example/oauth2/v2.0/token",
                     "https://login.example-idp.test:8443/corporate.example", "corporate.example"},
        GoodEndpoint{"http://127.0.0.1:40123/tenant/oauth2/v2.0/token", "http://127.0.0.1:40123/tenant",
                     "tenant"},
        GoodEndpoint{"http://localhost/tenant/oauth2/v2.0/token", "http://localhost/tenant", "tenant"},
        GoodEndpoint{"http://127.8.9.10:81/tenant/oauth2/v2.0/token", "http://127.8.9.10:81/tenant",
                     "tenant"},
        GoodEndpoint{"http://[::1]:8081/tenant/oauth2/v2.0/token", "http://[::1]:8081/tenant", "tenant"}));

class AuthorityBadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AuthorityBadTest, RefusesWithAnInvalidArgumentError) {
  auto authority = Authority::fromTokenEndpoint(GetParam());
  ASSERT_FALSE(authority) << authority->url();
  EXPECT_EQ(platform::auth::errorCode(authority.error()), platform::auth::ErrorCode::invalidArgument);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, AuthorityBadTest,
    ::testing::Values(
        "",                                                             // nothing
        "login.example-idp.test/tenant/oauth2/v2.0/token",              // not absolute
        "http://login.example-idp.test/tenant/oauth2/v2.0/token",       // clear text off this machine
        "http://127.example.org/tenant/oauth2/v2.0/token",              // a name, not an address
        "http://127.0.0.1.nip.io/tenant/oauth2/v2.0/token",             // a name that reads like one
        "http://localhost.example.org/tenant/oauth2/v2.0/token",        // not the exact name
        "http://[::2]/tenant/oauth2/v2.0/token",                        // another IPv6 address
        "ftp://login.example-idp.test/tenant/oauth2/v2.0/token",        // not the web
        "https://login.example-idp.test/oauth2/v2.0/token",             // no tenant
        "https://login.example-idp.test//oauth2/v2.0/token",            // empty tenant
        "https://login.example-idp.test/a/b/oauth2/v2.0/token",         // two segments
        "https://login.example-idp.test/tenant/oauth2/v2.0/authorize",  // another endpoint
        "https://login.example-idp.test/tenant/oauth2/token",           // another version
        "https://login.example-idp.test/tenant/oauth2/v2.0/token?x=1",  // a query
        "https://login.example-idp.test/tenant/oauth2/v2.0/token#top",  // a fragment
        "https://user:pw@login.example-idp.test/tenant/oauth2/v2.0/token"));

}  // namespace
