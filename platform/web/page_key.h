#pragma once

#include <string>
#include <string_view>

#include "platform/web/http_server.h"

namespace platform::web {

// The secret of one run of the host, which only the person who started it is shown. The address the host
// prints carries it after "#" ("http://127.0.0.1:8080/#token=KEY"), which no browser sends to any server;
// the page keeps it in its own origin's storage and shows it on each request as "Authorization: Bearer
// KEY", as a program of the person's own does. Every request but those for the page's own files must show
// it. Anything else on this machine that can open a loopback connection (another account's program, a page
// of another site, a server on another port that the person's browser visits) knows it not: browsers keep
// an origin's storage from every other origin, ports included, and no cookie carries it.
class PageKey {
 public:
  // The name of the field after the address's "#" that carries the secret.
  static constexpr std::string_view kAddressField = "token";

  // Makes a new secret of 256 random bits from the system's source.
  PageKey();
  // A key with this secret (tests that need a known one).
  explicit PageKey(std::string secret);

  const std::string& secret() const { return secret_; }

  // Whether the request's head shows this secret in an Authorization field of the Bearer scheme (RFC 6750).
  // Nothing else of the head counts: no cookie, no part of the address.
  bool shownBy(const HttpRequest& request) const;

  // The address `base` ("http://127.0.0.1:8080/dev") with the secret after its "#".
  std::string addressWithKey(const std::string& base) const;

 private:
  std::string secret_;
};

}  // namespace platform::web
