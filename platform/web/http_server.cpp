#include "platform/web/http_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

// The client discipline below is libmicrohttpd 1.0's; 0.9 refuses the option and never starts.
static_assert(MHD_VERSION >= 0x01000000, "libmicrohttpd 1.0 or later is needed");

namespace platform::web {
namespace {

using Clock = std::chrono::steady_clock;

// How strictly the library reads a head: the strictest level within what RFC 9110 and 9112 allow a server.
// It refuses 400 a folded line, a blank in a field's name or before its colon, a NUL, a bare CR or LF and a
// length beside chunks, so that the head it hands over is the one any other reader would see; a length
// with blanks around it or with leading zeros is legal and taken. Stricter levels refuse what those
// documents tell a server to accept.
constexpr int kClientDiscipline = 1;

// A time limit as the library takes it: whole seconds, at least one (zero would be none).
unsigned wholeSeconds(std::chrono::seconds limit) {
  return static_cast<unsigned>(std::max<long long>(1, limit.count()));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const std::string* fieldOf(const HttpRequest::Fields& fields, std::string_view name, bool anyCase) {
  for (const auto& [key, value] : fields) {
    if (anyCase ? equalsIgnoringCase(key, name) : key == name) return &value;
  }
  return nullptr;
}

constexpr const char* kJsonType = "application/json; charset=utf-8";

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  const auto* value = fieldOf(headers, name, true);
  return value ? *value : std::string();
}

bool HttpRequest::hasHeader(std::string_view name) const {
  return fieldOf(headers, name, true) != nullptr;
}

std::string HttpRequest::param(std::string_view name) const {
  const auto* value = fieldOf(query, name, false);
  return value ? *value : std::string();
}

bool HttpRequest::hasParam(std::string_view name) const {
  return fieldOf(query, name, false) != nullptr;
}

HttpResponse HttpResponse::of(int status, std::string body, std::string contentType) {
  return {status, std::move(contentType), std::make_shared<const std::string>(std::move(body)), {}};
}

HttpResponse HttpResponse::shared(std::shared_ptr<const std::string> body, std::string contentType) {
  return {200, std::move(contentType), std::move(body), {}};
}

HttpResponse& HttpResponse::with(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

HttpResponse jsonError(int status, std::string_view message) {
  const nlohmann::json answer{{"error", std::string(message)}};
  return HttpResponse::of(status, answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                          kJsonType);
}

std::optional<HostHeader> parseHostHeader(std::string_view header) {
  HostHeader parsed;
  std::string_view rest;
  if (header.starts_with("[")) {
    const auto close = header.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parsed.host = std::string(header.substr(1, close - 1));
    in6_addr address{};
    if (::inet_pton(AF_INET6, parsed.host.c_str(), &address) != 1) return std::nullopt;
    rest = header.substr(close + 1);
  } else {
    const auto colon = header.find(':');
    parsed.host = std::string(header.substr(0, colon));
    const auto nameCharacter = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    };
    if (parsed.host.empty() || !std::ranges::all_of(parsed.host, nameCharacter)) return std::nullopt;
    rest = colon == std::string_view::npos ? std::string_view() : header.substr(colon);
  }
  if (!rest.empty()) {
    const std::string_view digits = rest.substr(1);
    int port = 0;
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (rest.front() != ':' || digits.empty() || digits.size() > 5 || fault != std::errc() ||
        end != digits.data() + digits.size() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) || port > 65535)
      return std::nullopt;
    parsed.port = port;
  }
  std::ranges::transform(parsed.host, parsed.host.begin(),
                         [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return parsed;
}

HeldPort HeldPort::hold(const std::string& numericAddress, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(numericAddress.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return {Outcome::noSuchAddress, -1};
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> held(found, &::freeaddrinfo);
  const int socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return {errno == EAFNOSUPPORT ? Outcome::noSuchAddress : Outcome::taken, -1};
  const int on = 1;
  if (found->ai_family == AF_INET6) ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  // Without SO_REUSEADDR: no other socket may be bound there beside it.
  if (::bind(socket, found->ai_addr, found->ai_addrlen) != 0) {
    const int fault = errno;
    ::close(socket);
    return {fault == EADDRNOTAVAIL || fault == EAFNOSUPPORT ? Outcome::noSuchAddress : Outcome::taken, -1};
  }
  return {Outcome::held, socket};
}

HeldPort::HeldPort(HeldPort&& other) noexcept
    : outcome_(other.outcome_), socket_(std::exchange(other.socket_, -1)) {}

HeldPort& HeldPort::operator=(HeldPort&& other) noexcept {
  std::swap(outcome_, other.outcome_);
  std::swap(socket_, other.socket_);
  return *this;
}

HeldPort::~HeldPort() {
  if (socket_ >= 0) ::close(socket_);
}

void raiseOpenFileLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

HttpRoute::Handler answering(std::function<HttpResponse(const HttpRequest&)> handler) {
  return [handler = std::move(handler)](const HttpRequest& request, HttpReply reply) {
    reply.send(handler(request));
  };
}

// One request from its head to its answer. The library's thread fills it; the answer may come from any
// thread, and resumes the connection when it was suspended waiting for it.
struct HttpReply::Pending {
  enum class Stage { head, body, handed, refused };
  Stage stage = Stage::head;
  HttpRequest request;
  const HttpRoute* route = nullptr;
  std::size_t heldBytes = 0;  // counted against the memory all bodies may hold
  // Its connection's first head showed no credential: the connection closes after this answer.
  bool lastOfItsConnection = false;

  std::mutex mutex;
  MHD_Connection* connection = nullptr;  // null once the library has finished with the request
  bool suspended = false;
  std::optional<HttpResponse> answer;
};

namespace {

// What the server keeps of one connection, for the time limits of its heads and bodies and the slots it may
// take.
struct WatchedConnection {
  int socket = -1;
  // When the head or the body arriving now must be complete; never while its request is being answered.
  Clock::time_point due = Clock::time_point::max();
  std::string target{};       // of the request whose head is arriving, as sent
  std::uint64_t arrival = 0;  // the order in which connections came
  bool trusted = false;       // its first head showed the credential
  bool headSeen = false;      // a head of it has come
  bool evicted = false;       // closed to make room, not yet gone
};

// A listening socket, closed unless handed on.
class ListeningSocket {
 public:
  ListeningSocket() = default;
  explicit ListeningSocket(int socket) : socket_(socket) {}
  ~ListeningSocket() {
    if (socket_ >= 0) ::close(socket_);
  }
  ListeningSocket(ListeningSocket&& other) noexcept : socket_(std::exchange(other.socket_, -1)) {}
  ListeningSocket& operator=(ListeningSocket&& other) noexcept {
    std::swap(socket_, other.socket_);
    return *this;
  }
  bool valid() const { return socket_ >= 0; }
  int get() const { return socket_; }
  int release() { return std::exchange(socket_, -1); }

 private:
  int socket_ = -1;
};

// A socket bound to the numeric address and port and listening; invalid when it cannot be bound.
ListeningSocket listenOn(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return {};
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> held(found, &::freeaddrinfo);
  ListeningSocket listening(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listening.valid()) return {};
  const int on = 1;
  // A port that a stopped server's connections still wait out their last state on may be bound again.
  ::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (found->ai_family == AF_INET6) ::setsockopt(listening.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(listening.get(), found->ai_addr, found->ai_addrlen) != 0 ||
      ::listen(listening.get(), SOMAXCONN) != 0)
    return {};
  return listening;
}

int portOf(const ListeningSocket& listening) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The answer to a failure of our own code while serving a request: whatever it was, it is not the client's.
HttpResponse failureAnswer(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& error) {
    return jsonError(500, error.what());
  } catch (...) {
    return jsonError(500, "the request could not be served");
  }
}

// A look at a request's head (the guard's, a route's admission): a failure of it refuses the request 500.
std::optional<HttpResponse> refusalBy(
    const std::function<std::optional<HttpResponse>(const HttpRequest&)>& look, const HttpRequest& request) {
  if (!look) return std::nullopt;
  try {
    return look(request);
  } catch (...) {
    return failureAnswer(std::current_exception());
  }
}

// A length as RFC 9110 writes it: digits only, any number of leading zeros (the library hands a value over
// without the blanks around it).
std::optional<std::uint64_t> lengthOf(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (fault != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

}  // namespace

struct HttpServer::Impl {
  Impl(Options options, std::vector<HttpRoute> routes)
      : options(std::move(options)), routes(std::move(routes)) {}

  Options options;
  std::vector<HttpRoute> routes;
  ListeningSocket listening;
  MHD_Daemon* daemon = nullptr;
  int port = -1;
  std::atomic<std::size_t> bodyBytes = 0;

  std::mutex pendingMutex;
  std::map<HttpReply::Pending*, std::weak_ptr<HttpReply::Pending>> suspended;
  bool stopping = false;

  std::mutex watchMutex;
  std::condition_variable watchWake;
  std::map<MHD_Connection*, WatchedConnection> watched;
  // The connections that have shown no credential, oldest first: the first to go when slots run short.
  std::map<std::uint64_t, MHD_Connection*> untrusted;
  std::uint64_t arrivals = 0;
  std::size_t evictedOpen = 0;  // connections closed to make room that the library has not dropped yet
  bool connectionsClosed = false;
  bool watchEnds = false;
  std::thread watcher;

  Clock::time_point now() const { return options.clock ? options.clock() : Clock::now(); }

  const HttpRoute* routeFor(const std::string& method, const std::string& path) const {
    const std::string& asked = method == "HEAD" ? std::string("GET") : method;
    for (const auto& route : routes) {
      if (route.method != asked) continue;
      if (route.prefix ? path.starts_with(route.path) && path.size() > route.path.size() : path == route.path)
        return &route;
    }
    return nullptr;
  }

  // Sends an answer now, on the library's thread. A refusal closes the connection after it.
  MHD_Result queue(MHD_Connection* connection, const HttpResponse& answer, bool close) {
    auto body = std::make_unique<std::shared_ptr<const std::string>>(
        answer.body ? answer.body : std::make_shared<const std::string>());
    const std::string& bytes = **body;
    // The library owns what `body` holds from here, and gives it back through the callback.
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        bytes.size(), const_cast<char*>(bytes.data()),  // only read: the library sends it as it is
        [](void* held) { delete static_cast<std::shared_ptr<const std::string>*>(held); }, body.get());
    if (response == nullptr) return MHD_NO;
    body.release();
    if (!answer.contentType.empty())
      MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
    for (const auto& [name, value] : options.commonHeaders)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    for (const auto& [name, value] : answer.headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    if (close) MHD_add_response_header(response, "Connection", "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
  }

  MHD_Result refuse(MHD_Connection* connection, HttpReply::Pending& pending, const HttpResponse& answer) {
    pending.stage = HttpReply::Pending::Stage::refused;
    releaseBody(pending);
    return queue(connection, answer, true);
  }

  void releaseBody(HttpReply::Pending& pending) {
    bodyBytes -= pending.heldBytes;
    pending.heldBytes = 0;
    std::string().swap(pending.request.body);
  }

  static HttpRequest::Fields valuesOf(MHD_Connection* connection, MHD_ValueKind kind) {
    HttpRequest::Fields fields;
    MHD_get_connection_values(
        connection, kind,
        [](void* into, MHD_ValueKind, const char* key, const char* value) {
          static_cast<HttpRequest::Fields*>(into)->emplace_back(key ? key : "", value ? value : "");
          return MHD_YES;
        },
        &fields);
    return fields;
  }

  // What in a head the library takes but could be read another way: two Host fields or two lengths that
  // differ (a length beside chunks it refuses itself). Empty when there is none.
  static std::string_view ambiguityOf(const HttpRequest::Fields& head) {
    const std::string* length = nullptr;
    int hosts = 0;
    for (const auto& [name, value] : head) {
      if (equalsIgnoringCase(name, "Content-Length")) {
        if (length && lengthOf(*length) != lengthOf(value)) return "the request's body is framed two ways";
        length = &value;
      }
      if (equalsIgnoringCase(name, "Host")) ++hosts;
    }
    if (hosts > 1) return "the request names its host twice";
    return {};
  }

  MHD_Result onHead(MHD_Connection* connection, const char* url, const char* method,
                    HttpReply::Pending& pending) {
    HttpRequest& request = pending.request;
    request.target = noteHeadComplete(connection);
    request.method = method;
    request.path = url;
    request.headers = valuesOf(connection, MHD_HEADER_KIND);
    request.query = valuesOf(connection, MHD_GET_ARGUMENT_KIND);
    if (request.target.empty()) request.target = request.path;
    const bool trusted = isTrusted(request);
    pending.lastOfItsConnection = !noteTrust(connection, trusted);
    if (auto ambiguity = ambiguityOf(request.headers); !ambiguity.empty())
      return refuse(connection, pending, jsonError(400, ambiguity));
    pending.route = routeFor(request.method, request.path);
    if (auto refusal = refusalBy(options.guard, request)) return refuse(connection, pending, *refusal);
    if (!pending.route) return refuse(connection, pending, jsonError(404, "nothing is served here"));
    if (!trusted && !pending.route->open) return refuse(connection, pending, withoutCredential(request));
    // A body's length is known before it is read, so that one beyond its cap is refused before its first
    // byte (the pages send every body with its length).
    if (request.hasHeader("Transfer-Encoding"))
      return refuse(connection, pending, jsonError(411, "send the body with its length"));
    const HttpRoute& route = *pending.route;
    if (route.prefix) request.rest = request.path.substr(route.path.size());
    const std::size_t cap = std::min(route.bodyCap, options.limits.maxBodyBytes);
    const auto length = request.hasHeader("Content-Length") ? lengthOf(request.header("Content-Length"))
                                                            : std::optional<std::uint64_t>(0);
    if (!length) return refuse(connection, pending, jsonError(400, "the body's length is no number"));
    if (*length > cap) return refuse(connection, pending, tooLarge(route));
    if (auto refusal = refusalBy(route.admit, request)) return refuse(connection, pending, *refusal);
    if (*length > 0 && !reserve(pending, *length))
      return refuse(connection, pending,
                    jsonError(503, "too many bodies arriving at once: try again in a moment"));
    request.body.reserve(*length);
    pending.stage = HttpReply::Pending::Stage::body;
    if (*length > 0) startBodyClock(connection);
    return MHD_YES;
  }

  HttpResponse withoutCredential(const HttpRequest& request) const {
    if (options.withoutCredential) return options.withoutCredential(request);
    return jsonError(401, "this address needs the client's key").with("WWW-Authenticate", "Bearer");
  }

  static HttpResponse tooLarge(const HttpRoute& route) {
    return route.tooLarge ? *route.tooLarge : jsonError(413, "the body is too large");
  }

  bool reserve(HttpReply::Pending& pending, std::size_t total) {
    if (total <= pending.heldBytes) return true;
    const std::size_t more = total - pending.heldBytes;
    if (bodyBytes.fetch_add(more) + more > options.limits.maxBodyMemory) {
      bodyBytes -= more;
      return false;
    }
    pending.heldBytes = total;
    return true;
  }

  MHD_Result onBodyBytes(HttpReply::Pending& pending, const char* data, std::size_t* size) {
    const std::size_t total = pending.request.body.size() + *size;
    *size = 0;
    // The length was checked and its memory reserved with the head; the library reads no more than the
    // length.
    if (total > pending.heldBytes) {
      pending.stage = HttpReply::Pending::Stage::refused;
      releaseBody(pending);
      return MHD_NO;
    }
    pending.request.body.append(data, total - pending.request.body.size());
    return MHD_YES;
  }

  // The whole request has arrived: its handler answers now, or later while the connection waits.
  MHD_Result onComplete(MHD_Connection* connection, const std::shared_ptr<HttpReply::Pending>& pending) {
    stopClock(connection);
    pending->stage = HttpReply::Pending::Stage::handed;
    {
      std::lock_guard lock(pending->mutex);
      pending->connection = connection;
    }
    try {
      pending->route->handler(pending->request, HttpReply(pending));
    } catch (...) {
      HttpReply(pending).send(failureAnswer(std::current_exception()));
    }
    std::unique_lock lock(pending->mutex);
    if (pending->answer) return answerNow(connection, *pending);
    {
      std::lock_guard registry(pendingMutex);
      if (stopping) {
        lock.unlock();
        HttpReply(pending).send(jsonError(503, "the host is stopping"));
        lock.lock();
        return answerNow(connection, *pending);
      }
      suspended.emplace(pending.get(), pending);
    }
    pending->suspended = true;
    MHD_suspend_connection(connection);
    return MHD_YES;
  }

  // Under the request's lock, with its answer there.
  MHD_Result answerNow(MHD_Connection* connection, HttpReply::Pending& pending) {
    releaseBody(pending);
    const HttpResponse answer = std::move(*pending.answer);
    return queue(connection, answer, pending.lastOfItsConnection);
  }

  MHD_Result onResumed(MHD_Connection* connection, HttpReply::Pending& pending) {
    {
      std::lock_guard registry(pendingMutex);
      suspended.erase(&pending);
    }
    std::lock_guard lock(pending.mutex);
    pending.suspended = false;
    if (!pending.answer) return MHD_NO;
    return answerNow(connection, pending);
  }

  // The library has finished with the request: a late answer finds no connection.
  void onCompleted(MHD_Connection* connection, std::unique_ptr<std::shared_ptr<HttpReply::Pending>> held) {
    if (!held) return;
    {
      std::lock_guard registry(pendingMutex);
      suspended.erase(held->get());
    }
    {
      std::lock_guard lock((*held)->mutex);
      (*held)->connection = nullptr;
    }
    releaseBody(**held);
    restartHeadClock(connection);
  }

  // The time limit of a head runs from a connection's start and from the end of each answer. A new
  // connection is untrusted until a head of it shows the credential.
  void onConnection(MHD_Connection* connection, MHD_ConnectionNotificationCode code) {
    std::lock_guard lock(watchMutex);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      if (auto found = watched.find(connection); found != watched.end()) {
        untrusted.erase(found->second.arrival);
        if (found->second.evicted) --evictedOpen;
        watched.erase(found);
      }
      connectionsClosed = true;
      return;
    }
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    WatchedConnection& watch = watched[connection];
    watch = {info ? info->connect_fd : -1};
    watch.arrival = ++arrivals;
    watch.trusted = !options.trusted;
    watch.due = now() + headTimeLimitOf(watch);
    if (!watch.trusted) untrusted.emplace(watch.arrival, connection);
    makeRoomForTheTrusted();
  }

  // Once only the reserved slots are left, closes the oldest connections that have shown no credential (never
  // the one that just came: it may be the person's, about to show it).
  void makeRoomForTheTrusted() {
    const auto& limits = options.limits;
    const std::size_t bound =
        limits.maxConnections - std::min(limits.reservedConnections, limits.maxConnections);
    while (watched.size() - evictedOpen > bound && untrusted.size() > 1) {
      const auto oldest = untrusted.begin();
      WatchedConnection& watch = watched.at(oldest->second);
      untrusted.erase(oldest);
      watch.evicted = true;
      ++evictedOpen;
      if (watch.socket >= 0) ::shutdown(watch.socket, SHUT_RDWR);
    }
  }

  // The time a connection has for its next head: one that has shown no credential may stay quiet only
  // briefly, before its first head and after each answer.
  Clock::duration headTimeLimitOf(const WatchedConnection& watch) const {
    if (watch.trusted) return options.limits.headTimeLimit;
    return std::min<Clock::duration>(options.limits.headTimeLimit, options.limits.untrustedIdleLimit);
  }

  // Whether the head shows the credential; a failure to tell is no credential.
  bool isTrusted(const HttpRequest& request) const {
    if (!options.trusted) return true;
    try {
      return options.trusted(request);
    } catch (...) {
      return false;
    }
  }

  // On the connection's own thread, from its head; whether the connection is trusted. Its first head decides:
  // a connection that shows the credential there leaves the queue of those closed first and keeps the usual
  // time. One that shows none gets one answer and is closed after it, however many requests it sent on its
  // way, and may stay silent only briefly while that answer goes out (a reader that stops reading). Each turn
  // of a server thread answers every connection of it that has a request waiting, so strangers pipelining on
  // thousands of kept connections would make the person's request wait behind thousands of answers; made to
  // connect anew for each answer, they come only as fast as the library accepts connections, a few a turn.
  bool noteTrust(MHD_Connection* connection, bool trusted) {
    {
      std::lock_guard lock(watchMutex);
      auto found = watched.find(connection);
      if (found == watched.end()) return trusted;
      WatchedConnection& watch = found->second;
      if (watch.trusted || watch.headSeen) return watch.trusted;
      watch.headSeen = true;
      if (trusted) {
        watch.trusted = true;
        untrusted.erase(watch.arrival);
        return true;
      }
    }
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              wholeSeconds(options.limits.untrustedIdleLimit));
    return false;
  }

  void noteTarget(MHD_Connection* connection, const char* target) {
    std::lock_guard lock(watchMutex);
    if (auto found = watched.find(connection); found != watched.end())
      found->second.target = target ? target : "";
  }

  // Stops the head's clock; gives the request's target as sent.
  std::string noteHeadComplete(MHD_Connection* connection) {
    std::lock_guard lock(watchMutex);
    auto found = watched.find(connection);
    if (found == watched.end()) return {};
    found->second.due = Clock::time_point::max();
    return std::move(found->second.target);
  }

  void setDue(MHD_Connection* connection, Clock::time_point due) {
    std::lock_guard lock(watchMutex);
    if (auto found = watched.find(connection); found != watched.end()) found->second.due = due;
  }
  void restartHeadClock(MHD_Connection* connection) {
    std::lock_guard lock(watchMutex);
    if (auto found = watched.find(connection); found != watched.end())
      found->second.due = now() + headTimeLimitOf(found->second);
  }
  void startBodyClock(MHD_Connection* connection) {
    setDue(connection, now() + options.limits.bodyTimeLimit);
  }
  void stopClock(MHD_Connection* connection) { setDue(connection, Clock::time_point::max()); }

  // Closes the connections whose head or body has not come within its time limit: the library then drops
  // them (it cannot answer in the middle of a body). And gives the memory that closed connections and their
  // bodies held back to the system, at most once a second: the allocator keeps freed memory of each thread
  // for later, and a burst of clients would otherwise leave the host large.
  void watchTimeLimits() {
    auto shortest = std::min<Clock::duration>(options.limits.headTimeLimit, options.limits.bodyTimeLimit);
    if (options.trusted) shortest = std::min<Clock::duration>(shortest, options.limits.untrustedIdleLimit);
    const auto interval =
        std::clamp<Clock::duration>(shortest / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
    auto lastTrim = Clock::now();
    std::unique_lock lock(watchMutex);
    while (!watchEnds) {
      watchWake.wait_for(lock, interval, [this] { return watchEnds; });
      if (connectionsClosed && Clock::now() - lastTrim >= std::chrono::seconds(1)) {
        connectionsClosed = false;
        lastTrim = Clock::now();
        lock.unlock();
        ::malloc_trim(0);
        lock.lock();
      }
      closeOverdue();
    }
  }

  // Under the watch's lock.
  void closeOverdue() {
    const auto now = this->now();
    for (auto& [connection, watch] : watched) {
      if (watch.due <= now && watch.socket >= 0) {
        ::shutdown(watch.socket, SHUT_RDWR);
        watch.due = Clock::time_point::max();
      }
    }
  }

  // Every waiting request is answered, so that the library can close its connection, and every later one
  // is answered at once.
  void answerEveryWaitingRequest() {
    std::vector<std::shared_ptr<HttpReply::Pending>> waiting;
    {
      std::lock_guard registry(pendingMutex);
      stopping = true;
      for (auto& [key, pending] : suspended) {
        if (auto alive = pending.lock()) waiting.push_back(std::move(alive));
      }
    }
    for (auto& pending : waiting) HttpReply(pending).send(jsonError(503, "the host is stopping"));
  }

  // What a stopped server has left is forgotten, so that it can start again as the first time.
  void startAfresh() {
    {
      std::lock_guard registry(pendingMutex);
      stopping = false;
      suspended.clear();
    }
    std::lock_guard lock(watchMutex);
    watchEnds = false;
    connectionsClosed = false;
    watched.clear();
    untrusted.clear();
    evictedOpen = 0;
  }

  void endWatcher() {
    {
      std::lock_guard lock(watchMutex);
      watchEnds = true;
    }
    watchWake.notify_all();
    if (watcher.joinable()) watcher.join();
  }
};

void HttpReply::send(HttpResponse response) const {
  std::lock_guard lock(pending_->mutex);
  if (pending_->answer || pending_->connection == nullptr) return;
  pending_->answer = std::move(response);
  if (pending_->suspended) MHD_resume_connection(pending_->connection);
}

namespace {

// The library's callbacks: C frames, which no exception may cross. What fails in one closes its connection.

using HeldPending = std::shared_ptr<HttpReply::Pending>;

MHD_Result accessHandler(void* server, MHD_Connection* connection, const char* url, const char* method,
                         const char*, const char* data, size_t* size, void** context) noexcept {
  try {
    auto& impl = *static_cast<HttpServer::Impl*>(server);
    auto* held = static_cast<HeldPending*>(*context);
    if (held == nullptr) {
      // Owned by the library's request from here; given back in requestCompleted.
      auto fresh = std::make_unique<HeldPending>(std::make_shared<HttpReply::Pending>());
      held = fresh.release();
      *context = held;
    }
    auto& pending = **held;
    using Stage = HttpReply::Pending::Stage;
    switch (pending.stage) {
      case Stage::head:
        return impl.onHead(connection, url, method, pending);
      case Stage::body:
        if (*size != 0) return impl.onBodyBytes(pending, data, size);
        return impl.onComplete(connection, *held);
      case Stage::handed:
        return impl.onResumed(connection, pending);
      case Stage::refused:
        // Nothing of a refused request's body is read: its connection closes after the answer.
        return MHD_NO;
    }
  } catch (...) {
  }
  return MHD_NO;
}

// The request's target as sent, before the library splits and decodes it. Kept with the connection (a head
// may never be completed, and then the library forgets the request without a word).
void* targetLogger(void* server, const char* target, MHD_Connection* connection) noexcept {
  try {
    static_cast<HttpServer::Impl*>(server)->noteTarget(connection, target);
  } catch (...) {
  }
  return nullptr;
}

void requestCompleted(void* server, MHD_Connection* connection, void** context,
                      MHD_RequestTerminationCode) noexcept {
  std::unique_ptr<HeldPending> held(static_cast<HeldPending*>(*context));
  *context = nullptr;
  try {
    static_cast<HttpServer::Impl*>(server)->onCompleted(connection, std::move(held));
  } catch (...) {
  }
}

void connectionNotified(void* server, MHD_Connection* connection, void**,
                        MHD_ConnectionNotificationCode code) noexcept {
  try {
    static_cast<HttpServer::Impl*>(server)->onConnection(connection, code);
  } catch (...) {
  }
}

}  // namespace

HttpServer::HttpServer(Options options, std::vector<HttpRoute> routes)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(routes))) {}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::bind() {
  if (impl_->daemon || impl_->listening.valid()) return true;
  raiseOpenFileLimit();
  impl_->listening = listenOn(impl_->options.bindAddress, impl_->options.port);
  if (!impl_->listening.valid()) return false;
  impl_->port = portOf(impl_->listening);
  return true;
}

bool HttpServer::start() {
  if (impl_->daemon) return true;
  if (!bind()) return false;
  impl_->startAfresh();
  const auto& limits = impl_->options.limits;
  const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  // One option and its values per line.
  // clang-format off
  impl_->daemon = MHD_start_daemon(
      flags, static_cast<std::uint16_t>(impl_->port), nullptr, nullptr, &accessHandler, impl_.get(),
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(impl_->listening.get()),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(std::max<std::size_t>(1, limits.threads)),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.maxConnections),
      MHD_OPTION_CONNECTION_TIMEOUT, wholeSeconds(limits.idleLimit),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(limits.maxHeadBytes),
      MHD_OPTION_URI_LOG_CALLBACK, &targetLogger, impl_.get(),
      MHD_OPTION_NOTIFY_COMPLETED, &requestCompleted, impl_.get(),
      MHD_OPTION_NOTIFY_CONNECTION, &connectionNotified, impl_.get(),
      MHD_OPTION_CLIENT_DISCIPLINE_LVL, kClientDiscipline,
      MHD_OPTION_END);
  // clang-format on
  if (!impl_->daemon) {
    impl_->listening = {};
    impl_->port = -1;
    return false;
  }
  // The library closes the socket when it stops.
  impl_->listening.release();
  impl_->watcher = std::thread([impl = impl_.get()] { impl->watchTimeLimits(); });
  return true;
}

void HttpServer::stop() {
  impl_->listening = {};
  if (impl_->daemon) {
    impl_->answerEveryWaitingRequest();
    // Not quiesced first: with a pool of threads on epoll, the library's quiescing races its own threads.
    MHD_stop_daemon(impl_->daemon);
    impl_->daemon = nullptr;
  }
  impl_->port = -1;
  impl_->endWatcher();
}

int HttpServer::port() const {
  return impl_->port;
}

std::size_t HttpServer::openConnections() const {
  std::lock_guard lock(impl_->watchMutex);
  return impl_->watched.size() - impl_->evictedOpen;
}

std::size_t HttpServer::waitingRequests() const {
  std::lock_guard registry(impl_->pendingMutex);
  return impl_->suspended.size();
}

void HttpServer::closeOverdueConnections() {
  std::lock_guard lock(impl_->watchMutex);
  impl_->closeOverdue();
}

}  // namespace platform::web
