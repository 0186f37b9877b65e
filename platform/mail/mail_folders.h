#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/date.h"

namespace platform::mail {

enum class MailFolder { outbox, sent, drafts };

// The mail folders of the container, Library/Mail/{Outbox,Sent,Drafts}: one ".eml" file per written
// message, named by the time it was stored and a random part (never by anything typed). The folders are
// the owner's only (0700): messages hold personal data.
class MailFolders {
 public:
  explicit MailFolders(std::filesystem::path mailDirectory);
  // Library/Mail of the current container.
  static MailFolders ofCurrentContainer();

  // Created when asked for; listing and reading create nothing.
  std::filesystem::path directory(MailFolder folder) const;
  // Writes the message atomically under a fresh name; that name, or nothing when it could not be written.
  std::optional<std::string> store(MailFolder folder, std::string_view messageText, Date storedAt) const;
  // The names in the folder, oldest first.
  std::vector<std::string> list(MailFolder folder) const;
  // A message by the name list() gave; nothing for any other name (no paths, no "..").
  std::optional<std::string> read(MailFolder folder, std::string_view name) const;
  bool move(std::string_view name, MailFolder from, MailFolder to) const;

  // Whether `name` has the form of a stored message's name.
  static bool isMessageName(std::string_view name);

 private:
  std::filesystem::path root_;
};

}  // namespace platform::mail
