#pragma once

// The voice-command controller is one for the whole process: a test that leaves its latch closed, its gate
// shut or a screen as its delegate would silence the spoken commands of the tests after it. Screen fixtures
// put it back as the application starts it.

#include "FTQ/shell/SpeechController.h"

namespace ftq::testing {

inline void resetVoiceCommands() {
  auto& speech = sharedSpeechController();
  speech.isActivate = true;
  speech.matchCount = 0;
  speech.isNew = false;
  speech.delegate.reset();
}

}  // namespace ftq::testing
