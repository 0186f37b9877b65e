#include "platform/web/http_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/web/connection_threads.h"

namespace platform::web {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 << 10;
// A chunked body carries its chunk sizes beside the data: room for them above the body cap.
constexpr std::size_t kChunkFramingAllowance = 64 << 10;
constexpr const char* kJsonType = "application/json; charset=utf-8";

// Answers a request the library never sees (the connection is closed after it). Best effort: a client
// that does not read it loses nothing it could act on.
void answerAndClose(int socket, int status, std::string_view reason, std::string_view message) {
  const std::string body = R"({"error":")" + std::string(message) + "\"}";
  const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                             "\r\nContent-Type: " + kJsonType + "\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  [[maybe_unused]] auto sent = ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

bool waitFor(int socket, short events, std::chrono::milliseconds timeout) {
  pollfd watched{socket, events, 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void addressOf(int socket, bool remote, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  const int result = remote ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                            : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  if (result != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// Where a request's head ends in `bytes` (after its blank line), or npos.
std::size_t endOfHead(std::string_view bytes, std::size_t searchFrom) {
  for (std::size_t i = searchFrom; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (i >= 1 && bytes[i - 1] == '\n') return i + 1;
    if (i >= 2 && bytes[i - 1] == '\r' && bytes[i - 2] == '\n') return i + 1;
  }
  return std::string_view::npos;
}

// What a request's head says of the body that follows it.
struct AnnouncedBody {
  enum class Kind { none, awaited, streamed } kind = Kind::none;
  std::size_t length = 0;  // of an awaited body
};

// A body up to this size (every tap and setting) is awaited by the watcher with the head, so that a
// request takes a thread only once it has arrived whole; a slow client then holds up nobody.
constexpr std::size_t kAwaitedBodyBytes = 64 << 10;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The body a complete head announces: none, one small enough to await (by its length), or one read as it
// streams in on a request thread (chunked, large, awaited by the client until it hears "100 Continue", or
// a request that may carry one without a length, or one whose length is not one plain number).
AnnouncedBody announcedBody(std::string_view head) {
  const auto firstLineEnd = head.find('\n');
  const std::string_view method = head.substr(0, head.find(' '));
  std::optional<std::string_view> length;
  bool streamed = false;
  for (auto start = firstLineEnd; start != std::string_view::npos && start + 1 < head.size();) {
    const auto end = head.find('\n', start + 1);
    const std::string_view line = head.substr(start + 1, end == std::string_view::npos ? head.npos : end - start - 1);
    start = end;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "Content-Length")) {
      // A second length may be read apart from the first: the body is not taken for a small one.
      if (length) streamed = true;
      length = value;
    }
    if (equalsIgnoringCase(name, "Transfer-Encoding") && !equalsIgnoringCase(value, "identity")) streamed = true;
    // A client that waits for "100 Continue" before its body gets it from the library on a thread.
    if (equalsIgnoringCase(name, "Expect")) streamed = true;
  }
  if (streamed) return {AnnouncedBody::Kind::streamed};
  if (!length) {
    const bool mayCarryOne = method == "POST" || method == "PUT" || method == "PATCH";
    return {mayCarryOne ? AnnouncedBody::Kind::streamed : AnnouncedBody::Kind::none};
  }
  std::size_t bytes = 0;
  // A length that is no plain number is left to the library, on a thread counted among the streaming ones.
  if (length->empty() || length->size() > 18 || length->find_first_not_of("0123456789") != std::string_view::npos)
    return {AnnouncedBody::Kind::streamed};
  for (char digit : *length) bytes = bytes * 10 + static_cast<std::size_t>(digit - '0');
  if (bytes == 0) return {};
  if (bytes > kAwaitedBodyBytes) return {AnnouncedBody::Kind::streamed};
  return {AnnouncedBody::Kind::awaited, bytes};
}

// One connection as the library reads and writes it: first the complete head the watcher read, then the
// body from the socket, counted against the cap; what is read beyond the request (a client sending its
// next request early) stays for the next one.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int socket, std::string buffered, const BoundedConnectionLimits& limits)
      : socket_(socket), buffered_(std::move(buffered)), limits_(limits) {}

  // The head is read: what follows is the body.
  void startBody() {
    inBody_ = true;
    bodyLeft_ = limits_.maxBodyBytes + kChunkFramingAllowance;
  }
  bool bodyCapReached() const { return bodyCapReached_; }
  // A read or write failed: the connection cannot carry another request.
  bool broken() const { return broken_; }
  std::string unread() { return buffered_.substr(offset_); }

  bool is_readable() const override {
    return offset_ < buffered_.size() || waitFor(socket_, POLLIN, limits_.transferTimeout);
  }
  bool is_writable() const override { return waitFor(socket_, POLLOUT, limits_.transferTimeout); }

  ssize_t read(char* into, size_t size) override {
    if (inBody_) {
      if (bodyLeft_ == 0) {
        bodyCapReached_ = broken_ = true;
        return -1;
      }
      size = std::min(size, bodyLeft_);
    }
    if (offset_ == buffered_.size() && !fill()) return broken_ ? -1 : 0;
    const std::size_t count = std::min(size, buffered_.size() - offset_);
    std::copy_n(buffered_.data() + offset_, count, into);
    offset_ += count;
    if (inBody_) bodyLeft_ -= count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* from, size_t size) override {
    std::size_t written = 0;
    while (written < size) {
      if (!is_writable()) {
        broken_ = true;
        return -1;
      }
      const auto sent = ::send(socket_, from + written, size - written, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        broken_ = true;
        return -1;
      }
      written += static_cast<std::size_t>(sent);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(socket_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(socket_, false, ip, port); }
  socket_t socket() const override { return socket_; }

 private:
  // Reads what the socket has (the head was read whole before: only a body comes from here). False at
  // the end of the connection or when nothing comes in time.
  bool fill() {
    if (!inBody_ || !waitFor(socket_, POLLIN, limits_.transferTimeout)) {
      broken_ = true;
      return false;
    }
    buffered_.resize(kReadChunk);
    offset_ = 0;
    ssize_t received;
    do {
      received = ::recv(socket_, buffered_.data(), buffered_.size(), 0);
    } while (received < 0 && errno == EINTR);
    buffered_.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    if (received <= 0) broken_ = true;
    return received > 0;
  }

  int socket_;
  std::string buffered_;
  std::size_t offset_ = 0;
  const BoundedConnectionLimits& limits_;
  bool inBody_ = false;
  std::size_t bodyLeft_ = 0;
  bool bodyCapReached_ = false;
  bool broken_ = false;
};

// After refusing a body at the cap: the client may still be sending it, and closing a connection with
// bytes unread resets it, which can throw away the answer before the client reads it. So the host says
// it has finished, then reads and drops what still comes, up to one more cap's worth and for a bounded
// time, before it closes.
void lingerOver(int socket, const BoundedConnectionLimits& limits) {
  ::shutdown(socket, SHUT_WR);
  const auto until = Clock::now() + limits.transferTimeout;
  std::size_t dropped = 0;
  char bytes[kReadChunk];
  while (dropped < limits.maxBodyBytes) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0 || !waitFor(socket, POLLIN, left)) return;
    const auto received = ::recv(socket, bytes, sizeof(bytes), 0);
    if (received <= 0) return;
    dropped += static_cast<std::size_t>(received);
  }
}

// The request being served on this thread, for the error handler: the library reports a body that broke
// off at the cap as a bad request.
thread_local const ConnectionStream* streamServed = nullptr;

}  // namespace

// Watches every connection that has no complete request yet, on one thread: a connection idle past the
// idle limit is closed, a head past its time limit or size is answered and closed, and a complete head is
// handed to a request thread.
class HeadReader {
 public:
  HeadReader(BoundedHttpServer& server, const BoundedConnectionLimits& limits)
      : server_(server), limits_(limits), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
  }

