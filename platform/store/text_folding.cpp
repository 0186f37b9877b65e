/*
 * Compares text without regard to case by converting UTF-8 to ICU's UTF-16 strings and applying
 * full default case folding.
 */
#include "text_folding.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform::store {
namespace {

icu::UnicodeString folded(std::string_view utf8) {
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.foldCase(U_FOLD_CASE_DEFAULT);
  return text;
}

}  // namespace

std::u16string foldCase(std::string_view utf8) {
  const auto text = folded(utf8);
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

bool containsFolded(std::string_view text, const std::u16string& foldedNeedle) {
  // An empty needle matches nothing, and the text is not folded at all in that case.
  if (foldedNeedle.empty()) return false;
  return folded(text).indexOf(foldedNeedle.data(), static_cast<int32_t>(foldedNeedle.size()), 0) >= 0;
}

bool containsCaseInsensitive(std::string_view text, std::string_view needle) {
  // This folds the needle on every call; containsFolded lets a caller fold it once for many texts.
  return containsFolded(text, foldCase(needle));
}

}  // namespace platform::store
