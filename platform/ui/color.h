#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// An sRGB colour with alpha, each component 0...1.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  static Color rgba(double red, double green, double blue, double alpha = 1) {
    return {red, green, blue, alpha};
  }
  static Color white(double white, double alpha = 1) { return {white, white, white, alpha}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color red() { return {1, 0, 0, 1}; }
  static Color green() { return {0, 1, 0, 1}; }
  static Color blue() { return {0, 0, 1, 1}; }
  static Color yellow() { return {1, 1, 0, 1}; }
  static Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
  // The platform's default tint.
  static Color systemBlue() { return {0, 122.0 / 255, 1, 1}; }

  // A standard or system colour by name ("black", "systemRed", "clear", ...).
  static std::optional<Color> named(std::string_view name);
  // "#RRGGBB" or "#RRGGBBAA".
  static std::optional<Color> fromHex(std::string_view hex);
  // A name or a hex text, as storyboards write colours.
  static std::optional<Color> parse(std::string_view text);
  // "#RRGGBBAA".
  std::string hex() const;

  Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform::ui
