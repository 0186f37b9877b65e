#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>

#include "platform/web/bounded_connection_limits.h"
#include "platform/web/connection_limits.h"

namespace platform::web {

class HeadReader;
class ConnectionThreads;

// The HTTP library's server with connections handled our way, so that no number of slow, idle or waiting
// clients holds up a tap:
// - one thread watches every connection until a request's head is complete, within the head time limit
//   and size; only a complete request takes a thread of its own (ConnectionThreads), and between
//   requests the connection goes back to the watcher;
// - a small body (up to 64 KB by its length) is awaited with the head; a larger one, or one in chunks or
//   without a length, is read on a request thread, by at most half of the threads at once (503 beyond);
// - a body is read against the body cap as it arrives (by length, in chunks or until the end) and
//   refused 413 at the cap, and the connection closed;
// - beyond the bounds (connections open, requests waiting for a thread) the answer is 503 at once.
// Routes and handlers are the library's own. Serves only the local identity provider, which is being
// replaced; everything else is served by HttpServer.
class BoundedHttpServer : public httplib::Server {
 public:
  // Takes the body cap of `limits`; the rest of its bounds are its own.
  explicit BoundedHttpServer(const ConnectionLimits& limits = {});
  ~BoundedHttpServer() override;
  BoundedHttpServer(const BoundedHttpServer&) = delete;
  BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

  // After stop(): closes the connections waiting for a request and ends the request threads once their
  // requests are answered.
  void closeConnections();

  const BoundedConnectionLimits& limits() const { return limits_; }

 private:
  friend class HeadReader;
  // Called by the library for each accepted connection, on its accepting thread.
  bool process_and_close_socket(socket_t socket) override;
  // Serves the request whose head `buffered` begins with, on a request thread.
  void serveRequest(socket_t socket, std::string buffered);
  // A place among the requests whose bodies stream in on their threads (at most half the threads); false
  // when all are taken.
  bool takeStreamingBody();
  void releaseStreamingBody();

  const BoundedConnectionLimits limits_;
  std::unique_ptr<ConnectionThreads> threads_;
  std::unique_ptr<HeadReader> reader_;
  std::atomic<bool> closing_ = false;
  std::atomic<std::size_t> streamingBodies_ = 0;
};

}  // namespace platform::web
