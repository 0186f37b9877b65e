#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/auth/expected.h"

// The URL and HTTP work of the sign-in library, over libcurl. Used inside platform/auth only.
namespace platform::auth::web {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The parts of an absolute URL, as libcurl parses it. The scheme and host are in lower case.
struct URLParts {
  std::string scheme;
  std::string host;
  std::optional<int> port;  // only when the URL names one
  std::string path;         // "/" at least
  std::string query;        // without "?"
  bool hasUserInfo = false;
  bool hasFragment = false;

  // scheme://host[:port]: what must match for two addresses to reach the same server.
  std::string origin() const;
  // The host is this machine (platform::isLoopbackHost).
  bool isLoopback() const;
};
std::optional<URLParts> parseURL(std::string_view url);

// application/x-www-form-urlencoded: the body of a token request, the query of an authorize URL.
std::string formEncode(const Fields& fields);
// A query or form body decoded into its fields; on a repeated name the first wins.
std::map<std::string, std::string> formDecode(std::string_view text);

struct Response {
  long status = 0;
  std::string body;
};
// POSTs the fields as a form and waits for the answer, at most `timeout` in all (connecting included).
// An error (ErrorCode::network) only when no HTTP answer came back in time; an HTTP error status is an
// answer.
Expected<Response> postForm(const std::string& url, const Fields& fields, std::chrono::milliseconds timeout);

}  // namespace platform::auth::web
