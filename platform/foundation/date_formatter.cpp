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

namespace platform {
namespace {

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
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
  if (localeIdentifier.empty() || timeZoneIdentifier.empty()) {
    DeviceProfile device = DeviceProfile::current();
    if (localeIdentifier.empty()) localeIdentifier = device.localeIdentifier();
    if (timeZoneIdentifier.empty()) timeZoneIdentifier = device.timeZone;
  }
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
  if (localeIdentifier.empty()) localeIdentifier = DeviceProfile::current().localeIdentifier();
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

DateFormatter DateFormatter::fromTemplate(std::string_view fields, std::string localeIdentifier,
                                          std::string timeZoneIdentifier) {
  if (localeIdentifier.empty()) localeIdentifier = DeviceProfile::current().localeIdentifier();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(
      icu::Locale::createFromName(localeIdentifier.c_str()), status));
  std::string pattern(fields);  // ICU gives no pattern only when it lacks every locale's data
  if (U_SUCCESS(status)) {
    const icu::UnicodeString best = generator->getBestPattern(unicode(fields), status);
    if (U_SUCCESS(status)) {
      pattern.clear();
      best.toUTF8String(pattern);
    }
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
