#pragma once

#include <map>
#include <string>

#include "platform/foundation/property_list.h"

namespace ftq {

// The stored word of a command in the "SpeechKeys" list; empty when the list lacks the command or holds
// no text for it, so that it matches nothing.
std::string speechWord(const std::map<std::string, platform::PropertyList>& keys, const std::string& command);

// Tells the start screen to open (true) or close (false) the voice-command gate.
void postSpeechRecognitionActivation(bool active);

}  // namespace ftq
