#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/property_list.h"

namespace ftq {

// The stored word of a command in the "SpeechKeys" list; empty when the list lacks the command or holds
// no text for it, so that it matches nothing.
std::string speechWord(const std::map<std::string, platform::PropertyList>& keys, const std::string& command);

// Whether `word` is the stored word of any of the commands.
bool isSpeechWordOf(const std::map<std::string, platform::PropertyList>& keys, const std::string& word,
                    std::initializer_list<const char*> commands);

// The number a spoken word stands for: a word the list holds (lower-cased) stands for its stored value,
// any other word for itself; nothing when that is no whole number.
std::optional<std::int64_t> spokenNumber(const std::map<std::string, platform::PropertyList>& keys,
                                         const std::string& word);

// Lets the shared voice-command controller take the next command one second from now.
void resetMatchCountLater();

// Tells the start screen to open (true) or close (false) the voice-command gate.
void postSpeechRecognitionActivation(bool active);

}  // namespace ftq
