#pragma once

#include <string>
#include <string_view>

#include "platform/auth/expected.h"

namespace platform::auth {

// An organisational directory of the identity provider: its host and its tenant. The provider's
// endpoints hang below it (<authority>/oauth2/v2.0/authorize, .../token).
class Authority {
 public:
  // From the token endpoint: https://<host>[:port]/<tenant>/oauth2/v2.0/token. The scheme is https; http
  // is taken only for a host on this machine (a provider run for development and tests), so a deployed
  // value can never send tokens in clear text. Any other shape fails with ErrorCode::invalidArgument.
  static Expected<Authority> fromTokenEndpoint(std::string_view url);

  // https://<host>[:port]/<tenant>
  const std::string& url() const { return url_; }
  const std::string& host() const { return host_; }
  const std::string& tenant() const { return tenant_; }
  std::string authorizationEndpoint() const { return url_ + "/oauth2/v2.0/authorize"; }
  std::string tokenEndpoint() const { return url_ + "/oauth2/v2.0/token"; }
  // What the authority's ID tokens name as their issuer ("iss").
  std::string issuer() const { return url_ + "/v2.0"; }

  friend bool operator==(const Authority&, const Authority&) = default;

 private:
  Authority(std::string url, std::string host, std::string tenant)
      : url_(std::move(url)), host_(std::move(host)), tenant_(std::move(tenant)) {}

  std::string url_;
  std::string host_;
  std::string tenant_;
};

}  // namespace platform::auth
