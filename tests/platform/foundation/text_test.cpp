/*
 * Checks the text helpers against tables of cases, printing each input on failure. The random hex
 * tokens must have the requested length, use only lower-case digits, and differ from call to call.
 * Secret comparison must match only whole, identical strings. Double formatting must be both
 * shortest and round-tripping, and integer parsing is strict. Case mapping, case-insensitive
 * search, digit tests and UTF-8/UTF-16 conversion must follow Unicode, not bytes or the device
 * locale.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

TEST(UnguessableHex, HoldsTheBytesAskedForInLowerCaseHexNeverTwiceTheSame) {
  // There are two hex digits per byte: 32 characters for 16 bytes and 64 for 32. The inequality
  // check gives only a probabilistic sign of randomness.
  for (const std::size_t bytes : {16u, 32u}) {
    const std::string first = unguessableHex(bytes);
    EXPECT_EQ(first.size(), 2 * bytes);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(unguessableHex(bytes), first);
  }
  EXPECT_EQ(unguessableHex().size(), 32u) << "128 bits unless asked for more";
}

TEST(SameSecret, OnlyTheWholeSecretIsTheSame) {
  struct Case {
    const char* shown;
    bool same;
  };
  // A changed digit or prefix, a missing or extra character, and upper-case hex all fail the
  // match, while two empty strings count as the same.
  for (const Case& c :
       {Case{"3-0a1b2c", true}, Case{"3-0a1b2d", false}, Case{"4-0a1b2c", false}, Case{"3-0a1b2", false},
        Case{"3-0a1b2c0", false}, Case{"", false}, Case{"3-0A1B2C", false}}) {
    EXPECT_EQ(sameSecret(c.shown, "3-0a1b2c"), c.same) << c.shown;
  }
  EXPECT_TRUE(sameSecret("", ""));
}

TEST(ShortestDoubleText, IsShortestRoundTripAndAlwaysReadsAsReal) {
  struct Case {
    double value;
    const char* text;
  };
  // Integral values keep ".0" so that they read back as Real. Extreme magnitudes switch to
  // exponent form, as with 1e+21 and 5e-324, while 123456.0 does not. Negative zero keeps its
  // sign.
  const Case cases[] = {
      {1, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e21, "1e+21"},
      {123456.0, "123456.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(shortestDoubleText(value), text) << value;
    if (std::isfinite(value)) {
      EXPECT_EQ(std::strtod(shortestDoubleText(value).c_str(), nullptr), value) << text;
    }
  }
}

TEST(ParseStrictInteger, AcceptsOnlySignAndDigitsWithinRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // Accepts one optional sign followed by ASCII digits, leading zeros included. INT64_MIN is
  // accepted even though its magnitude is one past INT64_MAX, which itself is the limit for a
  // positive number.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"+8", 8},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"١٢", std::nullopt},  // Arabic-Indic digits are digits, but not ASCII ones
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseStrictInteger(text), value) << '"' << text << '"';
}

TEST(CaseMapping, FollowsUnicodeRatherThanBytes) {
  // ß upper-cases to two letters, so the result can be longer than the input.
  EXPECT_EQ(uppercased("straße"), "STRASSE");
  EXPECT_EQ(uppercased("Weizen über Ähre"), "WEIZEN ÜBER ÄHRE");
  EXPECT_EQ(uppercased("istanbul"), "ISTANBUL");  // no Turkish dotted İ: the device locale plays no part
  EXPECT_EQ(lowercased("ÄPFEL"), "äpfel");
}

TEST(ContainsCaseInsensitive, FoldsCaseBeyondAscii) {
  struct Case {
    const char* haystack;
    const char* needle;
    bool found;
  };
  // STRASSE matching straße shows that folding is full rather than per letter. In the Greek case,
  // both Σ and the final ς must fold to σ. An empty needle is always found, and nothing is found
  // in an empty haystack.
  const Case cases[] = {
      {"Winter Wheat", "wheat", true},
      {"STRASSE 5", "straße", true},
      {"Öl", "öL", true},
      {"Weizen", "", true},
      {"", "a", false},
      {"Gerste", "gersten", false},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
  };
  for (const auto& [haystack, needle, found] : cases) {
    EXPECT_EQ(containsCaseInsensitive(haystack, needle), found) << haystack << " / " << needle;
  }
}

TEST(IsDecimalDigit, KnowsDigitsOfOtherScripts) {
  EXPECT_TRUE(isDecimalDigit(U'7'));
  EXPECT_TRUE(isDecimalDigit(U'٣'));  // Arabic-Indic three
  EXPECT_TRUE(isDecimalDigit(U'७'));  // Devanagari seven
  EXPECT_FALSE(isDecimalDigit(U'a'));
  // Fractions and Roman numerals are numeric, but they are not decimal digits.
  EXPECT_FALSE(isDecimalDigit(U'½'));
  EXPECT_FALSE(isDecimalDigit(U'Ⅻ'));
}

TEST(UnicodeConversion, RoundTripsAndReplacesIllFormedInput) {
  const std::string text = "Gerste – 🌾 ü";
  std::u16string utf16 = toUTF16(text);
  EXPECT_EQ(utf16, u"Gerste – 🌾 ü");
  EXPECT_EQ(utf16.size(), 13u);  // the emoji takes a surrogate pair
  EXPECT_EQ(toUTF8(utf16), text);

  // An invalid byte in UTF-8 becomes one U+FFFD, and a lone high surrogate becomes U+FFFD when
  // converted to UTF-8.
  EXPECT_EQ(toUTF16("a\xFF"
                    "b"),
            u"a\uFFFDb");
  EXPECT_EQ(toUTF8(std::u16string(u"x") + char16_t(0xD800)), "x\uFFFD");
}

}  // namespace
}  // namespace platform