  ~HeadReader() { stop(); }

  // A new connection, or one whose request was answered (with the bytes of its next request already
  // read). False, and the connection answered 503 and closed, beyond the bound.
  void watch(int socket, std::string buffered, bool isNew) {
    if (isNew && open_.fetch_add(1) >= limits_.maxConnections) {
      forget(socket, 503, "Service Unavailable", "too many connections: try again in a moment");
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        forget(socket);
        return;
      }
      arrivals_.push_back(Watched{socket, std::move(buffered)});
    }
    wake();
  }

  // Closes a connection that leaves the server, answering it first when `status` is given.
  void forget(int socket, int status = 0, std::string_view reason = {}, std::string_view message = {}) {
    if (status != 0) {
      answerAndClose(socket, status, reason, message);
    } else {
      ::shutdown(socket, SHUT_RDWR);
      ::close(socket);
    }
    open_.fetch_sub(1);
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    ::close(wake_);
  }

 private:
  struct Watched {
    int socket;
    std::string buffered;
    Clock::time_point due{};        // idle limit, then (from the head's first byte) the head time limit
    bool headStarted = false;
    std::size_t searchedTo = 0;     // where the search for the head's end resumes
    std::size_t requestEnd = 0;     // once the head is read and a small body awaited: where the request ends
  };

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof(one));
  }

  void run() {
    std::vector<Watched> watched;
    std::vector<pollfd> polled;
    for (;;) {
      takeArrivals(watched);
      if (isStopping()) break;
      const auto now = Clock::now();
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      auto nextDue = Clock::time_point::max();
      for (const auto& connection : watched) {
        polled.push_back(pollfd{connection.socket, POLLIN, 0});
        nextDue = std::min(nextDue, connection.due);
      }
      int timeout = -1;
      if (nextDue != Clock::time_point::max()) {
        timeout = static_cast<int>(
            std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(nextDue - now).count()));
      }
      if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
      if (polled[0].revents != 0) {
        std::uint64_t count;
        [[maybe_unused]] auto drained = ::read(wake_, &count, sizeof(count));
      }
      std::vector<Watched> kept;
      kept.reserve(watched.size());
      for (std::size_t i = 0; i < watched.size(); ++i) {
        Watched& connection = watched[i];
        const bool readable = polled[i + 1].revents != 0;
        if (!readable || receive(connection)) {
          if (!readable && Clock::now() >= connection.due) {
            expire(connection);
          } else {
            kept.push_back(std::move(connection));
          }
        }
      }
      watched.swap(kept);
    }
    for (auto& connection : watched) forget(connection.socket);
    std::lock_guard lock(mutex_);
    for (auto& connection : arrivals_) forget(connection.socket);
    arrivals_.clear();
  }

  bool isStopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void takeArrivals(std::vector<Watched>& watched) {
    std::vector<Watched> arrived;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(arrivals_);
    }
    const auto now = Clock::now();
    for (auto& connection : arrived) {
      connection.due = now + limits_.idleLimit;
      if (!connection.buffered.empty()) startHead(connection, now);
      // A client that sent its next request with the last one is served at once.
      if (headComplete(connection)) continue;
      watched.push_back(std::move(connection));
    }
  }

  void startHead(Watched& connection, Clock::time_point now) {
    if (connection.headStarted) return;
    connection.headStarted = true;
    connection.due = now + limits_.headTimeLimit;
  }

  // Reads what arrived. False when the connection left the watch (handed on, answered or closed).
  bool receive(Watched& connection) {
    char bytes[kReadChunk];
    const std::size_t readTo = connection.requestEnd != 0 ? connection.requestEnd : limits_.maxHeadBytes + 1;
    const std::size_t room = readTo - std::min(connection.buffered.size(), readTo);
    const auto received = ::recv(connection.socket, bytes, std::min(room, sizeof(bytes)), MSG_DONTWAIT);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (received <= 0) {
      forget(connection.socket);
      return false;
    }
    startHead(connection, Clock::now());
    connection.buffered.append(bytes, static_cast<std::size_t>(received));
    if (headComplete(connection)) return false;
    if (connection.requestEnd == 0 && connection.buffered.size() > limits_.maxHeadBytes) {
      forget(connection.socket, 431, "Request Header Fields Too Large", "the request's head is too large");
      return false;
    }
    return true;
  }

  // Hands a connection whose request has arrived (its head, and a small body with it) to a request
  // thread. False while the request is still arriving.
  bool headComplete(Watched& connection) {
    if (connection.requestEnd == 0) {
      const std::size_t from = connection.searchedTo >= 2 ? connection.searchedTo - 2 : 0;
      const std::size_t headEnd = endOfHead(connection.buffered, from);
      if (headEnd == std::string_view::npos) {
        connection.searchedTo = connection.buffered.size();
        return false;
      }
      const AnnouncedBody body = announcedBody(std::string_view(connection.buffered).substr(0, headEnd));
      if (body.kind != AnnouncedBody::Kind::awaited) {
        handOver(connection, body.kind == AnnouncedBody::Kind::streamed);
        return true;
      }
      connection.requestEnd = headEnd + body.length;
    }
    if (connection.buffered.size() < connection.requestEnd) return false;
    handOver(connection, false);
    return true;
  }

  // Gives the request to a request thread, or answers 503 when none is free and the queue is full. A body
  // that still has to stream in takes one of the threads kept for such bodies, so that however many slow
  // uploads come, the other threads stay free for taps.
  void handOver(Watched& connection, bool bodyStreams) {
    const int socket = connection.socket;
    if (bodyStreams && !server_.takeStreamingBody()) {
      forget(socket, 503, "Service Unavailable", "too many bodies arriving at once: try again in a moment");
      return;
    }
    auto serve = [this, socket, bodyStreams, buffered = std::move(connection.buffered)]() mutable {
      server_.serveRequest(socket, std::move(buffered));
      if (bodyStreams) server_.releaseStreamingBody();
    };
    if (!server_.threads_->submit(std::move(serve))) {
      if (bodyStreams) server_.releaseStreamingBody();
      forget(socket, 503, "Service Unavailable", "the host is busy: try again in a moment");
    }
  }

  void expire(Watched& connection) {
    if (connection.requestEnd != 0) {
      forget(connection.socket, 408, "Request Timeout", "the request's body came too slowly");
    } else if (connection.headStarted) {
      forget(connection.socket, 408, "Request Timeout", "the request's head came too slowly");
    } else {
      forget(connection.socket);
    }
  }

  BoundedHttpServer& server_;
  const BoundedConnectionLimits& limits_;
  const int wake_;
  std::atomic<std::size_t> open_ = 0;
  std::mutex mutex_;
  std::vector<Watched> arrivals_;
  bool stopping_ = false;
  std::thread thread_;
};

