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
// new one, never half of one. The folder must exist. Every file of the container holds the person's data,
// so the file is readable and writable by its owner only (0600), from its creation on; a file that was
// wider before is narrowed by the rewrite, never widened.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
bool writeFileAtomically(const std::filesystem::path& path, std::string_view text);

// Makes the folder and its missing parents, each open to its owner only (0700). Folders that exist
// already are left as they are. False when the folder cannot be made.
bool createPrivateDirectories(const std::filesystem::path& directory);

// Makes an empty file readable and writable by its owner only (0600), for a program that then fills it
// itself. A file that exists is left alone. False when it neither exists nor can be made.
bool createOwnerOnlyFile(const std::filesystem::path& path);

// Takes every permission of the group and of others away; the owner's stay. Nothing when the file or
// folder does not exist.
void restrictToOwner(const std::filesystem::path& path);

}  // namespace platform
