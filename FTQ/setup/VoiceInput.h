#pragma once

#include "FTQ/shell/ScreenBase.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class ViewController;
}

namespace ftq {

// Spoken input and leaving, shared by the wizard's screens.

// What a spoken number puts into a field that holds at most `length` characters: a text that is a whole
// number as it is, else its decimal digits joined ("twelve 1 2" → "12"), then its last `length`
// characters. Nothing for a text without digits.
std::optional<std::string> spokenNumberForField(const std::string& text, std::size_t length);

class SpeechControllerDelegate;

// Makes the screen the voice-command controller's delegate again after `seconds` on the main queue, as it
// is when the screen appears; nothing when the screen is gone by then. `note` is written to the console.
void rearmVoiceControlLater(std::weak_ptr<SpeechControllerDelegate> screen, double seconds,
                            const std::string& note = "");

}  // namespace ftq
