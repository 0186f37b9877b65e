/*
 * Bridges UTF-8 strings and the UTF-16 positions the text delegates count in by converting through
 * ICU's UnicodeString. Lengths, range replacement and the last code point's range are all measured
 * on the UTF-16 form, and results are converted back to UTF-8. Splitting into characters uses
 * ICU's root-locale character break iterator.
 */
#include "platform/ui/text_editing.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace platform::ui {
namespace {

icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

int utf16Length(std::string_view text) {
  return toUnicode(text).length();
}

std::optional<std::string> replacingUtf16Range(std::string_view text, TextRange range,
                                               std::string_view replacement) {
  icu::UnicodeString unicode = toUnicode(text);
  // Bounds are in UTF-16 units: on "a😀" (3 units) the range {1, 2} is accepted and {2, 2} is not.
  if (range.location < 0 || range.length < 0 || range.location + range.length > unicode.length()) {
    return std::nullopt;
  }
  unicode.replace(range.location, range.length, toUnicode(replacement));
  return toUtf8(unicode);
}

TextRange lastCharacterRange(std::string_view text) {
  icu::UnicodeString unicode = toUnicode(text);
  if (unicode.isEmpty()) return {0, 0};
  int32_t end = unicode.length();
  // Steps back one code point from the end, so on "a😀" the range is {1, 2}, covering both
  // surrogate halves.
  int32_t start = unicode.moveIndex32(end, -1);
  return {start, end - start};
}

std::vector<std::string> characters(std::string_view text) {
  icu::UnicodeString unicode = toUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::vector<std::string> out;
  // If ICU cannot create the break iterator, the text is split by code point instead, so combining
  // marks then come out as separate pieces.
  if (U_FAILURE(status)) {
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
      out.push_back(toUtf8(unicode.tempSubStringBetween(i, unicode.moveIndex32(i, 1))));
    }
    return out;
  }
  iterator->setText(unicode);
  int32_t start = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
    out.push_back(toUtf8(unicode.tempSubStringBetween(start, end)));
  }
  return out;
}

}  // namespace platform::ui
