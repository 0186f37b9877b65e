#pragma once

#include <string_view>

// The names of languages, regions, locales and time zones as ICU knows them. ICU takes any text as a
// locale and may fail on one it cannot hold (a language of 12 letters makes a bogus locale, on which some
// of its calls crash), so a name from outside is checked here before ICU sees it.
namespace platform {

// An ISO 639 language code ICU lists, in lower case: "de", "en", "zh".
bool isKnownLanguageCode(std::string_view code);
// An ISO 3166 region code ICU lists, in upper case: "DE", "US".
bool isKnownRegionCode(std::string_view code);
// An IANA time zone of ICU's own data: "Europe/Berlin", "UTC".
bool isKnownTimeZone(std::string_view identifier);
// A locale identifier of a known language, optionally a known region and a variant ("de", "de_DE",
// "en_US_POSIX"), that ICU accepts as a locale.
bool isAcceptedLocale(std::string_view identifier);

}  // namespace platform
