#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/http_server.h"

namespace platform::web {

// The secret of one run of the host, which only the person who started it is shown: the address the host
// prints carries it as ?token=..., the page trades it once for a cookie, and every request but those for the
// page's own files must show that cookie. Anything else on this machine that can open a loopback connection
// (another account's program, a page of another site) knows neither.
class PageKey {
 public:
  // The name of the address's field that carries the secret.
  static constexpr std::string_view kTokenField = "token";

  // Makes a new secret of 256 random bits from the system's source.
  PageKey();
  // A key with this secret (tests that need a known one).
  explicit PageKey(std::string secret);

  const std::string& secret() const { return secret_; }

  // The name of the cookie for the host on this port: browsers keep cookies per machine, not per port, so
  // hosts on other ports of the same machine keep their own.
  static std::string cookieName(int port);

  // Whether the request shows the cookie with this secret.
  bool shownBy(const HttpRequest& request, int port) const;
  // Whether the request's address carries a token, right or wrong.
  static bool carriesToken(const HttpRequest& request);
  // Whether the token in the request's address is this secret.
  bool tokenMatches(const HttpRequest& request) const;

  // The answer that trades the address's token for the cookie: the same address without the token, with the
  // cookie set for every path of this host. HttpOnly keeps it from the page's scripts; SameSite=Lax sends it
  // when the sign-in provider (another site) sends the person back with a top-level navigation, and never
  // with another site's requests that change something.
  HttpResponse trade(const HttpRequest& request, int port) const;

  // The address `base` ("http://127.0.0.1:8080/") with the token that opens it.
  std::string addressWithToken(const std::string& base) const;

 private:
  std::string secret_;
};

// The request's target with the token left out of its query: "/dev?token=a&x=1" → "/dev?x=1". A target that
// is not a path of this host ("//elsewhere.example/") becomes "/".
std::string withoutToken(std::string_view target);

}  // namespace platform::web
