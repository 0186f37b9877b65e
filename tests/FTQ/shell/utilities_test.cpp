#include "FTQ/shell/Utilities.h"

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "support/fresh_container.h"

namespace ftq {
namespace {

TEST(DigitsOnlyInt, KeepsTheDigitsInTheirOrder) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"12 ab 3", 123},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-5", 5},                                       // the sign is dropped with the other non-digits
      {"007", 7},
      {"9223372036854775807", 9223372036854775807},    // the largest Int
      {"12345678901234567890", std::nullopt},          // twenty digits do not fit
      {"\xD9\xA3", std::nullopt},                      // ARABIC-INDIC DIGIT THREE: a digit, but not ASCII
      {"4\xD9\xA3", std::nullopt},
      {"1\xC2\xA0" "000", 1000},                       // a no-break space between the digits
  };
  for (const auto& c : cases) EXPECT_EQ(digitsOnlyInt(c.text), c.expected) << c.text;
}

TEST(UtilitySupport, VersionTextFollowsTheBundle) {
  FreshContainer container;
  UtilitySupport support;
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString", platform::PropertyList("3.1"));
  EXPECT_EQ(support.appVersionString(), "v3.1");
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString", platform::PropertyList(31));
  EXPECT_EQ(support.appVersionString(), "");
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString", std::nullopt);
  EXPECT_EQ(support.appVersionString(), "");
}

}  // namespace
}  // namespace ftq
