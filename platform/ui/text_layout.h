#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

// Text laid out in one font, wrapped at word boundaries to a width, as the screen's text system places
// it. Measures with the installed fonts (the system font is DejaVu Sans), so a renderer using the same
// fonts draws the same lines.
class TextLayout {
 public:
  // A width of 0 or less (or infinity) lays the text out without wrapping.
  TextLayout(std::string_view text, const Font& font, double width);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The bounding size of the laid-out lines; the empty text has no size.
  Size size() const;
  // The character position (in UTF-16 units, as text ranges count) closest to a point in the layout's
  // coordinates; points beyond the text give its end.
  std::size_t characterIndexNearest(Point point) const;
  // The end (UTF-16 units) of the character whose box holds or is nearest to the point.
  std::size_t characterEndAt(Point point) const;

  // As a text view answers: the position closest to a point, nothing for the empty text (it has no
  // position to be near).
  std::optional<std::size_t> closestPosition(Point point) const;
  // The character (start and length in UTF-16 units) at a point; nothing where no character is: in the
  // empty text, or above or below the lines. A point beside a line takes that line's nearest character.
  std::optional<TextRange> characterRangeAt(Point point) const;

  // Caret positions (UTF-16 units, as text ranges count; the text's length is its end), as the keys of a
  // text view move the caret:
  // where the caret before `position` stands: a line high, no wide; at the end of a text that ends in a line
  // break, on the empty line after it.
  Rect caretRect(std::size_t position) const;
  // The position one character (a whole cluster) after (`direction` 1) or before (-1) `position`, held
  // within the text.
  std::size_t positionBeside(std::size_t position, int direction) const;
  // The position `lines` lines below (negative: above) `position`, nearest to its caret across the line;
  // a move past the first line gives the text's start, past the last its end.
  std::size_t positionLinesAway(std::size_t position, int lines) const;
  // Where the line holding `position` starts and where it ends (before a line break that ends it).
  std::size_t lineStart(std::size_t position) const;
  std::size_t lineEnd(std::size_t position) const;

 private:
  int byteIndexOf(std::size_t position) const;
  std::size_t positionOfByte(int byteIndex) const;
  int lineIndexOf(std::size_t position) const;

  std::pair<std::size_t, int> characterAt(Point point) const;
  std::size_t utf16OffsetAfter(std::size_t byteIndex, int characters) const;

  struct Impl;
  std::string text_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
