/*
 * Helpers for screens that match what the controller heard against the "SpeechKeys" command words.
 * HeardWord holds one loaded copy of the list and the upper-cased word, so one recognition is
 * checked against many commands without reloading. is() asks for equality, mentions() for a
 * substring. A command without stored text yields the empty word, which every matcher rejects. The
 * free functions post the gate notification and re-arm the controller's one-shot latch.
 */
#include "FTQ/shell/SpeechWords.h"

#include <algorithm>
#include <utility>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/text.h"

namespace ftq {

std::string speechWord(const std::map<std::string, platform::PropertyList>& keys,
                       const std::string& command) {
  auto found = keys.find(command);
  const std::string* word = found == keys.end() ? nullptr : found->second.string();
  return word ? *word : std::string();
}

bool isSpeechWordOf(const std::map<std::string, platform::PropertyList>& keys, const std::string& word,
                    std::initializer_list<const char*> commands) {
  return std::any_of(commands.begin(), commands.end(), [&](const char* command) {
    const std::string stored = speechWord(keys, command);
    // Rejecting the empty stored word keeps an empty heard word from matching a command that has
    // none.
    return !stored.empty() && word == stored;
  });
}

std::optional<std::int64_t> spokenNumber(const std::map<std::string, platform::PropertyList>& keys,
                                         const std::string& word) {
  const std::string lower = platform::lowercased(word);
  // The key is looked up lower-cased: "TWO" finds "two" and parses its stored text, say "2" giving
  // 2; "17", being no key, parses as 17.
  return platform::parseStrictInteger(keys.contains(lower) ? speechWord(keys, lower) : word);
}

std::optional<HeardWord> HeardWord::recognize(const std::string& word, const std::string& text) {
  auto keys = loadSpeechKeys();
  if (!keys) return std::nullopt;
  // An empty last word falls back to the whole text: word "" with text "go back" is matched as "go
  // back".
  return HeardWord(std::move(*keys), word.empty() ? text : word);
}

HeardWord::HeardWord(std::map<std::string, platform::PropertyList> keys, std::string heard)
    : keys_(std::move(keys)), heard_(std::move(heard)), spoken_(platform::uppercased(heard_)) {}

bool HeardWord::isStoredWordOf(std::string_view command) const {
  const std::string stored = storedWord(std::string(command));
  return !stored.empty() && spoken_ == stored;
}

bool HeardWord::holdsStoredWordOf(std::string_view command) const {
  const std::string stored = storedWord(std::string(command));
  // Substring test: "PLEASE NEXT" holds a stored "NEXT".
  return !stored.empty() && spoken_.find(stored) != std::string::npos;
}

void resetMatchCountLater() {
  // Reached through the shared instance, so the one-second-later write lands on the controller in
  // use then.
  platform::asyncAfter(1.0, [] { sharedSpeechController().matchCount = 0; });
}

void postSpeechRecognitionActivation(bool active) {
  platform::NotificationCenter::defaultCenter().post(kSpeechRecognitionActivationNotification,
                                                     {{"isActive", platform::PropertyList(active)}});
}

bool switchVoiceGate(const HeardWord& heard) {
  if (!heard.is("activate", "deactivate")) return false;
  // When both words match, as when they are stored alike, "activate" wins and the gate opens.
  postSpeechRecognitionActivation(heard.is("activate"));
  return true;
}

}  // namespace ftq
