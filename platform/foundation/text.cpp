/*
 * Gathers small UTF-8 text helpers: random hex names read from getrandom, a comparison of secrets
 * that reads every byte, number formatting and strict parsing through std::to_chars and
 * std::from_chars, and Unicode case mapping, folding and UTF-8/UTF-16 conversion through ICU's
 * UnicodeString. Each ICU helper converts its UTF-8 input to a UnicodeString, works on that, and
 * converts the result back. The functions share no state.
 */
#include "text.h"

#include <sys/random.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace platform {

std::string unguessableHex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, or fail with EINTR when a signal arrives, so the
  // loop retries until every byte is filled; zero bytes reads nothing and gives "".
  while (filled < bytes) {
    const auto got = ::getrandom(random.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system gives no random bytes");
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes);
  for (const unsigned char byte : random) {
    // Each byte gives two digits, high nibble first: 0xA7 → "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

bool sameSecret(std::string_view shown, std::string_view secret) {
  // Only a length mismatch returns early, so the time taken shows the length alone.
  if (shown.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < shown.size(); ++i)
    difference |= static_cast<unsigned char>(shown[i] ^ secret[i]);
  return difference == 0;
}

namespace {

icu::UnicodeString unicode(std::string_view utf8) {
  // ICU takes an int32_t length.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string shortestDoubleText(double value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // Integral values print without a point; mark them as reals. Exponents and inf/nan stay as they are.
  bool plainDigits =
      std::all_of(text.begin(), text.end(), [](char c) { return isAsciiDigit(c) || c == '-'; });
  // "-3" becomes "-3.0"; "1e+21" holds 'e' and "inf" letters, so they stay unchanged.
  if (plainDigits) text += ".0";
  return text;
}

std::optional<std::int64_t> parseStrictInteger(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Rejects "", "+", "-", " 5", "5.0" and "+-5" before any parsing.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) return std::nullopt;
  // from_chars takes '-' but not '+', so parse the digits with the minus sign when there is one.
  std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Overflow gives result_out_of_range, so "9223372036854775808" yields nothing.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::string uppercased(std::string_view text) {
  return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::string lowercased(std::string_view text) {
  return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  // Default full folding maps "STRASSE" and "straße" alike to "strasse", so either finds the
  // other.
  icu::UnicodeString foldedHaystack = unicode(haystack).foldCase(U_FOLD_CASE_DEFAULT);
  icu::UnicodeString foldedNeedle = unicode(needle).foldCase(U_FOLD_CASE_DEFAULT);
  return foldedHaystack.indexOf(foldedNeedle) >= 0;
}

bool isDecimalDigit(char32_t character) {
  return u_isdigit(static_cast<UChar32>(character));
}

std::u16string toUTF16(std::string_view utf8Text) {
  icu::UnicodeString text = unicode(utf8Text);
  // The length counts UTF-16 code units, so a character beyond U+FFFF takes two.
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string toUTF8(std::u16string_view utf16) {
  return utf8(icu::UnicodeString(utf16.data(), static_cast<std::int32_t>(utf16.size())));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    // The separator is added only once text is non-empty, so one part comes back alone and no
    // parts give "".
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace platform
