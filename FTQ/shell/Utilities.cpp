#include "Utilities.h"

#include <charconv>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/foundation/bundle.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/text_view.h"

namespace ftq {

std::optional<std::int64_t> digitsOnlyInt(std::string_view text) {
  std::string digits;
  for (std::int32_t offset = 0, length = static_cast<std::int32_t>(text.size()); offset < length;) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    U8_NEXT(text.data(), offset, length, character);
    if (character >= 0 && u_isdigit(character)) digits.append(text.substr(start, offset - start));
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string UtilitySupport::appVersionString() const {
  const auto version = platform::Bundle::main().infoString("CFBundleShortVersionString");
  return version ? "v" + *version : "";
}

double UtilitySupport::heightForText(std::string_view text, const platform::ui::Font& font, double width) const {
  return std::ceil(platform::ui::TextLayout(text, font, width).size().height);
}

std::optional<std::pair<std::size_t, std::size_t>> UtilitySupport::visibleRange(
    const platform::ui::TextView& textView) const {
  const platform::ui::TextLayout layout(textView.text(), textView.font(), textView.bounds().size.width);
  const auto offset = textView.contentOffset();
  const auto bounds = textView.bounds();
  const std::size_t start = layout.characterIndexNearest(offset);
  const std::size_t end = layout.characterEndAt({offset.x + bounds.maxX(), offset.y + bounds.maxY()});
  if (end < start) return std::make_pair(start, std::size_t{0});
  return std::make_pair(start, end - start);
}

}  // namespace ftq
