/*
 * Cuts a text at its first blank and reads the localized switch for decimal commas.
 */
#include "FTQ/app/TextConventions.h"

#include "platform/ui/resources.h"

namespace ftq {

std::string firstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

bool decimalCommaShown() {
  return platform::ui::localizedText("delemeter") == "1";
}

}  // namespace ftq
