#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/net/web_address.h"

namespace platform::net {

struct HTTPClientConfiguration {
  // The whole request, from connecting to the last byte of the answer.
  double timeoutInterval = 60;
  // A longer answer is a failure, never read to its end.
  std::size_t maximumResponseBytes = 4 * 1024 * 1024;
};

// Why a request brought no JSON. `status` is the HTTP status when the server answered, else 0.
struct HTTPClientError {
  std::string description;
  long status = 0;
};

// Sends requests on threads of its own and hands the parsed JSON answers to the main queue. Destroying or
// cancelling the client cancels what it has sent: no answer of it reaches the main queue afterwards, so
// whoever holds the client only hears answers to requests it still wants.
class HTTPClient {
 public:
  using Success = std::function<void(const nlohmann::json& reply)>;
  using Failure = std::function<void(const HTTPClientError& error)>;

  explicit HTTPClient(HTTPClientConfiguration configuration = {});
  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;
  // Cancels what is in flight without waiting for it.
  ~HTTPClient();

  const HTTPClientConfiguration& configuration() const { return configuration_; }

  // GET `url` with the parameters encoded into its query, no further headers. Later, on the main queue,
  // exactly one of the two runs: `success` with the answer parsed as JSON (any JSON value, not only an
  // object), or `failure` when no answer came in time, the answer was too long, its status was not 2xx
  // or its body was not JSON. Neither runs once the client was cancelled or destroyed.
  void getJSON(const std::string& url, const web::Fields& parameters, Success success, Failure failure);

  // Ends every request sent so far, without waiting; their answers are dropped.
  void cancel();

  // For tests and orderly shutdown: blocks until every request of every client has ended and posted its
  // answer to the main queue (which the caller then runs). Never call it from the main queue's own work
  // while a request waits for the main queue.
  static void waitUntilIdle();

 private:
  struct Flight;

  HTTPClientConfiguration configuration_;
  std::shared_ptr<Flight> flight_;
};

}  // namespace platform::net
