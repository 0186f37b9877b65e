/*
 * Checks a token-endpoint URL and derives an Authority from it. The URL is parsed, then its
 * scheme, its extra parts and its path are checked in turn, and the single path segment before the
 * fixed token suffix becomes the tenant. Every rejection goes through one helper, so each failure
 * carries invalidArgument and quotes the URL it refused.
 */
#include "platform/auth/authority.h"

#include <algorithm>
#include <cctype>

#include "platform/auth/auth_error.h"
#include "platform/net/web_address.h"

namespace platform::auth {

namespace web = platform::net::web;

namespace {

constexpr std::string_view kTokenPathSuffix = "/oauth2/v2.0/token";

platform::Error notAnAuthority(std::string_view url, const std::string& reason) {
  return makeError(ErrorCode::invalidArgument,
                   "\"" + std::string(url) + "\" is not a token endpoint of an authority: " + reason);
}

bool isTenantCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

Expected<Authority> Authority::fromTokenEndpoint(std::string_view url) {
  auto parts = web::parseURL(url);
  if (!parts) return notAnAuthority(url, "it is not an absolute URL");
  // Plain http passes only when the parsed address is loopback. Any other scheme, and http to any
  // other host, fails here.
  if (parts->scheme != "https" && !(parts->scheme == "http" && parts->isLoopback())) {
    return notAnAuthority(url, "the scheme must be https (http only on this machine)");
  }
  if (parts->hasUserInfo || !parts->query.empty() || parts->hasFragment) {
    return notAnAuthority(url, "it carries user information, a query or a fragment");
  }
  std::string_view path = parts->path;
  if (!path.ends_with(kTokenPathSuffix))
    return notAnAuthority(url, "the path must end in /oauth2/v2.0/token");
  // Example: path "/team-a/oauth2/v2.0/token" leaves "/team-a", and dropping its first character
  // gives the tenant "team-a".
  std::string_view tenantSegment = path.substr(0, path.size() - kTokenPathSuffix.size());
  std::string_view tenant = tenantSegment.empty() ? tenantSegment : tenantSegment.substr(1);
  // A second segment such as "/a/b" leaves a slash in the tenant, which isTenantCharacter rejects.
  // A path that is only the suffix leaves an empty tenant.
  if (tenant.empty() || !std::all_of(tenant.begin(), tenant.end(), isTenantCharacter)) {
    return notAnAuthority(url, "the path must start with exactly one tenant segment");
  }
  // The stored URL is rebuilt from the parsed origin plus the tenant, without the token suffix.
  // The host is also kept on its own for account environments.
  return Authority(parts->origin() + "/" + std::string(tenant), parts->host, std::string(tenant));
}

}  // namespace platform::auth
