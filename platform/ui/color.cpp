/*
 * Converts colours to and from text: a fixed table of names, "#RRGGBB" or "#RRGGBBAA" hex, and
 * back to "#RRGGBBAA". Text starting with '#' is parsed as hex and any other text is looked up by
 * name. Components are divided by 255 when read, and clamped and multiplied by 255 when written.
 */
#include "platform/ui/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace platform::ui {
namespace {

// Adds base-16 digits left to right and accepts either case, so "7A" gives 7 × 16 + 10 = 122. Any
// other character rejects the whole pair.
std::optional<int> hexByte(std::string_view two) {
  int value = 0;
  for (char c : two) {
    value *= 16;
    if (c >= '0' && c <= '9') {
      value += c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value += c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value += c - 'A' + 10;
    } else {
      return std::nullopt;
    }
  }
  return value;
}

int toByte(double component) {
  // Clamping first makes out-of-range components come out as 0 or 255. lround rounds halves away
  // from zero, so 0.5 × 255 = 127.5 becomes 128.
  return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<Color> Color::named(std::string_view name) {
  // Built once, on the first call. The comparison is exact and case-sensitive, and the first
  // matching key wins.
  static const std::array<std::pair<std::string_view, Color>, 21> kNames{{
      {"black", black()},
      {"white", white()},
      {"clear", clear()},
      {"red", red()},
      {"green", green()},
      {"blue", blue()},
      {"yellow", yellow()},
      {"gray", gray()},
      {"lightGray", lightGray()},
      {"darkGray", darkGray()},
      {"orange", rgba(1, 0.5, 0)},
      {"systemBlue", systemBlue()},
      {"systemRed", rgba(1, 59.0 / 255, 48.0 / 255)},
      {"systemGreen", rgba(52.0 / 255, 199.0 / 255, 89.0 / 255)},
      {"systemYellow", rgba(1, 204.0 / 255, 0)},
      {"systemOrange", rgba(1, 149.0 / 255, 0)},
      {"systemGray", rgba(142.0 / 255, 142.0 / 255, 147.0 / 255)},
      {"label", black()},
      {"systemBackground", white()},
      {"secondaryLabel", rgba(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.6)},
      {"separator", rgba(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.29)},
  }};
  for (const auto& [key, color] : kNames) {
    if (key == name) return color;
  }
  return std::nullopt;
}

std::optional<Color> Color::fromHex(std::string_view hex) {
  if (hex.starts_with('#')) hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  // Alpha starts at 1, so six digits give an opaque colour. The loop fills three components for
  // six digits and four for eight.
  std::array<double, 4> components{0, 0, 0, 1};
  for (std::size_t i = 0; i * 2 < hex.size(); ++i) {
    auto byte = hexByte(hex.substr(i * 2, 2));
    if (!byte) return std::nullopt;
    // For example, "FF8000" gives 1, 128 / 255 (about 0.502) and 0.
    components[i] = *byte / 255.0;
  }
  return Color{components[0], components[1], components[2], components[3]};
}

std::optional<Color> Color::parse(std::string_view text) {
  if (text.starts_with('#')) return fromHex(text);
  // Hex without a leading '#' ends up here and finds no name.
  return named(text);
}

// Written by hand: every described view has several colours, and a large screen has thousands of views.
std::string Color::hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Position 0 keeps its '#' and positions 1 to 8 are overwritten. Alpha is always written, so
  // white gives "#FFFFFFFF".
  std::string text(9, '#');
  std::size_t at = 1;
  for (const int byte : {toByte(r), toByte(g), toByte(b), toByte(a)}) {
    text[at++] = kDigits[(byte >> 4) & 0xF];
    text[at++] = kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace platform::ui
