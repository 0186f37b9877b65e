#include "FTQ/shell/SpeechWords.h"

#include "FTQ/app/AppDelegate.h"
#include "platform/foundation/notification_center.h"

namespace ftq {

std::string speechWord(const std::map<std::string, platform::PropertyList>& keys,
                       const std::string& command) {
  auto found = keys.find(command);
  const std::string* word = found == keys.end() ? nullptr : found->second.string();
  return word ? *word : std::string();
}

void postSpeechRecognitionActivation(bool active) {
  platform::NotificationCenter::defaultCenter().post(kSpeechRecognitionActivationNotification,
                                                     {{"isActive", platform::PropertyList(active)}});
}

}  // namespace ftq
