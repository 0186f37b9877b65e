#include "FTQ/shell/SpeechWords.h"

#include <algorithm>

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
    return !stored.empty() && word == stored;
  });
}

std::optional<std::int64_t> spokenNumber(const std::map<std::string, platform::PropertyList>& keys,
                                         const std::string& word) {
  const std::string lower = platform::lowercased(word);
  return platform::parseStrictInteger(keys.contains(lower) ? speechWord(keys, lower) : word);
}

void resetMatchCountLater() {
  platform::asyncAfter(1.0, [] { sharedSpeechController().matchCount = 0; });
}

void postSpeechRecognitionActivation(bool active) {
  platform::NotificationCenter::defaultCenter().post(kSpeechRecognitionActivationNotification,
                                                     {{"isActive", platform::PropertyList(active)}});
}

}  // namespace ftq
