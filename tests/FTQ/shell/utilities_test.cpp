/*
 * Checks the shell utilities. digitsOnlyInt gathers the ASCII digits of a text into an optional
 * 64-bit integer. UtilitySupport reads the version text from the main bundle, measures text height
 * for a font and width, and finds the character range a text view shows at its scroll offset. The
 * version test creates a FreshContainer before it writes to the main bundle's info values.
 */
#include "FTQ/shell/Utilities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/bundle.h"
#include "platform/ui/text_view.h"
#include "support/fresh_container.h"

namespace ftq {
namespace {

// Any non-ASCII digit anywhere in the text makes the result nullopt, even next to ASCII digits.
// Other non-digits, including a sign or a no-break space, are skipped. A digit string beyond the
// int64 maximum gives nullopt rather than wrapping.
TEST(DigitsOnlyInt, KeepsTheDigitsInTheirOrder) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"12 ab 3", 123},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-5", 5},  // the sign is dropped with the other non-digits
      {"007", 7},
      {"9223372036854775807", 9223372036854775807},  // the largest Int
      {"12345678901234567890", std::nullopt},        // twenty digits do not fit
      {"\xD9\xA3", std::nullopt},                    // ARABIC-INDIC DIGIT THREE: a digit, but not ASCII
      {"4\xD9\xA3", std::nullopt},
      {"1\xC2\xA0"
       "000",
       1000},  // a no-break space between the digits
  };
  for (const auto& c : cases) EXPECT_EQ(digitsOnlyInt(c.text), c.expected) << c.text;
}

// Only a string under CFBundleShortVersionString yields text, with "v" in front. A number or a
// missing key both give the empty string.
TEST(UtilitySupport, VersionTextFollowsTheBundle) {
  FreshContainer container;
  UtilitySupport support;
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString",
                                                  platform::PropertyList("3.1"));
  EXPECT_EQ(support.appVersionString(), "v3.1");
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString", platform::PropertyList(31));
  EXPECT_EQ(support.appVersionString(), "");
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString", std::nullopt);
  EXPECT_EQ(support.appVersionString(), "");
}

// Heights come out as whole points. A single line at size 17 measures at least 17 and less than
// 34, and doubling the font size raises the height of the same word.
TEST(UtilitySupport, HeightForTextGrowsByWholeLines) {
  const UtilitySupport support;
  const auto font = platform::ui::Font::system(17);
  EXPECT_EQ(support.heightForText("", font, 200), 0);

  const double oneLine = support.heightForText("Conditions", font, 200);
  EXPECT_GE(oneLine, 17);
  EXPECT_LT(oneLine, 2 * 17);
  // The value equals its own ceiling, so the height is an integer.
  EXPECT_EQ(oneLine, std::ceil(oneLine));

  const std::string paragraph =
      "These conditions of use apply to every assessment recorded with this application in the field.";
  const double wrapped = support.heightForText(paragraph, font, 200);
  // The 3-point slack allows three wrapped lines to measure up to one point per line less than
  // three separate one-line heights.
  EXPECT_GE(wrapped, 3 * oneLine - 3);  // at least three lines at this width
  // At a width of 100000 the paragraph needs no wrapping, so it must measure exactly one line.
  EXPECT_EQ(support.heightForText(paragraph, font, 100000), oneLine);
  EXPECT_GT(support.heightForText("Conditions", platform::ui::Font::system(34), 400), oneLine);
}

// Forty lines of "line N\n" make a text far taller than the 60-point view. The range at the top
// therefore starts at 0 and ends before the text does.
TEST(UtilitySupport, VisibleRangeFollowsTheScrollPosition) {
  const UtilitySupport support;
  platform::ui::TextView view(platform::ui::Rect{0, 0, 200, 60});
  std::string text;
  for (int line = 0; line < 40; ++line) text += "line " + std::to_string(line) + "\n";
  view.setText(text);

  const auto top = support.visibleRange(view);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->first, 0u);
  EXPECT_GT(top->second, 0u);
  EXPECT_LT(top->second, text.size());

  view.setContentOffset({0, 300});
  const auto scrolled = support.visibleRange(view);
  ASSERT_TRUE(scrolled);
  // After a 300-point scroll the start lies past the middle of the first range, so the two ranges
  // overlap by less than half.
  EXPECT_GT(scrolled->first, top->first + top->second / 2);
  // Scrolled, the view still shows as many lines as at the top (each "line N\n" is 8 characters).
  EXPECT_NEAR(static_cast<double>(scrolled->second), static_cast<double>(top->second), 8.0);
}

// visibleRange gives nullopt when the view has no character to name at its corners. This happens
// with an empty text, and with a text too short to reach the bottom of the view.
TEST(UtilitySupport, VisibleRangeIsNoneWhereTheViewHasNoCharacterToName) {
  const UtilitySupport support;
  platform::ui::TextView view(platform::ui::Rect{0, 0, 200, 60});
  EXPECT_FALSE(support.visibleRange(view)) << "the empty text has no position at all";
  view.setText("one short line");
  EXPECT_FALSE(support.visibleRange(view)) << "the text ends above the view's far corner";
}

}  // namespace
}  // namespace ftq
