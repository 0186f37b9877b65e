#pragma once

#include <chrono>
#include <cstddef>

namespace platform::web {

// The bounds that keep slow, idle, crowding or oversized clients from holding up everyone else.
struct BoundedConnectionLimits {
  // From the first byte of a request to the end of its head (request line and header fields); a head not
  // complete by then is answered 408 and the connection closed.
  std::chrono::milliseconds headTimeLimit{10'000};
  // How long a connection may stay open without starting a request (a browser keeping it for later).
  std::chrono::milliseconds idleLimit{5'000};
  // How long one read of a body or one write of an answer may wait for the other side.
  std::chrono::milliseconds transferTimeout{5'000};
  // A head larger than this is answered 431.
  std::size_t maxHeadBytes = 64 << 10;
  // A body is read against this as it arrives, whatever its framing (length, chunks or none), and
  // answered 413 when it goes beyond.
  std::size_t maxBodyBytes = 12 << 20;
  // Connections open at once, waiting for a head or being served; one more is answered 503.
  std::size_t maxConnections = 4096;
  // Requests served at once, each on a thread of its own (a page waiting for the next screen holds one).
  std::size_t maxThreads = 256;
  // Complete requests waiting for a thread; one more is answered 503.
  std::size_t maxQueuedRequests = 256;
  // A thread without a request for this long ends.
  std::chrono::milliseconds threadIdleLimit{30'000};
};

}  // namespace platform::web
