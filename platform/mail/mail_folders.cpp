/*
 * Keeps messages as files under a mail root, one subfolder per MailFolder. directory() creates a
 * folder and restricts the root's parent, the root and the folder to the owner; store() and move()
 * go through it, while list() and read() build paths directly and so create nothing. Names come
 * from freshName, and read() and move() check them with isMessageName first, so a caller's name
 * cannot reach outside its folder.
 */
#include "platform/mail/mail_folders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"

namespace platform::mail {
namespace {

const char* folderName(MailFolder folder) {
  switch (folder) {
    case MailFolder::outbox:
      return "Outbox";
    case MailFolder::sent:
      return "Sent";
    case MailFolder::drafts:
      return "Drafts";
  }
  // Reached only for a value outside the enum's three.
  return "Outbox";
}

std::string freshName(Date storedAt) {
  // One generator per thread, seeded once, so concurrent stores need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[64];
  // Milliseconds zero-padded to 12 digits, so sorting the names sorts them by time: 1.5 s gives
  // "000000001500-" followed by 16 hex digits and ".eml".
  std::snprintf(name, sizeof name, "%012lld-%016llx.eml",
                static_cast<long long>(std::floor(storedAt.secondsSince1970 * 1000)),
                static_cast<unsigned long long>(random()));
  return name;
}

}  // namespace

MailFolders::MailFolders(std::filesystem::path mailDirectory) : root_(std::move(mailDirectory)) {}

MailFolders MailFolders::ofCurrentContainer() {
  return MailFolders(Container::current().root() / "Library" / "Mail");
}

std::filesystem::path MailFolders::directory(MailFolder folder) const {
  std::filesystem::path path = root_ / folderName(folder);
  // The root's own parents (the container's Library) are made owner-only too.
  createPrivateDirectories(path);
  for (const auto& owned : {root_.parent_path(), root_, path}) restrictToOwner(owned);
  return path;
}

bool MailFolders::isMessageName(std::string_view name) {
  // At least one character must come before ".eml".
  if (name.size() < 5 || !name.ends_with(".eml")) return false;
  return std::all_of(name.begin(), name.end() - 4,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

std::optional<std::string> MailFolders::store(MailFolder folder, std::string_view messageText,
                                              Date storedAt) const {
  const std::filesystem::path path = directory(folder);
  std::string name = freshName(storedAt);
  while (std::filesystem::exists(path / name)) name = freshName(storedAt);
  if (!writeFileAtomically(path / name, messageText)) return std::nullopt;
  return name;
}

std::vector<std::string> MailFolders::list(MailFolder folder) const {
  std::vector<std::string> names;
  std::error_code error;
  // Looking leaves nothing behind: a folder never written to does not exist.
  for (const auto& entry : std::filesystem::directory_iterator(root_ / folderName(folder), error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && isMessageName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> MailFolders::read(MailFolder folder, std::string_view name) const {
  if (!isMessageName(name)) return std::nullopt;
  return readFile(root_ / folderName(folder) / name);
}

bool MailFolders::move(std::string_view name, MailFolder from, MailFolder to) const {
  if (!isMessageName(name)) return false;
  std::error_code error;
  // directory() makes the target folder exist; a missing source fails the rename and returns
  // false.
  std::filesystem::rename(directory(from) / name, directory(to) / name, error);
  return !error;
}

}  // namespace platform::mail
