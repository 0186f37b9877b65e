/*
 * Resolves face names to Font values against a fixed list of faces plus the system name, and maps
 * a Font to the installed family a renderer draws it with. named checks isAvailable first and
 * infers bold from the name's suffix; namedOrSystem falls back to the system font of the same
 * size.
 */
#include "platform/ui/font.h"

#include <array>

namespace platform::ui {
namespace {

// The faces a renderer can show (it maps them onto installed fonts); other names answer nil.
constexpr std::array<std::string_view, 14> kAvailableFaces{
    "Helvetica Neue",
    "HelveticaNeue",
    "HelveticaNeue-Medium",
    "HelveticaNeue-Bold",
    "HelveticaNeue-Light",
    "HelveticaNeue-Thin",
    "Helvetica",
    "Helvetica-Bold",
    "Arial",
    "Arial-BoldMT",
    "Courier",
    "Courier New",
    "Menlo",
    "Georgia",
};

}  // namespace

bool Font::isAvailable(std::string_view name) {
  if (name == kSystemName) return true;
  for (auto face : kAvailableFaces) {
    if (face == name) return true;
  }
  return false;
}

std::optional<Font> Font::named(std::string_view name, double size) {
  if (!isAvailable(name)) return std::nullopt;
  // Only the suffix marks bold, so "HelveticaNeue-Medium" stays regular; italic is always false
  // here.
  bool bold = name.ends_with("-Bold") || name.ends_with("-BoldMT");
  return Font{std::string(name), size, bold};
}

const char* installedFamilyFor(const Font& font) {
  const std::string_view name = font.name;
  // Checked in order: "Courier" and "Courier New" both start with "Courier", and every other face,
  // the system font included, falls through to the sans family.
  if (name.starts_with("Courier") || name == "Menlo") return "DejaVu Sans Mono";
  if (name == "Georgia") return "DejaVu Serif";
  return "DejaVu Sans";
}

Font Font::namedOrSystem(std::string_view name, double size) {
  if (auto font = named(name, size)) return *font;
  return system(size);
}

}  // namespace platform::ui
