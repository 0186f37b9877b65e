#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The whole file as bytes; nothing when it cannot be read or is no regular file (a folder, a named pipe).
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes a temporary file beside `path` and renames it over `path`, so a reader sees the old file or the
// new one, never half of one. The folder must exist. Every file of the container holds the person's data,
// so the file is readable and writable by its owner only (0600), from its creation on; a file that was
// wider before is narrowed by the rewrite, never widened.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
bool writeFileAtomically(const std::filesystem::path& path, std::string_view text);

// As writeFileAtomically, and on disk before it returns: the file is flushed before it is renamed into
// place, and its folder after, so a power loss right after cannot take it back.
bool writeFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
bool writeFileDurably(const std::filesystem::path& path, std::string_view text);

// A new content of a file, written and flushed beside it but not yet in its place: for a change that must
// go together with a write elsewhere. put() renames it over the file, which takes no further room on the
// disk, and flushes the folder. Destroyed without being put, it is removed and the file stays as it was.
class StagedFile {
 public:
  // Nothing when the content cannot be written (a full disk, say); nothing is then left behind.
  static std::optional<StagedFile> write(const std::filesystem::path& path,
                                         std::span<const std::uint8_t> bytes);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // False when the rename or the folder's flush fails; after a failed rename the staged content is removed.
  // Once only.
  bool put();

 private:
  StagedFile(std::filesystem::path path, std::filesystem::path temporary);
  void discard();

  std::filesystem::path path_;
  std::filesystem::path temporary_;  // empty once put or discarded
};

// Flushes a folder's entries (files made, renamed or removed in it) to disk.
bool syncFolder(const std::filesystem::path& folder);

// Whether the file name is one writeFileAtomically gives its temporary file: a write that was cut off
// (the process killed) leaves such a file behind.
bool isTemporaryWriteName(const std::string& fileName);

// Takes a damaged file out of the way under a name of its own beside it ("index.json" becomes
// "index.damaged-1.json", then "-2", ...), so that nothing ever writes over it and it can be looked at; the
// rename is on disk when this returns. The name it now has, or nothing when it could not be moved.
std::optional<std::filesystem::path> setDamagedFileAside(const std::filesystem::path& path);

// Where a set-aside file's number goes: "index.json" becomes "index.damaged-1.json", a name without a
// meaningful extension ("Field.sqlite-wal") becomes "Field.sqlite-wal.damaged-1".
enum class DamagedNumber { kBeforeExtension, kAtEnd };

// A file that was set aside: where it was, and where it is now.
struct FileAside {
  std::filesystem::path from;
  std::filesystem::path to;
};

// As setDamagedFileAside, for files that belong together (a log and its index): the first is the damaged
// one, the others follow it when they exist, all under one number that none of their set-aside names has
// taken yet (a follower set aside earlier without its first is never written over either). The files moved,
// the first one first; nothing when the first could not be moved.
std::vector<FileAside> setDamagedFilesAside(std::span<const std::filesystem::path> files,
                                            DamagedNumber number);

// Whether the path is a file holding at least one byte.
bool hasContent(const std::filesystem::path& file);

// Makes the folder and its missing parents, each open to its owner only (0700). Folders that exist
// already are left as they are. False when the folder cannot be made.
bool createPrivateDirectories(const std::filesystem::path& directory);

// Makes `root / relative` as createPrivateDirectories does, and narrows the root and every folder from it
// down to the one made to their owner (an earlier version may have made them wider). False when the
// folder cannot be made.
bool createPrivateDirectoriesBelow(const std::filesystem::path& root, const std::filesystem::path& relative);

// Appends the text to the file, which is made readable and writable by its owner only (0600) when it is
// new, and narrowed to that when it was wider. The folder must exist. False when nothing was written.
bool appendToOwnerOnlyFile(const std::filesystem::path& path, std::string_view text);

// Makes an empty file readable and writable by its owner only (0600), for a program that then fills it
// itself. A file that exists is left alone. False when it neither exists nor can be made.
bool createOwnerOnlyFile(const std::filesystem::path& path);

// Takes every permission of the group and of others away; the owner's stay. Nothing when the file or
// folder does not exist.
void restrictToOwner(const std::filesystem::path& path);

}  // namespace platform