BoundedHttpServer::BoundedHttpServer(const ConnectionLimits& limits)
    : limits_(BoundedConnectionLimits{.maxBodyBytes = limits.maxBodyBytes}),
      threads_(std::make_unique<ConnectionThreads>(limits_.maxThreads, limits_.maxQueuedRequests,
                                                   limits_.threadIdleLimit)),
      reader_(std::make_unique<HeadReader>(*this, limits_)) {
  // Accepting hands each connection straight to the head reader.
  struct AtOnce : httplib::TaskQueue {
    void enqueue(std::function<void()> work) override { work(); }
    void shutdown() override {}
  };
  new_task_queue = [] { return new AtOnce; };
  set_payload_max_length(limits_.maxBodyBytes);
  set_keep_alive_max_count(1000);
  set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    if (streamServed == nullptr || !streamServed->bodyCapReached()) return HandlerResponse::Unhandled;
    response.status = 413;
    response.set_header("Connection", "close");
    response.set_content(R"({"error":"the body is too large"})", kJsonType);
    return HandlerResponse::Handled;
  }));
}

BoundedHttpServer::~BoundedHttpServer() {
  closeConnections();
}

void BoundedHttpServer::closeConnections() {
  closing_ = true;
  reader_->stop();
  threads_->shutdown();
}

