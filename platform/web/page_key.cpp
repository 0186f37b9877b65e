#include "platform/web/page_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace platform::web {
namespace {

constexpr std::size_t kSecretBytes = 32;

std::string randomHex(std::size_t bytes) {
  std::array<unsigned char, kSecretBytes> random{};
  std::size_t filled = 0;
  while (filled < bytes) {
    const auto got = ::getrandom(random.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system gives no random bytes for the page's key");
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) {
    hex += kDigits[random[i] >> 4];
    hex += kDigits[random[i] & 0xF];
  }
  return hex;
}

// Compares in a time that does not tell how much of a guess was right.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

PageKey::PageKey() : secret_(randomHex(kSecretBytes)) {}

PageKey::PageKey(std::string secret) : secret_(std::move(secret)) {}

std::string PageKey::cookieName(int port) {
  return "ftq-page-" + std::to_string(port);
}

bool PageKey::shownBy(const HttpRequest& request, int port) const {
  const auto shown = request.cookie(cookieName(port));
  return shown && sameSecret(*shown, secret_);
}

bool PageKey::carriesToken(const HttpRequest& request) {
  return request.hasParam(std::string(kTokenField));
}

bool PageKey::tokenMatches(const HttpRequest& request) const {
  return carriesToken(request) && sameSecret(request.param(std::string(kTokenField)), secret_);
}

HttpResponse PageKey::trade(const HttpRequest& request, int port) const {
  return HttpResponse::of(303, "", "")
      .with("Location", withoutToken(request.target))
      .with("Set-Cookie", cookieName(port) + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Lax");
}

std::string PageKey::addressWithToken(const std::string& base) const {
  return base + "?" + std::string(kTokenField) + "=" + secret_;
}

std::string withoutToken(std::string_view target) {
  const auto question = target.find('?');
  std::string kept(target.substr(0, question));
  // Only a path of this host: "//elsewhere.example/" would send the browser to another site.
  if (!kept.starts_with('/') || kept.starts_with("//")) kept = "/";
  if (question == std::string_view::npos) return kept;
  std::string_view query = target.substr(question + 1);
  std::string rest;
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view field = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    const std::string_view name = field.substr(0, field.find('='));
    if (name == PageKey::kTokenField || field.empty()) continue;
    if (!rest.empty()) rest += '&';
    rest += field;
  }
  return rest.empty() ? kept : kept + "?" + rest;
}

}  // namespace platform::web
