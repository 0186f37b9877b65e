/*
 * Writes files so a reader never sees half of one: the content goes to a hidden sibling created
 * owner-only with O_EXCL and is then renamed over the target. The durable path also flushes the
 * file before the rename and its folder after, through StagedFile. A StagedFile holds the staged
 * name until put() renames it or discard() removes it, and its move operations hand that name over
 * so only one object ever removes it. The remaining functions set damaged files aside under
 * numbered names, create owner-only folders and files, and strip group and other permissions.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <utility>

namespace platform {
namespace {

// Read and write for the owner only (0600), used both when a file is created and by fchmod when an
// existing file is narrowed for appending.
constexpr mode_t kOwnerOnlyFile = S_IRUSR | S_IWUSR;
// The bits restrictToOwner removes; the owner's bits are left untouched.
constexpr auto kGroupAndOthers = std::filesystem::perms::group_all | std::filesystem::perms::others_all;

// Part of every temporary name, and what isTemporaryWriteName searches for to recognise files left
// behind by interrupted writes.
constexpr std::string_view kTemporaryMark = ".tmp-";

// A name no other writer, in this process or another, uses at the same time.
std::filesystem::path temporarySibling(const std::filesystem::path& path) {
  // The process id separates processes and this counter separates calls within one. For
  // "a/index.json" in process 42, the first call gives "a/.index.json.tmp-42-0"; the leading dot
  // together with the mark is what isTemporaryWriteName matches.
  static std::atomic<std::uint64_t> counter{0};
  auto name = "." + path.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) +
              "-" + std::to_string(counter.fetch_add(1));
  return path.parent_path() / name;
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // write may accept fewer bytes than asked, so the span is advanced by the count written and
    // the loop goes on until nothing is left.
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    // A call interrupted by a signal is retried; any other error, or a zero count, gives false.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Created owner-only from the first byte: a file that is opened wider and narrowed afterwards can be
// read by anyone in between.
bool writeOwnerOnlyFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool flush) {
  // O_EXCL fails when the name already exists, so nothing already there, including a symbolic
  // link, is ever written through.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnlyFile);
  if (descriptor < 0) return false;
  const bool written = writeAll(descriptor, bytes) && (!flush || ::fsync(descriptor) == 0);
  // The descriptor is closed even after a failed write, and a failing close also makes the whole
  // call fail.
  return ::close(descriptor) == 0 && written;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  // A view of the text's own bytes, not a copy, so it is valid only while the text is.
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The durable write stages its content and puts it in place at once.
bool writeThroughTemporary(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           bool flush) {
  if (flush) {
    // The durable case goes through StagedFile, which flushes the file before put() renames it and
    // flushes the folder afterwards.
    auto staged = StagedFile::write(path, bytes);
    return staged && staged->put();
  }
  const std::filesystem::path temporary = temporarySibling(path);
  const bool written = writeOwnerOnlyFile(temporary, bytes, false);
  std::error_code error;
  // The rename is only tried after a complete write, so the target is replaced either by the whole
  // new content or not at all.
  if (written) std::filesystem::rename(temporary, path, error);
  if (!written || error) {
    // On either failure the temporary is removed so no stray file stays beside the target; the
    // result of this removal overwrites error but does not matter, since the call returns false in
    // any case.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

std::optional<StagedFile> StagedFile::write(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = temporarySibling(path);
  // The constructor is private, so a StagedFile exists only once its content has been written and
  // flushed.
  if (writeOwnerOnlyFile(temporary, bytes, true)) return StagedFile(path, std::move(temporary));
  std::error_code ignored;
  // writeOwnerOnlyFile may have created the file before failing to write or flush it.
  std::filesystem::remove(temporary, ignored);
  return std::nullopt;
}

StagedFile::StagedFile(std::filesystem::path path, std::filesystem::path temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, {})) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    // The staged file this object held is removed before it takes over the other's.
    discard();
    path_ = std::move(other.path_);
    temporary_ = std::exchange(other.temporary_, {});
  }
  return *this;
}

StagedFile::~StagedFile() {
  discard();
}

void StagedFile::discard() {
  // An empty name means the file was put or already discarded, so a second call does nothing.
  if (temporary_.empty()) return;
  std::error_code ignored;
  // The name is cleared before the removal, so a failed removal is not tried again.
  std::filesystem::remove(std::exchange(temporary_, {}), ignored);
}

bool StagedFile::put() {
  // A second put, or a put after a failed one, returns false.
  if (temporary_.empty()) return false;
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) {
    discard();
    return false;
  }
  // Cleared so the destructor does not remove the file that now sits at path_.
  temporary_.clear();
  // A bare file name has an empty parent path, so "." stands for the current folder. Once the
  // rename has succeeded, false here means only that the folder's flush failed.
  return syncFolder(path_.parent_path().empty() ? "." : path_.parent_path());
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  // A folder cannot be read as a file, and a named pipe nobody writes to would wait for ever.
  std::error_code error;
  // is_regular_file follows symbolic links, so a link to a regular file is read as well.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Reads to end of file; reaching the end sets eof, which is not an error, and only bad() marks a
  // failed read.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return writeThroughTemporary(path, bytes, false);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view text) {
  return writeThroughTemporary(path, bytesOf(text), false);
}

bool writeFileDurably(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return writeThroughTemporary(path, bytes, true);
}

bool writeFileDurably(const std::filesystem::path& path, std::string_view text) {
  return writeThroughTemporary(path, bytesOf(text), true);
}

bool syncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
}

std::optional<std::filesystem::path> setDamagedFileAside(const std::filesystem::path& path) {
  // A span of one path, numbered before the extension.
  const auto moved = setDamagedFilesAside(std::span(&path, 1), DamagedNumber::kBeforeExtension);
  if (moved.empty()) return std::nullopt;
  return moved.front().to;
}

std::vector<FileAside> setDamagedFilesAside(std::span<const std::filesystem::path> files,
                                            DamagedNumber number) {
  if (files.empty()) return {};
  // Every set-aside name goes in the first file's folder.
  const auto folder =
      files.front().parent_path().empty() ? std::filesystem::path(".") : files.front().parent_path();
  const auto asideName = [&](const std::filesystem::path& path, int n) {
    const std::string mark = ".damaged-" + std::to_string(n);
    // With n = 1, "Field.sqlite-wal" becomes "Field.sqlite-wal.damaged-1" here, while the other
    // branch turns "index.json" into "index.damaged-1.json".
    if (number == DamagedNumber::kAtEnd) return folder / (path.filename().string() + mark);
    return folder / (path.stem().string() + mark + path.extension().string());
  };
  std::error_code error;
  // Tries 1, 2, 3, and so on until no file of the set has its set-aside name taken, so all of the
  // files share one number.
  for (int n = 1;; ++n) {
    const bool taken = std::any_of(files.begin(), files.end(), [&](const auto& path) {
      return std::filesystem::exists(asideName(path, n), error);
    });
    // If a name cannot be checked, the call ends with nothing moved.
    if (error) return {};
    if (taken) continue;
    std::vector<FileAside> moved;
    for (const auto& path : files) {
      const auto to = asideName(path, n);
      // A follower that does not exist fails to rename and is skipped; the next rename overwrites
      // error.
      std::filesystem::rename(path, to, error);
      if (!error) {
        moved.push_back({path, to});
      } else if (moved.empty()) {
        return {};  // the damaged file itself stays where it is, and so do the files that follow it
      }
    }
    // The result of the flush is not checked; the files moved are returned either way.
    syncFolder(folder);
    return moved;
  }
}

bool hasContent(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  // A missing file, a folder and an empty file all give false.
  return !error && size > 0;
}

bool isTemporaryWriteName(const std::string& fileName) {
  // A name such as ".index.json.tmp-42-0" matches.
  return fileName.starts_with(".") && fileName.find(kTemporaryMark) != std::string::npos;
}

bool createPrivateDirectories(const std::filesystem::path& directory) {
  std::error_code error;
  // An existing folder is accepted with whatever permissions it has.
  if (std::filesystem::is_directory(directory, error)) return true;
  // Parents are made first by recursion. The root's parent is the root itself, which stops the
  // climb.
  if (directory.has_parent_path() && directory.parent_path() != directory &&
      !createPrivateDirectories(directory.parent_path())) {
    return false;
  }
  // EEXIST covers a folder another writer made in the meantime, and the check below still rejects
  // a file that holds the name.
  if (::mkdir(directory.c_str(), S_IRWXU) == 0 || errno == EEXIST) {
    return std::filesystem::is_directory(directory, error);
  }
  return false;
}

bool createPrivateDirectoriesBelow(const std::filesystem::path& root, const std::filesystem::path& relative) {
  // The narrowing below runs even when making the folder failed, for every level that exists.
  const bool made = createPrivateDirectories(root / relative);
  std::filesystem::path folder = root;
  // The root is narrowed first, then each component of relative on the way down.
  restrictToOwner(folder);
  for (const auto& part : relative) {
    folder /= part;
    restrictToOwner(folder);
  }
  return made;
}

bool appendToOwnerOnlyFile(const std::filesystem::path& path, std::string_view text) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kOwnerOnlyFile);
  if (descriptor < 0) return false;
  const bool narrowed = ::fchmod(descriptor, kOwnerOnlyFile) == 0;
  const bool written = writeAll(descriptor, bytesOf(text));
  return ::close(descriptor) == 0 && narrowed && written;
}

bool createOwnerOnlyFile(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnlyFile);
  if (descriptor >= 0) return ::close(descriptor) == 0;
  // errno is read at once, before other calls can change it.
  const bool exists = errno == EEXIST;
  std::error_code error;
  // An existing folder or other non-regular entry gives false.
  return exists && std::filesystem::is_regular_file(path, error);
}

void restrictToOwner(const std::filesystem::path& path) {
  std::error_code ignored;  // a file that is not there has nobody to hide from
  // With remove, only the listed bits are cleared.
  std::filesystem::permissions(path, kGroupAndOthers, std::filesystem::perm_options::remove, ignored);
}

}  // namespace platform
