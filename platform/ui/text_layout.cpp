/*
 * Wraps one Pango layout over a UTF-8 copy of the text and answers size, hit-testing and caret
 * questions in UTF-16 positions. The constructor sets up the context, layout, font and optional
 * wrapping, and every later query only reads that layout. Pango works in byte offsets into the
 * UTF-8 text, so byteIndexOf, positionOfByte and utf16OffsetAfter convert between bytes and UTF-16
 * units, where a character above U+FFFF counts as two. Pango lengths are in PANGO_SCALE units and
 * are divided back into points before they are returned.
 */
#include "platform/ui/text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/text.h"

namespace platform::ui {
namespace {

// Counts UTF-16 code units by converting the text, so "a😀" gives 3: one for the letter and two for
// the surrogate pair.
std::size_t utf16Length(std::string_view utf8) {
  return platform::toUTF16(utf8).size();
}

}  // namespace

// Holds one reference to each Pango object, so the destructor drops exactly one reference to each.
struct TextLayout::Impl {
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;

  ~Impl() {
    if (layout) g_object_unref(layout);
    if (context) g_object_unref(context);
  }
};

TextLayout::TextLayout(std::string_view text, const Font& font, double width)
    : text_(text), impl_(std::make_unique<Impl>()) {
  impl_->context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  impl_->layout = pango_layout_new(impl_->context);
  // Lays out the member copy because its byte offsets are the ones the conversion helpers walk.
  pango_layout_set_text(impl_->layout, text_.data(), static_cast<int>(text_.size()));

  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, installedFamilyFor(font));
  // Absolute size is in Pango units: a 12-point font gives 12 * 1024 = 12288.
  pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (font.italic) pango_font_description_set_style(description, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(impl_->layout, description);
  pango_font_description_free(description);

  // Otherwise the layout keeps Pango's default width of -1 and does not wrap; 0, negative,
  // infinite and NaN widths all end up here.
  if (width > 0 && std::isfinite(width)) {
    pango_layout_set_width(impl_->layout, static_cast<int>(width * PANGO_SCALE));
    // Breaks at word boundaries and falls back to breaking between characters when one word is
    // wider than the line.
    pango_layout_set_wrap(impl_->layout, PANGO_WRAP_WORD_CHAR);
  }
}

TextLayout::~TextLayout() = default;

Size TextLayout::size() const {
  // Without this, an empty text would report the height of one empty line.
  if (text_.empty()) return {0, 0};
  PangoRectangle logical{};
  // Logical extents (line boxes with ascent and descent) are used, not the ink drawn.
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

// The byte offset of the character under (or nearest to) a point, and how many characters past it the
// point lies (1 in the second half of a character).
std::pair<std::size_t, int> TextLayout::characterAt(Point point) const {
  // Pango clamps a point outside the text to the nearest character; trailing is nonzero when the
  // point lies in that character's trailing half.
  int byteIndex = 0;
  int trailing = 0;
  pango_layout_xy_to_index(impl_->layout, static_cast<int>(point.x * PANGO_SCALE),
                           static_cast<int>(point.y * PANGO_SCALE), &byteIndex, &trailing);
  return {static_cast<std::size_t>(byteIndex), trailing};
}

// Steps `characters` UTF-8 characters forward from byteIndex, stopping at the terminating NUL,
// then counts the UTF-16 units before that point. For "a😀b", byte 1 and one character step to byte
// 5, which gives 3 units.
std::size_t TextLayout::utf16OffsetAfter(std::size_t byteIndex, int characters) const {
  const char* start = text_.c_str();
  const char* at = start + byteIndex;
  for (; characters > 0 && *at; --characters) at = g_utf8_next_char(at);
  return utf16Length(std::string_view(start, static_cast<std::size_t>(at - start)));
}

std::size_t TextLayout::characterIndexNearest(Point point) const {
  // Adding trailing moves a point in a character's right half to the position after that
  // character.
  const auto [byteIndex, trailing] = characterAt(point);
  return utf16OffsetAfter(byteIndex, trailing);
}

std::size_t TextLayout::characterEndAt(Point point) const {
  // Always returns the end of the character that was hit, whichever half the point falls in.
  return utf16OffsetAfter(characterAt(point).first, 1);
}

std::optional<std::size_t> TextLayout::closestPosition(Point point) const {
  if (text_.empty()) return std::nullopt;
  return characterIndexNearest(point);
}

std::optional<TextRange> TextLayout::characterRangeAt(Point point) const {
  // Only y is bounded, so a point left or right of a line still resolves to that line's nearest
  // character.
  if (text_.empty() || point.y < 0 || point.y > size().height) return std::nullopt;
  const std::size_t byteIndex = characterAt(point).first;
  const std::size_t start = utf16OffsetAfter(byteIndex, 0);
  const std::size_t end = utf16OffsetAfter(byteIndex, 1);
  // The length is the hit character's width in UTF-16 units, so a surrogate pair gives 2.
  return TextRange{static_cast<int>(start), static_cast<int>(end - start)};
}

// The byte offset of a position (UTF-16 units); positions past the end give the end, and a position
// inside a surrogate pair the character's start.
int TextLayout::byteIndexOf(std::size_t position) const {
  // Walks characters until the next one would pass `position`. For "a😀b", position 2 stops before
  // the emoji (1 + 2 > 2) and gives byte 1.
  const char* start = text_.c_str();
  const char* at = start;
  std::size_t units = 0;
  while (*at) {
    // Code points above U+FFFF take a surrogate pair in UTF-16.
    const std::size_t width = g_utf8_get_char(at) > 0xFFFF ? 2 : 1;
    if (units + width > position) break;
    units += width;
    at = g_utf8_next_char(at);
  }
  return static_cast<int>(at - start);
}

std::size_t TextLayout::positionOfByte(int byteIndex) const {
  // Negative offsets clamp to 0 and offsets past the text clamp to its length.
  const auto clamped = std::min(static_cast<std::size_t>(std::max(byteIndex, 0)), text_.size());
  return utf16Length(std::string_view(text_).substr(0, clamped));
}

int TextLayout::lineIndexOf(std::size_t position) const {
  int line = 0;
  int x = 0;
  // FALSE measures at the character's leading edge.
  pango_layout_index_to_line_x(impl_->layout, byteIndexOf(position), FALSE, &line, &x);
  return line;
}

Rect TextLayout::caretRect(std::size_t position) const {
  PangoRectangle strong{};
  // Only the strong cursor is read; the weak one, which differs only in mixed-direction text, is
  // ignored.
  pango_layout_get_cursor_pos(impl_->layout, byteIndexOf(position), &strong, nullptr);
  return {static_cast<double>(strong.x) / PANGO_SCALE, static_cast<double>(strong.y) / PANGO_SCALE, 0,
          static_cast<double>(strong.height) / PANGO_SCALE};
}

std::size_t TextLayout::positionBeside(std::size_t position, int direction) const {
  int byteIndex = 0;
  int trailing = 0;
  // Moves from the leading edge of the caret's character by `direction` visual steps.
  pango_layout_move_cursor_visually(impl_->layout, TRUE, byteIndexOf(position), 0, direction, &byteIndex,
                                    &trailing);
  // Pango reports -1 for a move before the start and G_MAXINT for a move past the end.
  if (byteIndex < 0) return 0;
  if (byteIndex == G_MAXINT) return utf16Length(text_);
  return utf16OffsetAfter(static_cast<std::size_t>(byteIndex), trailing);
}

std::size_t TextLayout::positionLinesAway(std::size_t position, int lines) const {
  const int wanted = lineIndexOf(position) + lines;
  if (wanted < 0) return 0;
  if (wanted >= pango_layout_get_line_count(impl_->layout)) return utf16Length(text_);
  PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->layout, wanted);
  int x = 0;
  // The caret's x on its current line, in Pango units, is looked up on the target line so vertical
  // moves keep their column.
  pango_layout_index_to_line_x(impl_->layout, byteIndexOf(position), FALSE, nullptr, &x);
  int byteIndex = 0;
  int trailing = 0;
  pango_layout_line_x_to_index(line, x, &byteIndex, &trailing);
  // Past the end of a line that breaks, the caret stays before its break.
  const int end = line->start_index + line->length;
  if (byteIndex >= end) return positionOfByte(end);
  return utf16OffsetAfter(static_cast<std::size_t>(byteIndex), trailing);
}

std::size_t TextLayout::lineStart(std::size_t position) const {
  return positionOfByte(pango_layout_get_line_readonly(impl_->layout, lineIndexOf(position))->start_index);
}

std::size_t TextLayout::lineEnd(std::size_t position) const {
  const PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->layout, lineIndexOf(position));
  // Pango's line length leaves out the paragraph separator, so the end falls before a line break.
  return positionOfByte(line->start_index + line->length);
}

}  // namespace platform::ui
