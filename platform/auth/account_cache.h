#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/auth/expected.h"

namespace platform::auth {

// What the sign-in library keeps of an account between runs: who it is and the refresh token that renews
// it without the person.
struct CachedAccount {
  std::string identifier{};  // unique per person and tenant
  std::optional<std::string> username{};
  std::string clientId{};
  std::string authority{};  // Authority::url()
  std::string refreshToken{};
  // What the provider granted with the refresh token; nothing for an entry stored before it was kept.
  std::optional<std::vector<std::string>> grantedScopes{};
  // Whom the interactive sign-in's ID token named, to hold every renewal to the same person: its issuer
  // ("iss"), subject ("sub") and object identifier ("oid", when it had one), and the nonce the sign-in
  // sent. Nothing for an entry stored before they were kept.
  std::optional<std::string> issuer{};
  std::optional<std::string> subject{};
  std::optional<std::string> objectId{};
  std::optional<std::string> nonce{};

  friend bool operator==(const CachedAccount&, const CachedAccount&) = default;
};

// The accounts of every client of this installation, in one JSON file of the container, in the order
// they first signed in. Safe from any thread; every call reads or writes the file, so a new application
// object (or a restarted process) sees what an earlier one stored.
class AccountCache {
 public:
  // <Application Support>/SignIn/accounts.json of the current container.
  static std::filesystem::path defaultFile();

  explicit AccountCache(std::filesystem::path file) : file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

  // No file yet: no accounts. A file that cannot be read as a cache: ErrorCode::cacheUnavailable.
  Expected<std::vector<CachedAccount>> accounts() const;
  // Replaces the entry of the same identifier, client and authority, or appends one.
  std::optional<platform::Error> store(const CachedAccount& account) const;
  // Forgets the entry of that identifier, client and authority with its refresh token; nothing to forget
  // is no error.
  std::optional<platform::Error> remove(const std::string& identifier, const std::string& clientId,
                                        const std::string& authority) const;

 private:
  std::filesystem::path file_;
};

}  // namespace platform::auth
