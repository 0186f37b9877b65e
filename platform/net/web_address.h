#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// URL parsing, form and query encoding and a blocking form POST, over libcurl. The sign-in library and
// the HTTP client share them.
namespace platform::net::web {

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

// Appends the fields to a URL as its query: after "?" (or "&" when the URL has a query already; nothing
// when it ends in "?" or "&").
std::string appendQuery(std::string url, const Fields& fields);

// The outcome of one HTTP exchange. `failure` is set only when no HTTP answer came back (no connection,
// time-out, a body over the size limit, a cancelled transfer); an HTTP error status is an answer.
struct Response {
  long status = 0;
  std::string body{};
  std::optional<std::string> failure{};
};

struct TransferOptions {
  double connectTimeoutSeconds = 15;
  double timeoutSeconds = 60;
  // 0: no limit.
  std::size_t maximumBodyBytes = 0;
  // Polled during the transfer (at least about once a second); true ends it as a failure.
  std::function<bool()> cancelled{};
};

// GETs the URL and waits for the answer, on the calling thread.
Response get(const std::string& url, const TransferOptions& options = {});
// POSTs the fields as a form and waits for the answer, on the calling thread.
Response postForm(const std::string& url, const Fields& fields, const TransferOptions& options = {});

}  // namespace platform::net::web
