/*
 * Forwards to the main bundle: resourcePath gives the path of a named resource of a type, or
 * nothing, and localizedText gives the localized string for a key.
 */
#include "platform/ui/resources.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/localized_string.h"

namespace platform::ui {

std::optional<std::filesystem::path> resourcePath(const std::string& name, const std::string& type) {
  return platform::Bundle::main().pathForResource(name, type);
}

std::string localizedText(const std::string& key) {
  return platform::localizedString(key);
}

}  // namespace platform::ui
