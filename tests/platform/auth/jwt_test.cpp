#include "platform/auth/jwt.h"

#include <gtest/gtest.h>

#include "platform/auth/auth_error.h"
#include "platform/auth/encoding.h"

using platform::auth::base64urlDecode;
using platform::auth::base64urlEncode;
using platform::auth::JWT;

namespace {

std::string token(const nlohmann::json& claims, const std::string& signature = "c2ln") {
  return base64urlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64urlEncode(claims.dump()) + "." +
         signature;
}

TEST(EncodingTest, Base64urlRoundTripsEveryTailLengthWithoutPadding) {
  std::string bytes = "\xfb\xff\xfe?>~";
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    std::string part = bytes.substr(0, length);
    std::string text = base64urlEncode(part);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
    EXPECT_EQ(base64urlDecode(text), part);
  }
  EXPECT_EQ(base64urlEncode("\xfb\xff"), "-_8");
  EXPECT_EQ(base64urlDecode("-_8="), "\xfb\xff") << "padding is accepted";
}

TEST(EncodingTest, Base64urlRefusesWhatIsNotBase64url) {
  for (const char* text : {"ab+c", "ab/c", "a", "abcde", "ab=c", "a===", "ab=", "Zm9v\n"}) {
    EXPECT_FALSE(base64urlDecode(text)) << text;
  }
}

TEST(EncodingTest, PKCEChallengeMatchesTheStandardsExample) {
  EXPECT_EQ(platform::auth::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::string verifier = platform::auth::randomURLSafeToken();
  EXPECT_EQ(verifier.size(), 43u) << "32 random bytes";
  EXPECT_NE(verifier, platform::auth::randomURLSafeToken());
}

TEST(JWTTest, ReadsClaimsAsTextOrListOfTexts) {
  nlohmann::json claims = {{"preferred_username", "field.tester@corporate.example"},
                           {"roles", {"reader", "ftqappprod"}},
                           {"single_role", "ftqappprod"},
                           {"mixed", {"a", 1}},
                           {"count", 3},
                           {"name", "Zoë Ünal ✓"}};
  auto decoded = JWT::decode(token(claims));
  ASSERT_TRUE(decoded) << decoded.error().description();

  struct Case {
    const char* claim;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> texts;
  };
  for (const Case& c : std::vector<Case>{
           {"preferred_username", "field.tester@corporate.example",
            std::vector<std::string>{"field.tester@corporate.example"}},
           {"roles", std::nullopt, std::vector<std::string>{"reader", "ftqappprod"}},
           {"single_role", "ftqappprod", std::vector<std::string>{"ftqappprod"}},
           {"mixed", std::nullopt, std::nullopt},
           {"count", std::nullopt, std::nullopt},
           {"name", "Zoë Ünal ✓", std::vector<std::string>{"Zoë Ünal ✓"}},
       }) {
    auto claim = decoded->claim(c.claim);
    ASSERT_TRUE(claim) << c.claim;
    EXPECT_EQ(claim->text(), c.text) << c.claim;
    EXPECT_EQ(claim->texts(), c.texts) << c.claim;
  }
  EXPECT_FALSE(decoded->claim("absent"));
}

TEST(JWTTest, AcceptsAnEmptySignatureOfAnUnsignedToken) {
  auto decoded = JWT::decode(token({{"sub", "x"}}, ""));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->claim("sub")->text(), "x");
}

TEST(JWTTest, FailsOnMalformedTokens) {
  std::string header = base64urlEncode(R"({"alg":"none"})");
  std::string body = base64urlEncode(R"({"sub":"x"})");
  for (const std::string& malformed : {
           std::string(), std::string("not a token"),
           header + "." + body,                 // two parts
           header + "." + body + ".sig.extra",  // four parts
           "%%%." + body + ".sig",              // header not base64url
           header + ".%%%.sig",                 // body not base64url
           header + "." + base64urlEncode("not json") + ".sig",
           header + "." + base64urlEncode(R"(["sub"])") + ".sig",  // JSON, but not an object
           base64urlEncode("[]") + "." + body + ".sig",
           header + "." + body + ".s+g",  // signature not base64url
       }) {
    auto decoded = JWT::decode(malformed);
    ASSERT_FALSE(decoded) << malformed;
    EXPECT_EQ(platform::auth::errorCode(decoded.error()), platform::auth::ErrorCode::invalidArgument);
  }
}

}  // namespace
