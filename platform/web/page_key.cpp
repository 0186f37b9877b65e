#include "platform/web/page_key.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/text.h"

namespace platform::web {
namespace {

// 256 bits: the key guards every route of the host for as long as it runs.
constexpr std::size_t kSecretBytes = 32;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

PageKey::PageKey() : secret_(unguessableHex(kSecretBytes)) {}

PageKey::PageKey(std::string secret) : secret_(std::move(secret)) {}

bool PageKey::shownBy(const HttpRequest& request) const {
  constexpr std::string_view kScheme = "Bearer ";
  for (const auto& [name, value] : request.headers) {
    if (!equalsIgnoringCase(name, "Authorization")) continue;
    const std::string_view shown(value);
    // The scheme's name is case-insensitive; one blank, then the credential as it was given.
    if (shown.size() > kScheme.size() && equalsIgnoringCase(shown.substr(0, kScheme.size()), kScheme) &&
        sameSecret(shown.substr(kScheme.size()), secret_))
      return true;
  }
  return false;
}

std::string PageKey::addressWithKey(const std::string& base) const {
  return base + "#" + std::string(kAddressField) + "=" + secret_;
}

}  // namespace platform::web
