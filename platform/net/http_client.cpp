#include "platform/net/http_client.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/main_queue.h"

namespace platform::net {
namespace {

// Requests of all clients that have not yet posted their outcome.
struct InFlightCount {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;

  void begin() {
    std::lock_guard lock(mutex);
    ++count;
  }
  void end() {
    {
      std::lock_guard lock(mutex);
      --count;
    }
    ended.notify_all();
  }
};

InFlightCount& inFlight() {
  static InFlightCount instance;
  return instance;
}

struct Outcome {
  std::optional<nlohmann::json> reply;
  HTTPClientError error;
};

Outcome readAnswer(const web::Response& response, std::size_t limit) {
  if (response.failure) return {std::nullopt, {*response.failure, 0}};
  if (response.status < 200 || response.status > 299) {
    return {std::nullopt,
            {"the server answered with HTTP status " + std::to_string(response.status), response.status}};
  }
  nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) return {std::nullopt, {"the answer is not JSON", response.status}};
  return {std::move(reply), {}};
}

}  // namespace

// What the requests of one client share with it: cancelling sets the flag, which the transfers poll and
// the main-queue hand-over checks (on the main thread, where cancelling happens, so nothing slips past).
struct HTTPClient::Flight {
  std::atomic<bool> cancelled = false;
};

HTTPClient::HTTPClient(HTTPClientConfiguration configuration)
    : configuration_(configuration), flight_(std::make_shared<Flight>()) {}

HTTPClient::~HTTPClient() {
  cancel();
}

void HTTPClient::cancel() {
  flight_->cancelled = true;
  // Requests sent after a cancel belong to a new flight.
  flight_ = std::make_shared<Flight>();
}

void HTTPClient::getJSON(const std::string& url, const web::Fields& parameters, Success success,
                         Failure failure) {
  web::TransferOptions options;
  options.timeoutSeconds = configuration_.timeoutInterval;
  options.connectTimeoutSeconds = configuration_.timeoutInterval;
  options.maximumBodyBytes = configuration_.maximumResponseBytes;
  options.cancelled = [flight = flight_] { return flight->cancelled.load(); };
  const std::string address = web::appendQuery(url, parameters);
  inFlight().begin();
  std::thread([flight = flight_, address, options, success = std::move(success),
               failure = std::move(failure)] {
    auto outcome =
        std::make_shared<Outcome>(readAnswer(web::get(address, options), options.maximumBodyBytes));
    platform::async([flight, outcome, success, failure] {
      if (flight->cancelled) return;
      if (outcome->reply) {
        if (success) success(*outcome->reply);
      } else if (failure) {
        failure(outcome->error);
      }
    });
    inFlight().end();
  }).detach();
}

void HTTPClient::waitUntilIdle() {
  auto& state = inFlight();
  std::unique_lock lock(state.mutex);
  state.ended.wait(lock, [&state] { return state.count == 0; });
}

}  // namespace platform::net