bool BoundedHttpServer::takeStreamingBody() {
  const std::size_t allowed = std::max<std::size_t>(1, limits_.maxThreads / 2);
  std::size_t streaming = streamingBodies_.load();
  do {
    if (streaming >= allowed) return false;
  } while (!streamingBodies_.compare_exchange_weak(streaming, streaming + 1));
  return true;
}

void BoundedHttpServer::releaseStreamingBody() {
  streamingBodies_.fetch_sub(1);
}

bool BoundedHttpServer::process_and_close_socket(socket_t socket) {
  if (closing_) {
    ::close(socket);
    return false;
  }
  reader_->watch(socket, {}, true);
  return true;
}

void BoundedHttpServer::serveRequest(socket_t socket, std::string buffered) {
  ConnectionStream stream(socket, std::move(buffered), limits_);
  streamServed = &stream;
  bool closeAfter = false;
  const bool answered =
      process_request(stream, false, closeAfter, [&stream](httplib::Request&) { stream.startBody(); });
  streamServed = nullptr;
  if (stream.bodyCapReached()) lingerOver(socket, limits_);
  if (!answered || closeAfter || stream.broken() || closing_) {
    reader_->forget(socket);
  } else {
    reader_->watch(socket, stream.unread(), false);
  }
}

}  // namespace platform::web
