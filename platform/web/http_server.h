#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web/connection_limits.h"

namespace platform::web {

// One request as a route sees it. Names and values of the head and of the query are as they were sent
// (the query's values percent-decoded); the path is percent-decoded.
struct HttpRequest {
  using Fields = std::vector<std::pair<std::string, std::string>>;

  std::string method{};
  std::string path{};
  // The request's target as sent: path and query, undecoded.
  std::string target;
  Fields headers;
  Fields query;
  std::string body;
  // What follows a prefix route's path ("/images/" + "logo.png" → "logo.png").
  std::string rest;

  // The value of the head's field of that name (any case); empty when there is none.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  std::string param(std::string_view name) const;
  bool hasParam(std::string_view name) const;
};

// An answer. Its body is shared: one description of a screen serves every reader without a copy each.
struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::shared_ptr<const std::string> body;
  HttpRequest::Fields headers;

  static HttpResponse of(int status, std::string body, std::string contentType);
  static HttpResponse shared(std::shared_ptr<const std::string> body, std::string contentType);
  HttpResponse& with(std::string name, std::string value);
};

// Answers one request, once, from any thread, now or later (a page waiting for the next screen holds only
// its socket meanwhile). An answer that comes after the connection has gone, or a second one, is dropped.
class HttpReply {
 public:
  struct Pending;
  explicit HttpReply(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
  void send(HttpResponse response) const;

 private:
  std::shared_ptr<Pending> pending_;
};

// A route: a method and a path (or, with `prefix`, every path that starts with it), the most its body
// may hold, and its handler. `admit`, when given, looks at the head before any body byte is read and may
// refuse the request (a picture nobody asked for is never read).
struct HttpRoute {
  using Handler = std::function<void(const HttpRequest&, HttpReply)>;
  std::string method{};
  std::string path{};
  bool prefix = false;
  std::size_t bodyCap = 0;
  Handler handler{};
  std::function<std::optional<HttpResponse>(const HttpRequest&)> admit{};
  // The answer to a body beyond the cap; 413 {"error": "the body is too large"} when not given.
  std::optional<HttpResponse> tooLarge{};
  // Served to clients that have shown no credential too (a page's own files).
  bool open = false;
};

// A handler that answers at once, on the server's thread.
HttpRoute::Handler answering(std::function<HttpResponse(const HttpRequest&)> handler);

// An HTTP/1.1 server on libmicrohttpd: the library frames requests and serves every connection from a small
// pool of event-driven threads, so that slow, idle or waiting clients cost a socket and no thread. Before any
// body byte is read, a request whose head could be read two ways (two lengths that differ, two Host fields)
// is refused 400, one the guard refuses gets its answer, one that no route takes 404, one in chunks 411 (a
// body comes with its length), one whose body exceeds its route's cap 413, one the route's `admit` refuses
// its answer, and one whose body would take the memory all bodies at once may hold beyond its bound 503;
// every refused request's connection is closed after the answer, so that no byte of its body is ever read as
// a request. A head must be complete within its time limit, and a body within its own, or the connection is
// closed. An exception of the guard, an admission or a handler answers 500. Every answer carries
// `commonHeaders`, except the refusals the library writes itself before the server sees the head, which
// libmicrohttpd 1.0 gives no way to add to (each closes its connection): 400 for a head it cannot read one
// way (a folded line, a blank in a field's name or before its colon, a NUL, a bare CR or LF, a line without a
// colon), an HTTP/1.1 request without a Host field, a length that is no number, a length beside chunks or a
// transfer coding other than chunked; 413 for a length beyond any body; 414 for a target, and 431 for a head,
// too large for the memory of a connection; 505 for a version it does not speak. A length with blanks around
// it or with leading zeros is legal and taken.
//
// With `trusted`, a request whose head shows no credential is served by `open` routes only; any other route
// answers it `withoutCredential` from its head, so its body is never read and takes nothing of the bodies'
// memory. A connection is trusted when its first head shows the credential; it stays open for the requests
// after, with the credential or without, is never closed to make room, and may stay silent `idleLimit`. One
// whose first head shows none gets that one answer and is closed after it (nothing it sent after that head is
// read), so that a stranger asking as fast as it can never keeps a connection busy beside the person's. It
// must bring its head within `untrustedIdleLimit` of its start, may stay silent only that long while its
// answer goes out, and never takes the last `reservedConnections` slots: a new connection beyond the others
// closes the oldest that has shown none (never the one that just came, which may be about to show it).
class HttpServer {
 public:
  struct Options {
    std::string bindAddress = "127.0.0.1";
    int port = 0;  // 0 takes any free port
    ConnectionLimits limits{};
    // Looks at every request's head before its body: an answer refuses it.
    std::function<std::optional<HttpResponse>(const HttpRequest&)> guard{};
    HttpRequest::Fields commonHeaders{};
    // Whether a request's head shows the client's credential; every client is trusted when not given.
    std::function<bool(const HttpRequest&)> trusted{};
    // The answer to a request without the credential for a route that is not `open`; 401 {"error"} with
    // "WWW-Authenticate: Bearer" when not given.
    std::function<HttpResponse(const HttpRequest&)> withoutCredential{};
    // The clock the time limits of heads, bodies and untrusted connections are kept on: the steady clock
    // when not given (tests give one they advance, see closeOverdueConnections).
    std::function<std::chrono::steady_clock::time_point()> clock{};
  };

