/*
 * Turns a hex colour text into a platform colour. The text is trimmed of non-alphanumeric
 * characters at both ends, and its leading hex digits are read into a 32-bit number. The length of
 * the trimmed text then decides how that number splits into alpha, red, green and blue.
 */
#include "FTQ/plots/HexColor.h"

#include <cctype>
#include <cstdint>

namespace ftq {

namespace {

bool isLetterOrDigit(char character) {
  return std::isalnum(static_cast<unsigned char>(character)) != 0;
}

// The leading hexadecimal digits as a number; 0 when there are none. Only the low 32 bits matter.
std::uint32_t scanHex(std::string_view text) {
  std::uint32_t value = 0;
  for (char character : text) {
    // A letter digit counts from 10, so 'c' and 'C' both give 12; any non-hex character gives -1.
    const int digit = std::isxdigit(static_cast<unsigned char>(character))
                          ? (std::isdigit(static_cast<unsigned char>(character))
                                 ? character - '0'
                                 : std::tolower(static_cast<unsigned char>(character)) - 'a' + 10)
                          : -1;
    // The scan stops at the first non-hex character, so "12g4" reads as 0x12.
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

platform::ui::Color colorFromHexString(std::string_view hexString) {
  while (!hexString.empty() && !isLetterOrDigit(hexString.front())) hexString.remove_prefix(1);
  while (!hexString.empty() && !isLetterOrDigit(hexString.back())) hexString.remove_suffix(1);
  const std::uint32_t value = scanHex(hexString);
  std::uint32_t alpha = 255, red = 0, green = 0, blue = 0;
  // The length is that of the trimmed text, not of the digits read. "12zz56" has six characters
  // but scans as 0x12, which gives red 0, green 0 and blue 0x12.
  switch (hexString.size()) {
    case 8:
      alpha = value >> 24 & 0xFF;
      [[fallthrough]];
    case 6:
      red = value >> 16 & 0xFF;
      green = value >> 8 & 0xFF;
      blue = value & 0xFF;
      break;
    case 3:
      // Each single digit is doubled into a byte: 0xA × 17 = 170 = 0xAA.
      red = (value >> 8 & 0xF) * 17;
      green = (value >> 4 & 0xF) * 17;
      blue = (value & 0xF) * 17;
      break;
    default:
      break;
  }
  return platform::ui::Color::rgba(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

}  // namespace ftq
