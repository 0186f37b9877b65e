#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/font.h"

namespace platform::ui {
class TextView;
}

namespace ftq {

// The decimal digits of a text, in their order, as a number: "12 ab 3" → 123. Every other character,
// a sign included, is dropped. None when no digit remains, when the number does not fit, or when the
// digits are of another script than ASCII.
std::optional<std::int64_t> digitsOnlyInt(std::string_view text);

// Small helpers shared by several screens.
class UtilitySupport {
 public:
  // "v" followed by the bundle's short version, or the empty text without one.
  std::string appVersionString() const;
  // The height the text needs in the font when wrapped to the width, rounded up to whole points.
  double heightForText(std::string_view text, const platform::ui::Font& font, double width) const;
  // The characters (location and length, in UTF-16 units) the text view shows at its scroll position.
  // None when the text is empty, or when no character lies at the view's far corner (the text ends
  // above it).
  std::optional<std::pair<std::size_t, std::size_t>> visibleRange(
      const platform::ui::TextView& textView) const;
};

}  // namespace ftq
