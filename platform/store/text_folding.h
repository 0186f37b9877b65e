#pragma once

#include <string>
#include <string_view>

namespace platform::store {

// Unicode case folding (full folding, so "Straße" and "STRASSE" fold alike) of UTF-8 text.
std::u16string foldCase(std::string_view utf8);

// True when `text` contains `needle` once both are case folded; an empty needle is contained in nothing,
// as the platform's "contains[c]" has it.
bool containsCaseInsensitive(std::string_view text, std::string_view needle);
bool containsFolded(std::string_view text, const std::u16string& foldedNeedle);

}  // namespace platform::store
