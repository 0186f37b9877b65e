/*
 * Wraps libcurl's URL parser and easy interface. parseURL splits an address into URLParts, and
 * formEncode, formDecode and appendQuery handle application/x-www-form-urlencoded text. get and
 * postForm each build a fresh easy handle and pass it to perform, which sets the shared options,
 * streams the body into a Transfer bounded by the size limit, polls the cancel callback and turns
 * libcurl's result into a Response. Each entry point that touches libcurl first calls
 * initialiseCurlOnce. Handles and libcurl-allocated text are held by unique_ptr with the matching
 * cleanup deleter.
 */
#include "platform/net/web_address.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "platform/foundation/loopback.h"

namespace platform::net::web {
namespace {

void initialiseCurlOnce() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time, however many threads arrive here first.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlURLDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

std::optional<std::string> urlPart(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  // A part the URL lacks, such as a port or a query, comes back as nullopt rather than an empty
  // string.
  if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  CurlText text(raw);
  return std::string(text.get());
}

std::string escape(std::string_view text) {
  // Every byte except letters, digits and "-._~" becomes %XX, so a space is written "%20", never
  // "+"; if escaping fails the result is empty.
  CurlText escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

std::string unescape(std::string text) {
  for (char& c : text) {
    // In form encoding '+' stands for a space. It is replaced before percent-decoding, so an
    // escaped "%2B" still decodes to a literal '+'.
    if (c == '+') c = ' ';
  }
  int length = 0;
  CurlText decoded(curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length));
  // The reported length is used rather than the terminator, because a decoded "%00" puts a NUL
  // byte inside the text.
  return decoded ? std::string(decoded.get(), static_cast<std::size_t>(length)) : std::string();
}

struct Transfer {
  std::string body;
  std::size_t limit = 0;
  bool overLimit = false;
  // Points at the options' callback, which lives for the whole of perform because perform holds
  // the options by reference.
  const std::function<bool()>* cancelled = nullptr;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const std::size_t length = size * count;
  // Example: with a limit of 10, 8 bytes held and a 5-byte chunk, 13 > 10, so the chunk is
  // refused. Returning a count other than the chunk size makes libcurl abort, and overLimit lets
  // perform tell this case apart.
  if (transfer.limit != 0 && transfer.body.size() + length > transfer.limit) {
    transfer.overLimit = true;
    return 0;  // ends the transfer
  }
  transfer.body.append(data, length);
  return length;
}

int checkCancelled(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(target);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK; an empty std::function
  // counts as not cancelled.
  return transfer.cancelled && *transfer.cancelled && (*transfer.cancelled)() ? 1 : 0;
}

long milliseconds(double seconds) {
  // 1.5 seconds gives 1500; zero or negative seconds give 0, which leaves that limit at libcurl's
  // default behaviour.
  return seconds <= 0 ? 0L : static_cast<long>(seconds * 1000);
}

// Runs a prepared handle; the options common to every request are set here.
Response perform(CURL* curl, const std::string& url, const TransferOptions& options) {
  Transfer transfer;
  transfer.limit = options.maximumBodyBytes;
  transfer.cancelled = &options.cancelled;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // libcurl calls the progress callback only when NOPROGRESS is off, so the cancel check depends
  // on this setting.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(options.connectTimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(options.timeoutSeconds));
  // Keeps libcurl from using signals for its timeouts, which do not mix with requests running on
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A proxy from the environment must never see a request to a server on this machine.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  Response response;
  const CURLcode result = curl_easy_perform(curl);
  // overLimit is checked before the result code, because libcurl reports a refused chunk as a
  // plain write error.
  if (transfer.overLimit) {
    response.failure = "the answer is larger than " + std::to_string(options.maximumBodyBytes) + " bytes";
  } else if (result == CURLE_ABORTED_BY_CALLBACK) {
    response.failure = "cancelled";
  } else if (result != CURLE_OK) {
    // The error buffer holds a more specific message when libcurl filled it; otherwise the generic
    // text for the code is used.
    response.failure = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
  } else {
    // Only a completed exchange gets a status, so a 4xx or 5xx answer lands here with its body and
    // no failure.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
  }
  return response;
}

}  // namespace

std::string URLParts::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text += ":" + std::to_string(*port);
  return text;
}

bool URLParts::isLoopback() const {
  return platform::isLoopbackHost(host);
}

std::optional<URLParts> parseURL(std::string_view url) {
  initialiseCurlOnce();
  std::unique_ptr<CURLU, CurlURLDeleter> handle(curl_url());
  // Any scheme: a redirect address may be an application's own scheme.
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  URLParts parts;
  parts.scheme = urlPart(handle.get(), CURLUPART_SCHEME).value_or("");
  parts.host = urlPart(handle.get(), CURLUPART_HOST).value_or("");
  // A URL without a scheme or a host is rejected, so only absolute addresses that name a server
  // come back.
  if (parts.scheme.empty() || parts.host.empty()) return std::nullopt;
  // Lower-casing makes "Example.COM" and "example.com" give the same origin().
  for (char& c : parts.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Without flags, libcurl reports only a port written in the URL, not the scheme's default, which
  // keeps `port` empty when the URL names none.
  if (auto port = urlPart(handle.get(), CURLUPART_PORT)) parts.port = std::stoi(*port);
  parts.path = urlPart(handle.get(), CURLUPART_PATH).value_or("/");
  parts.query = urlPart(handle.get(), CURLUPART_QUERY).value_or("");
  parts.hasUserInfo = urlPart(handle.get(), CURLUPART_USER).has_value();
  parts.hasFragment = urlPart(handle.get(), CURLUPART_FRAGMENT).has_value();
  return parts;
}

std::string formEncode(const Fields& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text += '&';
    text += escape(name) + "=" + escape(value);
  }
  return text;
}

std::map<std::string, std::string> formDecode(std::string_view text) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t equals = pair.find('=');
      // Without '=' the whole pair is the name and the value is empty: "a&b=1" gives a="" and
      // b="1".
      std::string name = unescape(std::string(pair.substr(0, equals)));
      std::string value =
          equals == std::string_view::npos ? "" : unescape(std::string(pair.substr(equals + 1)));
      // emplace leaves an existing entry alone, which is why the first of several repeated names
      // wins.
      fields.emplace(std::move(name), std::move(value));
    }
    // When no '&' is left, end equals size and start becomes size + 1, which ends the loop. An
    // empty text or a trailing '&' yields only empty pairs, and those are skipped.
    start = end + 1;
  }
  return fields;
}

std::string appendQuery(std::string url, const Fields& fields) {
  if (fields.empty()) return url;
  if (!url.ends_with('?') && !url.ends_with('&')) url += url.find('?') == std::string::npos ? '?' : '&';
  return url + formEncode(fields);
}

Response get(const std::string& url, const TransferOptions& options) {
  initialiseCurlOnce();
  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) return Response{.failure = "the HTTP client could not be started"};
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  return perform(curl.get(), url, options);
}

Response postForm(const std::string& url, const Fields& fields, const TransferOptions& options) {
  initialiseCurlOnce();
  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) return Response{.failure = "the HTTP client could not be started"};
  const std::string body = formEncode(fields);
  // POSTFIELDS keeps a pointer to the text, so body must live until perform returns, as it does
  // here.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  return perform(curl.get(), url, options);
}

}  // namespace platform::net::web
