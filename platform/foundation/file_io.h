#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The whole file as bytes; nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes a temporary file beside `path` and renames it over `path`, so a reader sees the old file or the
// new one, never half of one. The folder must exist.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
bool writeFileAtomically(const std::filesystem::path& path, std::string_view text);

}  // namespace platform
