#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Text helpers shared by the platform and the application. Texts are UTF-8 unless a name says otherwise.

// A name nobody can guess: `bytes` random bytes of the system's source in hex (128 bits unless more are
// asked for). What is found by such a name (a picture, a question waiting for the page, the page itself) is
// found only by whoever was handed it. Throws std::runtime_error when the system gives no random bytes.
std::string unguessableHex(std::size_t bytes = 16);

// Whether a name or key shown equals the secret one, compared in a time that tells nothing of how much of
// a guess was right (only whether its length was).
bool sameSecret(std::string_view shown, std::string_view secret);

// The shortest text that reads back as the same double, always marked as a real number:
// 1 → "1.0", 0.1 → "0.1", 1e21 → "1e+21", infinity → "inf".
std::string shortestDoubleText(double value);

// An optional sign followed by ASCII digits, and nothing else: no blanks, no fraction, no overflow.
std::optional<std::int64_t> parseStrictInteger(std::string_view text);

// The parts with the separator between them: {"a", "b"}, ", " → "a, b".
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// Unicode case mapping independent of the device's locale ("straße" → "STRASSE").
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);

// Whether `needle` occurs in `haystack` after Unicode case folding. An empty needle is always found.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);

// A decimal digit of any script (Unicode general category Nd).
bool isDecimalDigit(char32_t character);

// Conversions between UTF-8 and UTF-16. Ill-formed input becomes U+FFFD.
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

}  // namespace platform
