#pragma once

// Two conventions of the application's texts that several screens follow.

#include <string>

namespace ftq {

// The first word of a text: up to the first blank, or the whole text ("EC  Efficacy Count" → "EC").
std::string firstWord(const std::string& text);

// Whether decimal values are shown and exported with a comma: the device language's localized "delemeter"
// is "1". The store always holds a point.
bool decimalCommaShown();

}  // namespace ftq
