/*
 * Checks language codes, region codes, time zone names and locale identifiers against ICU's own
 * lists and data before any of them is handed to ICU. Each check first limits the length and the
 * ASCII characters allowed, and only then asks ICU. The language and region lists are read from
 * ICU once and kept in sets. isAcceptedLocale builds on the language and region checks, then lets
 * ICU parse the whole identifier.
 */
#include "locale_names.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// ICU's lists end with a null entry.
std::set<std::string, std::less<>> namesOf(const char* const* list) {
  // The transparent comparator std::less<> lets contains() look up a string_view without building
  // a std::string. A null list gives an empty set.
  std::set<std::string, std::less<>> names;
  for (; list != nullptr && *list != nullptr; ++list) names.emplace(*list);
  return names;
}

bool isAsciiOf(std::string_view text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAlphanumeric(char c) { return isLower(c) || isUpper(c) || (c >= '0' && c <= '9'); }
bool isZoneCharacter(char c) { return isAlphanumeric(c) || c == '/' || c == '_' || c == '-' || c == '+'; }

// Always yields at least one part, and empty parts are kept: "en" gives {"en"}, "en_" gives {"en",
// ""}, "_US" gives {"", "US"}.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

bool isKnownLanguageCode(std::string_view code) {
  // Built on the first call and then reused by every later call.
  static const auto languages = namesOf(uloc_getISOLanguages());
  return (code.size() == 2 || code.size() == 3) && isAsciiOf(code, isLower) && languages.contains(code);
}

bool isKnownRegionCode(std::string_view code) {
  static const auto regions = namesOf(uloc_getISOCountries());
  return code.size() == 2 && isAsciiOf(code, isUpper) && regions.contains(code);
}

bool isKnownTimeZone(std::string_view identifier) {
  // Only 1 to 64 characters of letters, digits and "/_-+" ever reach ICU.
  if (identifier.empty() || identifier.size() > 64 || !isAsciiOf(identifier, isZoneCharacter)) return false;
  const auto name = icu::UnicodeString::fromUTF8(
      icu::StringPiece(identifier.data(), static_cast<std::int32_t>(identifier.size())));
  icu::UnicodeString canonical;
  UBool isSystemZone = false;
  UErrorCode status = U_ZERO_ERROR;
  // isSystemZone is set only when ICU resolves the name to a zone of its own data, so a
  // well-formed but unknown name fails even though the call succeeds.
  icu::TimeZone::getCanonicalID(name, canonical, isSystemZone, status);
  return U_SUCCESS(status) && isSystemZone;
}

bool isAcceptedLocale(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 32 ||
      !isAsciiOf(identifier, [](char c) { return isAlphanumeric(c) || c == '_'; })) {
    return false;
  }
  // "en_US_POSIX" gives {"en", "US", "POSIX"}: language, region, then a variant of 1 to 8
  // characters. An empty first part fails the language check.
  const auto parts = split(identifier, '_');
  if (parts.size() > 3 || !isKnownLanguageCode(parts[0])) return false;
  if (parts.size() >= 2 && !isKnownRegionCode(parts[1])) return false;
  if (parts.size() == 3 && (parts[2].empty() || parts[2].size() > 8)) return false;
  const icu::Locale locale = icu::Locale::createFromName(std::string(identifier).c_str());
  // ICU must read back the same language it was given; a bogus locale or another language is
  // rejected.
  return !locale.isBogus() && parts[0] == locale.getLanguage();
}

}  // namespace platform
