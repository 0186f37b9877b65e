/*
 * Keeps signed-in accounts as a JSON object whose "accounts" array holds one entry per identifier,
 * client and authority. Every public call takes one process-wide lock, reads the whole file
 * through readAccounts (fromJSON per entry), changes the list in memory and, for store and remove,
 * writes the whole list back through writeAccounts (toJSON). The lock therefore spans each
 * read-modify-write, and no call keeps accounts in memory between calls.
 */
#include "platform/auth/account_cache.h"

#include <algorithm>
#include <array>
#include <utility>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/auth/auth_error.h"
#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"

namespace platform::auth {
namespace {

// One lock for every cache file: they are small and rarely written, and a read-modify-write of one file
// must not interleave with another.
std::mutex& cacheMutex() {
  // A function-local static is built on first use, so there is one mutex per process.
  static std::mutex mutex;
  return mutex;
}

// The entry's optional texts by their keys in the file.
template <class Account>
auto optionalTexts(Account& account) {
  // Pairs each key with a pointer to its optional member. The template serves both toJSON, which
  // reads through a const account, and fromJSON, which writes through a mutable one.
  return std::array{std::pair{"username", &account.username}, std::pair{"issuer", &account.issuer},
                    std::pair{"subject", &account.subject}, std::pair{"objectId", &account.objectId},
                    std::pair{"nonce", &account.nonce}};
}

nlohmann::json toJSON(const CachedAccount& account) {
  nlohmann::json entry = {{"identifier", account.identifier},
                          {"clientId", account.clientId},
                          {"authority", account.authority},
                          {"refreshToken", account.refreshToken}};
  // The scopes are written only when set, even as an empty list. An entry without the key reads
  // back as no scopes, which is kept apart from an empty list.
  if (account.grantedScopes) entry["grantedScopes"] = *account.grantedScopes;
  for (const auto& [key, value] : optionalTexts(account)) {
    if (*value) entry[key] = **value;
  }
  return entry;
}

std::optional<CachedAccount> fromJSON(const nlohmann::json& entry) {
  // A missing or non-string required key rejects the whole entry.
  if (!entry.is_object()) return std::nullopt;
  for (const char* key : {"identifier", "clientId", "authority", "refreshToken"}) {
    if (!entry.contains(key) || !entry[key].is_string()) return std::nullopt;
  }
  CachedAccount account;
  account.identifier = entry["identifier"];
  account.clientId = entry["clientId"];
  account.authority = entry["authority"];
  account.refreshToken = entry["refreshToken"];
  for (const auto& [key, value] : optionalTexts(account)) {
    // An optional text of the wrong type is skipped and stays empty; it does not reject the entry.
    if (auto found = entry.find(key); found != entry.end() && found->is_string()) *value = found->get<std::string>();
  }
  if (auto granted = entry.find("grantedScopes"); granted != entry.end() && granted->is_array()) {
    std::vector<std::string> scopes;
    for (const auto& scope : *granted) {
      // Non-string items are dropped, so ["a", 1, "b"] reads as {"a", "b"}.
      if (scope.is_string()) scopes.push_back(scope.get<std::string>());
    }
    account.grantedScopes = std::move(scopes);
  }
  return account;
}

Expected<std::vector<CachedAccount>> readAccounts(const std::filesystem::path& file) {
  std::error_code ignored;
  // A file that does not exist yet is no error but an empty list.
  if (!std::filesystem::exists(file, ignored)) return std::vector<CachedAccount>{};
  auto unreadable = [&file] {
    return makeError(ErrorCode::cacheUnavailable, "The account cache " + file.string() + " cannot be read.");
  };
  auto text = readFile(file);
  if (!text) return unreadable();
  // Without exceptions, malformed text parses to a discarded value. That value is no object, so it
  // falls into unreadable().
  nlohmann::json document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || !document["accounts"].is_array()) return unreadable();
  std::vector<CachedAccount> accounts;
  for (const auto& entry : document["accounts"]) {
    auto account = fromJSON(entry);
    // One bad entry fails the whole read. Because store and remove stop on a read error, a damaged
    // file is left as it was and never overwritten.
    if (!account) return unreadable();
    accounts.push_back(std::move(*account));
  }
  return accounts;
}

bool isEntry(const CachedAccount& cached, const std::string& identifier, const std::string& clientId,
             const std::string& authority) {
  // All three must match: the same identifier under another authority is a separate entry.
  return cached.identifier == identifier && cached.clientId == clientId && cached.authority == authority;
}

std::optional<platform::Error> writeAccounts(const std::filesystem::path& file,
                                             const std::vector<CachedAccount>& accounts) {
  nlohmann::json document = {{"accounts", nlohmann::json::array()}};
  for (const auto& entry : accounts) document["accounts"].push_back(toJSON(entry));
  // Refresh tokens sign the person in: nobody else on the machine may read them, nor list their folder.
  // The file is written owner-only from its first byte (writeFileAtomically).
  const bool folderMade = createPrivateDirectories(file.parent_path());
  // The folder is restricted even when it already existed.
  restrictToOwner(file.parent_path());
  // A folder that could not be made is reported as the same cacheUnavailable as a failed write.
  if (!folderMade || !writeFileAtomically(file, document.dump(2) + "\n")) {
    return makeError(ErrorCode::cacheUnavailable,
                     "The account cache " + file.string() + " cannot be written.");
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path AccountCache::defaultFile() {
  return Container::current().applicationSupportDirectory() / "SignIn" / "accounts.json";
}

Expected<std::vector<CachedAccount>> AccountCache::accounts() const {
  // Reads under the same lock, so this read is not interleaved with a store or remove in this
  // process.
  std::lock_guard lock(cacheMutex());
  return readAccounts(file_);
}

std::optional<platform::Error> AccountCache::store(const CachedAccount& account) const {
  std::lock_guard lock(cacheMutex());
  auto accounts = readAccounts(file_);
  if (!accounts) return accounts.error();
  auto same = std::find_if(accounts->begin(), accounts->end(), [&account](const CachedAccount& cached) {
    return isEntry(cached, account.identifier, account.clientId, account.authority);
  });
  // A match is replaced in place, so it keeps its position in the file and the list stays in first
  // sign-in order.
  if (same != accounts->end()) {
    *same = account;
  } else {
    accounts->push_back(account);
  }
  return writeAccounts(file_, *accounts);
}

std::optional<platform::Error> AccountCache::remove(const std::string& identifier,
                                                    const std::string& clientId,
                                                    const std::string& authority) const {
  std::lock_guard lock(cacheMutex());
  auto accounts = readAccounts(file_);
  if (!accounts) return accounts.error();
  const auto removed = std::erase_if(*accounts, [&](const CachedAccount& cached) {
    return isEntry(cached, identifier, clientId, authority);
  });
  // When nothing matched, nothing is written. With no file at all, the read gives an empty list,
  // this returns no error and no file is created.
  if (removed == 0) return std::nullopt;
  return writeAccounts(file_, *accounts);
}

}  // namespace platform::auth
