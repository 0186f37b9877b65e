#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// What the voice-command controller heard, ready to be matched against the command words.
class HeardWord {
 public:
  // The last word heard, or the whole text when no last word came; nothing when the "SpeechKeys" list
  // cannot be loaded, so that a screen then takes no command.
  static std::optional<HeardWord> recognize(const std::string& word, const std::string& text);

  // The word as it was heard.
  const std::string& asHeard() const { return heard_; }
  // The word upper-cased, as the command words are stored.
  const std::string& spoken() const { return spoken_; }
  const std::map<std::string, platform::PropertyList>& keys() const { return keys_; }
  // The stored word of a command; empty when the list lacks it.
  std::string storedWord(const std::string& command) const { return speechWord(keys_, command); }

  // Whether the word is the stored word of one of the commands (a command without one matches nothing).
  template <std::convertible_to<std::string_view>... Commands>
  bool is(const Commands&... commands) const {
    return (isStoredWordOf(commands) || ...);
  }
  // Whether the word holds the stored word of one of the commands somewhere in it.
  template <std::convertible_to<std::string_view>... Commands>
  bool mentions(const Commands&... commands) const {
    return (holdsStoredWordOf(commands) || ...);
  }

 private:
  HeardWord(std::map<std::string, platform::PropertyList> keys, std::string heard);
  bool isStoredWordOf(std::string_view command) const;
  bool holdsStoredWordOf(std::string_view command) const;

  std::map<std::string, platform::PropertyList> keys_;
  std::string heard_;
  std::string spoken_;
};

// Lets the shared voice-command controller take the next command one second from now.
void resetMatchCountLater();

// Tells the start screen to open (true) or close (false) the voice-command gate.
void postSpeechRecognitionActivation(bool active);

// Opens the voice-command gate on the "activate" word and closes it on the "deactivate" word; true when
// the word was one of the two.
bool switchVoiceGate(const HeardWord& heard);

}  // namespace ftq