  HttpServer(Options options, std::vector<HttpRoute> routes);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address without serving yet, so that the port is known to what must be ready before the
  // first request. False when the address cannot be bound.
  bool bind();
  // Serves, binding first unless bind() did. False when the address cannot be bound. A stopped server
  // starts again as the first time (on a port of its own when `port` is 0).
  bool start();
  // Answers every waiting request 503 (or closes its connection), closes every connection and the address,
  // and ends every thread of the server. Safe to call more than once. Not at the same time as start().
  void stop();
  // The port bound; -1 before bind or start, when binding failed, and after stop.
  int port() const;
  // The connections open now, but for those closed to make room that the library has not dropped yet.
  std::size_t openConnections() const;
  // The requests whose connection is suspended while a route holds their reply, until the answer resumes
  // it or the library finishes with the request (its client gone).
  std::size_t waitingRequests() const;
  // Closes now every connection whose time limit has passed on the server's clock. The server does so
  // itself several times a second; a test that advances its clock calls it to see the effect at once.
  void closeOverdueConnections();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// An answer {"error": message} in JSON with this status. Text that is not UTF-8 (a name sent in a request)
// is replaced, never refused.
HttpResponse jsonError(int status, std::string_view message);

// What a Host header names (RFC 9110: uri-host [":" port]), read exactly: a host name of letters, digits,
// "-", "." and "_", an IPv4 address or an IPv6 address in brackets, then a port of digits alone. The host in
// lower case, an IPv6 address without its brackets ("[::1]:8080" → "::1" and 8080). Nothing for any other
// text: "127.0.0.1:8080@evil.example", "127.0.0.1 evil.example", "[::1]x", "127.0.0.1:", an empty host.
struct HostHeader {
  std::string host;
  std::optional<int> port;
};
std::optional<HostHeader> parseHostHeader(std::string_view header);

// Holds a TCP port of an address without serving it: the socket is bound and never listens, so that no other
// program can serve there meanwhile, and a client trying the address is refused at once and tries the next
// address it knows for the name (a browser tries "::1" before "127.0.0.1" for a name under "localhost").
class HeldPort {
 public:
  enum class Outcome {
    held,
    noSuchAddress,  // this machine has no such address (IPv6 switched off): nobody can serve there
    taken,          // another program holds it
  };
  static HeldPort hold(const std::string& numericAddress, int port);

  HeldPort(HeldPort&& other) noexcept;
  HeldPort& operator=(HeldPort&& other) noexcept;
  ~HeldPort();
  Outcome outcome() const { return outcome_; }

 private:
  HeldPort(Outcome outcome, int socket) : outcome_(outcome), socket_(socket) {}
  Outcome outcome_;
  int socket_ = -1;
};

// Raises this process's soft limit of open files to its hard limit: every waiting page and every slow
// client holds a socket.
void raiseOpenFileLimit();

}  // namespace platform::web
