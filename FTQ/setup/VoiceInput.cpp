/*
 * Helpers the wizard's screens share for voice input. One turns recognised text into a number that
 * fits a field by keeping its last characters. The other hands the voice-command controller back
 * to a screen after a delay, through a weak pointer.
 */
#include "FTQ/setup/VoiceInput.h"

#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/Utilities.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_editing.h"

namespace ftq {

std::optional<std::string> spokenNumberForField(const std::string& text, std::size_t length) {
  std::string number = text;
  if (!platform::parseStrictInteger(text)) {
    auto digits = digitsOnlyInt(text);
    if (!digits) return std::nullopt;
    number = std::to_string(*digits);
  }
  auto characters = platform::ui::characters(number);
  std::string tail;
  // Only the tail is kept: with length 2, "2024" gives characters 2 and 3, so "24"; a shorter text
  // is kept whole.
  for (std::size_t i = characters.size() > length ? characters.size() - length : 0; i < characters.size();
       ++i) {
    tail += characters[i];
  }
  return tail;
}

void rearmVoiceControlLater(std::weak_ptr<SpeechControllerDelegate> screen, double seconds,
                            const std::string& note) {
  platform::asyncAfter(seconds, [screen = std::move(screen), note] {
    auto delegate = screen.lock();
    if (!delegate) return;
    auto& speech = sharedSpeechController();
    // The controller is marked as not new and the screen becomes its delegate again, on the main
    // queue.
    speech.isNew = false;
    speech.delegate = delegate;
    if (!note.empty()) platform::console::writeLine(note);
  });
}


}  // namespace ftq
