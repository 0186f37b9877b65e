/*
 * Picks the English or German wording by the device profile's language and fills its "%@"
 * placeholders in order.
 */
#include "platform/foundation/system_text.h"

#include "platform/foundation/device_profile.h"

namespace platform {

bool deviceSpeaksGerman() {
  return DeviceProfile::current().language.starts_with("de");
}

std::string inDeviceLanguage(const SystemText& text, std::initializer_list<std::string_view> arguments) {
  const std::string_view words = deviceSpeaksGerman() ? text.german : text.english;
  std::string filled;
  filled.reserve(words.size());
  const auto* argument = arguments.begin();
  for (std::size_t at = 0; at < words.size(); ++at) {
    // Once the arguments run out, a further "%@" stays as written: with the single argument
    // "Photos", "%@ and %@" becomes "Photos and %@".
    if (words.compare(at, 2, "%@") == 0 && argument != arguments.end()) {
      filled += *argument++;
      ++at;
    } else {
      filled += words[at];
    }
  }
  return filled;
}

}  // namespace platform
