#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::ui {

// The screens' view of the main bundle: where a resource file is and what a localized key reads.
std::optional<std::filesystem::path> resourcePath(const std::string& name, const std::string& type);
std::string localizedText(const std::string& key);

}  // namespace platform::ui
