#include "platform/ui/resources.h"

#if __has_include("platform/foundation/bundle.h") && __has_include("platform/foundation/localized_string.h")
#include "platform/foundation/bundle.h"
#include "platform/foundation/localized_string.h"
#define FTQ_UI_HAS_BUNDLE 1
#else
#include <cstdlib>
#endif

namespace platform::ui {

#ifdef FTQ_UI_HAS_BUNDLE

std::optional<std::filesystem::path> resourcePath(const std::string& name, const std::string& type) {
  auto path = platform::Bundle::main().pathForResource(name, type);
  if (!path) return std::nullopt;
  return std::filesystem::path(*path);
}

std::string localizedText(const std::string& key) {
  return platform::localizedString(key);
}

#else

// Until the foundation's bundle exists: the folder named by FTQ_RESOURCES, and keys shown as themselves.
std::optional<std::filesystem::path> resourcePath(const std::string& name, const std::string& type) {
  const char* folder = std::getenv("FTQ_RESOURCES");
  if (folder == nullptr) return std::nullopt;
  std::filesystem::path path = std::filesystem::path(folder) / (name + "." + type);
  if (!std::filesystem::exists(path)) return std::nullopt;
  return path;
}

std::string localizedText(const std::string& key) {
  return key;
}

#endif

}  // namespace platform::ui
