#include "date_formatter.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "console.h"
#include "device_profile.h"
#include "locale_names.h"

namespace platform {
namespace {

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

// The locale a formatter uses: the one asked for (the device's when empty), or, when ICU has not accepted
// it, the device's default, with a line on the console. No ICU call ever sees a locale it rejects.
std::string acceptedLocale(std::string identifier) {
  if (identifier.empty()) identifier = DeviceProfile::current().localeIdentifier();
  if (isAcceptedLocale(identifier)) return identifier;
  const std::string fallback = DeviceProfile{}.localeIdentifier();
  console::writeLine("Date formatter: locale " + console::quoted(identifier) + " is not one ICU accepts; using " +
                     fallback);
  return fallback;
}

std::unique_ptr<icu::TimeZone> makeTimeZone(std::string& identifier) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(identifier)));
  if (*zone == icu::TimeZone::getUnknown()) {
    console::writeLine("Date formatter: unknown time zone \"" + identifier + "\"; using UTC");
    identifier = "UTC";
    zone.reset(icu::TimeZone::createTimeZone("UTC"));
  }
  return zone;
}

// The locale's own pattern for the fields a template names; the template itself when ICU finds none (it
// lacks every locale's data).
std::string bestPattern(std::string_view fields, const std::string& localeIdentifier) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(
      icu::Locale::createFromName(localeIdentifier.c_str()), status));
  if (U_FAILURE(status)) return std::string(fields);
  const icu::UnicodeString best = generator->getBestPattern(unicode(fields), status);
  if (U_FAILURE(status)) return std::string(fields);
  std::string pattern;
  best.toUTF8String(pattern);
  return pattern;
}

}  // namespace

struct DateFormatter::Implementation {
  std::string pattern;
  std::string localeIdentifier;
  std::string timeZoneIdentifier;
  // ICU formatters keep parse state in the object, so uses are serialised.
  std::mutex mutex;
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string pattern, std::string localeIdentifier,
                             std::string timeZoneIdentifier) {
  localeIdentifier = acceptedLocale(std::move(localeIdentifier));
  if (timeZoneIdentifier.empty()) timeZoneIdentifier = DeviceProfile::current().timeZone;
  implementation_ =
      sharedImplementation(std::move(pattern), std::move(localeIdentifier), std::move(timeZoneIdentifier));
}

// A new ICU date format loads its locale's calendar, symbols and number formats, which takes longer than
// most screens spend formatting. So formatters of the same pattern, locale and time zone share one, made
// the first time they are asked for. One whose pattern or time zone ICU does not know is made anew each
// time, so that each says so on the console.
std::shared_ptr<DateFormatter::Implementation> DateFormatter::sharedImplementation(
    std::string pattern, std::string localeIdentifier, std::string timeZoneIdentifier) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, std::string, std::string>, std::shared_ptr<Implementation>> made;
  std::tuple key{pattern, localeIdentifier, timeZoneIdentifier};
  std::lock_guard lock(mutex);
  if (auto found = made.find(key); found != made.end()) return found->second;

  auto implementation = std::make_shared<Implementation>();
  auto& self = *implementation;
  self.pattern = std::move(pattern);
  self.localeIdentifier = std::move(localeIdentifier);
  self.timeZoneIdentifier = std::move(timeZoneIdentifier);
  UErrorCode status = U_ZERO_ERROR;
  self.format = std::make_unique<icu::SimpleDateFormat>(
      unicode(self.pattern), icu::Locale::createFromName(self.localeIdentifier.c_str()), status);
  bool known = U_SUCCESS(status);
  if (!known) {
    // Only a malformed pattern gets here; that is a programming error and must show in tests.
    console::writeLine("Date formatter: pattern \"" + self.pattern + "\" rejected: " + u_errorName(status));
    status = U_ZERO_ERROR;
    self.format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString(), icu::Locale::createFromName(self.localeIdentifier.c_str()), status);
  }
  self.format->adoptTimeZone(makeTimeZone(self.timeZoneIdentifier).release());
  known = known && self.timeZoneIdentifier == std::get<2>(key);
  self.format->setLenient(false);
  if (known) made.emplace(std::move(key), implementation);
  return implementation;
}

DateFormatter DateFormatter::shortDateStyle(std::string localeIdentifier, std::string timeZoneIdentifier) {
  localeIdentifier = acceptedLocale(std::move(localeIdentifier));
  std::unique_ptr<icu::DateFormat> style(icu::DateFormat::createDateInstance(
      icu::DateFormat::kShort, icu::Locale::createFromName(localeIdentifier.c_str())));
  std::string pattern = "y-MM-dd";  // ICU gives no style only when it lacks every locale's data
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(style.get())) {
    icu::UnicodeString localePattern;
    simple->toPattern(localePattern);
    pattern.clear();
    localePattern.toUTF8String(pattern);
  }
  return DateFormatter(std::move(pattern), std::move(localeIdentifier), std::move(timeZoneIdentifier));
}

// ICU's pattern generator loads the locale's whole table of patterns, which takes far longer than a
// formatter of the pattern it finds (hundreds of microseconds against a few), and a screen's description
// asks for the same template in the same locale each time. So each pattern found is kept, per locale and
// template, for the life of the process.
DateFormatter DateFormatter::fromTemplate(std::string_view fields, std::string localeIdentifier,
                                          std::string timeZoneIdentifier) {
  localeIdentifier = acceptedLocale(std::move(localeIdentifier));
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::string, std::less<>> found;
  std::pair key{localeIdentifier, std::string(fields)};
  std::string pattern;
  {
    std::lock_guard lock(mutex);
    if (auto kept = found.find(key); kept != found.end()) pattern = kept->second;
  }
  if (pattern.empty()) {
    pattern = bestPattern(fields, localeIdentifier);
    std::lock_guard lock(mutex);
    found.emplace(std::move(key), pattern);
  }
  return DateFormatter(std::move(pattern), std::move(localeIdentifier), std::move(timeZoneIdentifier));
}

DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::string(Date date) const {
  icu::UnicodeString text;
  {
    std::lock_guard lock(implementation_->mutex);
    implementation_->format->format(date.secondsSince1970 * 1000.0, text);
  }
  std::string result;
  text.toUTF8String(result);
  return result;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
  const icu::UnicodeString input = unicode(text);
  icu::ParsePosition position(0);
  UDate parsed = 0;
  {
    std::lock_guard lock(implementation_->mutex);
    parsed = implementation_->format->parse(input, position);
  }
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return Date{parsed / 1000.0};
}

const std::string& DateFormatter::pattern() const {
  return implementation_->pattern;
}
const std::string& DateFormatter::localeIdentifier() const {
  return implementation_->localeIdentifier;
}
const std::string& DateFormatter::timeZoneIdentifier() const {
  return implementation_->timeZoneIdentifier;
}

}  // namespace platform
