#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

// Text is kept as UTF-8; the platform's text delegates count in UTF-16 code units.
int utf16Length(std::string_view text);
// Replaces `range` (UTF-16 units) of `text`; nullopt when the range lies outside the text.
std::optional<std::string> replacingUtf16Range(std::string_view text, TextRange range,
                                               std::string_view replacement);
// The range of the last character (a whole code point, so both halves of a surrogate pair).
TextRange lastCharacterRange(std::string_view text);
// Splits into user-perceived characters (grapheme clusters), as a keyboard types them.
std::vector<std::string> characters(std::string_view text);

}  // namespace platform::ui
