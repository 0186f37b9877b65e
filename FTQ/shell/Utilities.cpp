/*
 * Number, version and text-layout helpers. digitsOnlyInt collects the digit characters of UTF-8
 * text and parses them as one integer. The layout helpers build a TextLayout from the text, font
 * and width and read its height or the positions at the view's visible corners.
 */
#include "Utilities.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>

#include "platform/foundation/bundle.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_view.h"

namespace ftq {

std::optional<std::int64_t> digitsOnlyInt(std::string_view text) {
  std::string digits;
  for (std::int32_t offset = 0, length = static_cast<std::int32_t>(text.size()); offset < length;) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    // U8_NEXT moves offset past one code point; a malformed byte sequence yields a negative
    // character and is skipped.
    U8_NEXT(text.data(), offset, length, character);
    if (character >= 0 && u_isdigit(character)) digits.append(text.substr(start, offset - start));
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // u_isdigit accepts digits of any script, but from_chars reads only ASCII, so such digits stop
  // the parse; a value past the int64 range gives result_out_of_range and also none.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string UtilitySupport::appVersionString() const {
  const auto version = platform::Bundle::main().infoString("CFBundleShortVersionString");
  return version ? "v" + *version : "";
}

double UtilitySupport::heightForText(std::string_view text, const platform::ui::Font& font,
                                     double width) const {
  // Rounded up so the text is never cut off: a layout height of 20.3 becomes 21.
  return std::ceil(platform::ui::TextLayout(text, font, width).size().height);
}

std::optional<std::pair<std::size_t, std::size_t>> UtilitySupport::visibleRange(
    const platform::ui::TextView& textView) const {
  const platform::ui::TextLayout layout(textView.text(), textView.font(), textView.bounds().size.width);
  // The bounds are the visible part of the content: their origin is the scroll position. (Adding the
  // scroll position to their far corner once more would look past what is shown once the view scrolls.)
  const auto visible = textView.bounds();
  const auto start = layout.closestPosition(visible.origin);
  if (!start) return std::nullopt;
  const auto last = layout.characterRangeAt({visible.maxX(), visible.maxY()});
  if (!last) return std::nullopt;
  const auto end = static_cast<std::size_t>(last->location + last->length);
  // The far range's end is exclusive: location 40, length 2 ends at 42, so a start of 10 gives
  // (10, 32); an end at or before the start gives length 0.
  return std::make_pair(*start, end > *start ? end - *start : 0);
}

}  // namespace ftq
