#pragma once

#include <chrono>
#include <cstddef>

namespace platform::web {

// The bounds that keep slow, idle, crowding or oversized clients from holding up everyone else.
struct ConnectionLimits {
  // From a connection's start, or the end of its last answer, to the end of the next request's head
  // (request line and header fields); a head not complete by then has its connection closed.
  std::chrono::milliseconds headTimeLimit{10'000};
  // How long a connection may stay silent in either direction (a browser keeping it for later, a client
  // that stops sending, one that stops reading an answer); whole seconds.
  std::chrono::seconds idleLimit{5};
  // From the end of a head to the end of its body; a body not complete by then has its connection closed
  // without an answer (the library cannot answer in the middle of a body).
  std::chrono::milliseconds bodyTimeLimit{30'000};
  // The memory a connection may use for a request's head; a larger head is refused (431).
  std::size_t maxHeadBytes = 32 << 10;
  // No route takes a larger body (each route has its own cap below this).
  std::size_t maxBodyBytes = 12 << 20;
  // The bytes of all bodies being received at once; a body that would go beyond is answered 503.
  std::size_t maxBodyMemory = 64 << 20;
  // Connections open at once; one more is closed at once.
  std::size_t maxConnections = 4096;
  // The last of those slots are kept for clients that have shown their credential: once this few are left,
  // each new connection closes the oldest one that has shown none, so the person's page always gets in.
  std::size_t reservedConnections = 256;
  // A connection that has shown no credential must bring its whole head within this time of its start
  // (counted on the server's clock), and may stay silent this long while its one answer goes out; whole
  // seconds.
  std::chrono::seconds untrustedIdleLimit{1};
  // The threads that serve every connection, each watching its share of them.
  std::size_t threads = 8;
};

}  // namespace platform::web
