/*
 * Checks DateFormatter against fixed instants: formatting by pattern, locale and time zone,
 * parsing the text back, defaults taken from the DeviceProfile, the locale's short date style,
 * strict parsing, and fallbacks when a time zone or locale is refused. Formatters are built
 * directly and their output compared with expected strings. The fallback tests wrap construction
 * in console::beginCapture and endCapture and count the lines logged, so each substitution must be
 * reported exactly once per formatter. The fixture holds a FreshContainer for the life of each
 * test.
 */
#include "platform/foundation/date_formatter.h"

#include <gtest/gtest.h>

#include "platform/foundation/console.h"
#include "support/fresh_container.h"

namespace platform {
namespace {

constexpr Date kMarchAfternoon{1'709'649'000};  // 2024-03-05 14:30 UTC, a Tuesday
constexpr Date kJulyNoon{1'719'835'200};        // 2024-07-01 12:00 UTC, summer time in Europe
constexpr Date kNewYearsEve{1'735'687'800};     // 2024-12-31 23:30 UTC

class DateFormatterTest : public ::testing::Test {
 protected:
  FreshContainer container;
};

TEST_F(DateFormatterTest, FormatsInTheGivenLocaleAndTimeZone) {
  struct Case {
    const char* pattern;
    const char* locale;
    const char* zone;
    Date date;
    const char* text;
    bool keepsTheTime = true;  // parsing gives the same moment back
  };
  // Worked offsets: Berlin is UTC+1 in March (14:30 becomes 15:30) and UTC+2 in July (12:00
  // becomes 14:00), and 23:30 UTC on New Year's Eve is already 00:30 on 1 January 2025 there. New
  // York is UTC−5 in December, giving 18:30. The en_US case shows that a numeric pattern is not
  // reordered by the locale.
  const Case cases[] = {
      {"dd.MM.yyyy HH:mm", "de_DE", "UTC", kMarchAfternoon, "05.03.2024 14:30"},
      {"dd.MM.yyyy HH:mm", "de_DE", "Europe/Berlin", kMarchAfternoon, "05.03.2024 15:30"},
      {"dd.MM.yyyy HH:mm", "de_DE", "Europe/Berlin", kJulyNoon, "01.07.2024 14:00"},
      {"dd.MM.yyyy HH:mm", "de_DE", "Europe/Berlin", kNewYearsEve, "01.01.2025 00:30"},
      {"dd.MM.yyyy HH:mm", "en_US", "America/New_York", kNewYearsEve, "31.12.2024 18:30"},
      {"EEEE d MMMM yyyy", "en_US", "UTC", kMarchAfternoon, "Tuesday 5 March 2024", false},
      {"EEEE d MMMM yyyy", "de_DE", "UTC", kMarchAfternoon, "Dienstag 5 März 2024", false},
      {"h:mm a", "en_US", "UTC", kMarchAfternoon, "2:30 PM", false},
      {"yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US", "UTC", Date{0}, "1970-01-01T00:00:00Z"},
  };
  for (const auto& [pattern, locale, zone, date, text, keepsTheTime] : cases) {
    DateFormatter formatter(pattern, locale, zone);
    EXPECT_EQ(formatter.string(date), text) << pattern << " " << locale << " " << zone;
    // Patterns that drop fields (the time in the weekday form, the date in "h:mm a") cannot give
    // the same moment back, so only full patterns are parsed.
    if (keepsTheTime) {
      EXPECT_EQ(formatter.date(text), date) << text;
    }
  }
}

TEST_F(DateFormatterTest, DefaultsToTheDeviceLocaleAndTimeZone) {
  // A formatter given only a pattern takes its locale from language and region ("de" and "DE" make
  // "de_DE") and its zone from the profile.
  DeviceProfile::setForTesting(DeviceProfile{.language = "de", .region = "DE", .timeZone = "Europe/Berlin"});
  DateFormatter formatter("d. MMMM yyyy, HH:mm");
  EXPECT_EQ(formatter.localeIdentifier(), "de_DE");
  EXPECT_EQ(formatter.timeZoneIdentifier(), "Europe/Berlin");
  EXPECT_EQ(formatter.string(kMarchAfternoon), "5. März 2024, 15:30");

  // An empty locale still means the device's locale, while an explicit zone overrides the
  // device's. Tokyo is UTC+9, so 14:30 UTC reads 23:30.
  DateFormatter explicitZone("HH:mm", "", "Asia/Tokyo");
  EXPECT_EQ(explicitZone.localeIdentifier(), "de_DE");
  EXPECT_EQ(explicitZone.string(kMarchAfternoon), "23:30");
}

TEST_F(DateFormatterTest, ShortDateStyleFollowsTheLocale) {
  struct Case {
    const char* locale;
    const char* zone;
    const char* text;
  };
  // Kiritimati is UTC+14, so 14:30 UTC on 5 March is 04:30 on 6 March there. en_GB's short style
  // keeps the four-digit year, unlike en_US and de_DE.
  const Case cases[] = {
      {"en_US", "UTC", "3/5/24"},
      {"de_DE", "UTC", "05.03.24"},
      {"en_GB", "UTC", "05/03/2024"},
      {"de_DE", "Asia/Tokyo", "05.03.24"},
      {"en_US", "Pacific/Kiritimati", "3/6/24"},  // already the next day there
  };
  for (const auto& [locale, zone, text] : cases) {
    EXPECT_EQ(DateFormatter::shortDateStyle(locale, zone).string(kMarchAfternoon), text)
        << locale << " " << zone;
  }
  DeviceProfile::setForTesting(DeviceProfile{.language = "de", .region = "DE", .timeZone = "UTC"});
  // Without arguments, shortDateStyle uses the device profile set just above.
  EXPECT_EQ(DateFormatter::shortDateStyle().string(kMarchAfternoon), "05.03.24");
}

TEST_F(DateFormatterTest, ParsingIsStrictAboutTheWholeText) {
  DateFormatter formatter("dd.MM.yyyy", "de_DE", "UTC");
  // Midnight UTC on 5 March 2024 lies 52'200 seconds (14.5 hours) before kMarchAfternoon:
  // 1'709'649'000 − 52'200 = 1'709'596'800.
  EXPECT_EQ(formatter.date("05.03.2024"), Date{1'709'596'800});
  // An impossible day is refused rather than rolled over into March, and trailing text, a text of
  // another shape and empty input are refused as well.
  EXPECT_EQ(formatter.date("31.02.2024"), std::nullopt);
  EXPECT_EQ(formatter.date("05.03.2024 extra"), std::nullopt);
  EXPECT_EQ(formatter.date("5 March"), std::nullopt);
  EXPECT_EQ(formatter.date(""), std::nullopt);
}

TEST_F(DateFormatterTest, UnknownTimeZoneFallsBackToUTCAndSaysSo) {
  console::beginCapture();
  // The unknown zone must be named in the single line logged and replaced by UTC, which leaves
  // 14:30 unchanged.
  DateFormatter formatter("HH:mm", "en_US", "Mars/Olympus");
  auto lines = console::endCapture();
  EXPECT_EQ(formatter.timeZoneIdentifier(), "UTC");
  EXPECT_EQ(formatter.string(kMarchAfternoon), "14:30");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Mars/Olympus"), std::string::npos);
}

// A locale ICU has not accepted never reaches it, whether it comes from the device (a profile set without its
// file's checks) or from the caller: the formatter says so and uses the device's default locale. A language
// of 12 letters made a locale on which ICU's pattern generator crashed.
TEST_F(DateFormatterTest, ALocaleICUHasNotAcceptedIsNamedAndReplaced) {
  const std::string longLanguage(12, 'x');
  // The cases are an over-long language, a 200-character string, an unknown language, an embedded
  // NUL (kept by the length-7 constructor), a non-ASCII letter, an unknown region, an over-long
  // variant, a hyphen separator and a keyword suffix.
  for (const std::string& locale : {longLanguage + "_US", std::string(200, 'x'), std::string("xx_US"),
                                    std::string("de_DE\0x", 7), std::string("dé_DE"), std::string("de_XX"),
                                    std::string("de_DE_POSIXPOSIX"), std::string("de-DE"), std::string("de_DE@x=y")}) {
    SCOPED_TRACE(locale);
    console::beginCapture();
    // Each of the three ways of building a formatter logs one line, hence three lines per locale.
    // The expected texts are the en_US forms.
    EXPECT_EQ(DateFormatter::fromTemplate("yMMMd", locale, "UTC").string(kMarchAfternoon), "Mar 5, 2024");
    EXPECT_EQ(DateFormatter::shortDateStyle(locale, "UTC").string(kMarchAfternoon), "3/5/24");
    EXPECT_EQ(DateFormatter("d MMMM", locale, "UTC").string(kMarchAfternoon), "5 March");
    const auto lines = console::endCapture();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("is not one ICU accepts"), std::string::npos) << lines[0];
  }
  for (const char* language : {"xxxxxxxxxxxx", "xx", ""}) {
    SCOPED_TRACE(language);
    // Invalid languages from the device, including an empty one, end in "en_US" as well.
    DeviceProfile::setForTesting(DeviceProfile{.language = language, .region = "DE"});
    console::beginCapture();
    const DateFormatter formatter = DateFormatter::fromTemplate("yMMMd");
    console::endCapture();
    EXPECT_EQ(formatter.localeIdentifier(), "en_US");
    EXPECT_EQ(formatter.string(kMarchAfternoon), "Mar 5, 2024");
  }
  // The device profile is restored, so the last loop depends only on the locales it passes.
  DeviceProfile::resetForTesting();
  // What ICU accepts stays as it was asked for.
  for (const char* locale : {"de_DE", "en_US_POSIX", "zh_CN", "fr"}) {
    // Accepted identifiers come back exactly as given: "fr" gains no region and "en_US_POSIX"
    // keeps its variant.
    EXPECT_EQ(DateFormatter("yyyy", locale, "UTC").localeIdentifier(), locale);
  }
}

}  // namespace
}  // namespace platform
