// The HTTP server on small routes of its own, spoken to in raw bytes: what it refuses and with which
// headers, the bounds of time and memory it keeps, and how it starts and stops. Every wait is bounded (a
// server that never answers fails the test rather than holding it); nothing is timed.

#include "platform/web/http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/bounded_wait.h"
#include "support/raw_connection.h"

namespace platform::web {
namespace {

// Replies that routes keep for later, as a route waiting for the next screen does.
class HeldReplies {
 public:
  void hold(HttpReply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }
  void answerAll(const HttpResponse& answer) {
    std::vector<HttpReply> replies;
    {
      std::lock_guard lock(mutex_);
      replies = replies_;
    }
    for (const auto& reply : replies) reply.send(answer);
  }
  void waitFor(std::size_t count) const {
    waitUntil([this, count] { return this->count() >= count; }, std::to_string(count) + " requests wait");
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HttpReply> replies_;
};

constexpr std::size_t kEchoCap = 1 << 10;
constexpr const char* kExpectedPicture = "expected";

// What the server sends for one request on a connection that stays open: its head and as many body bytes
// as its length says.
std::string readOneAnswer(RawConnection& connection) {
  std::string answer;
  for (;;) {
    const auto headEnd = answer.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const auto field = answer.find("Content-Length: ");
      const std::size_t length =
          field == std::string::npos || field > headEnd ? 0 : std::stoul(answer.substr(field + 16));
      if (answer.size() >= headEnd + 4 + length) return answer;
    }
    std::string part = connection.receive();
    if (part.empty()) return answer;
    answer += part;
  }
}

// The value of the answer's header field of that name (as the server writes it); nullopt when it has none.
std::optional<std::string> headerOf(const std::string& answer, const std::string& name) {
  const auto headEnd = answer.find("\r\n\r\n");
  const auto field = answer.find("\r\n" + name + ": ");
  if (field == std::string::npos || field > headEnd) return std::nullopt;
  const auto value = field + name.size() + 4;
  return answer.substr(value, answer.find("\r\n", value) - value);
}

std::string bodyOf(const std::string& answer) {
  const auto headEnd = answer.find("\r\n\r\n");
  return headEnd == std::string::npos ? std::string() : answer.substr(headEnd + 4);
}

std::string post(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A clock that stands still until a test advances it.
class VirtualClock {
 public:
  std::chrono::steady_clock::time_point now() const { return start_ + elapsed_.load(); }
  void advance(std::chrono::milliseconds by) { elapsed_ = elapsed_.load() + by; }

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::chrono::milliseconds> elapsed_{};
};

class HttpServerTest : public ::testing::Test {
 protected:
  // Serves the small routes with these bounds; the head and idle limits long unless a test sets them. With
  // `onVirtualClock`, the time limits are kept on clock_.
  void serve(ConnectionLimits limits = relaxed(), bool onVirtualClock = false) {
    HttpServer::Options options;
    options.limits = limits;
    if (onVirtualClock) options.clock = [this] { return clock_.now(); };
    options.commonHeaders = {{"Cache-Control", "no-store"}, {"X-Frame-Options", "SAMEORIGIN"}};
    options.guard = [](const HttpRequest& request) -> std::optional<HttpResponse> {
      if (request.hasHeader("X-Guard-Throws")) throw std::runtime_error("the guard cannot decide");
      if (request.hasHeader("X-Elsewhere")) return jsonError(403, "not for this address");
      return std::nullopt;
    };
    options.trusted = [](const HttpRequest& request) {
      if (request.hasHeader("X-Trust-Throws")) throw std::runtime_error("the key cannot be read");
      return !request.hasHeader("X-Stranger");
    };
    server_ = std::make_unique<HttpServer>(std::move(options), routes());
    ASSERT_TRUE(server_->start());
  }

  static ConnectionLimits relaxed() {
    ConnectionLimits limits;
    limits.headTimeLimit = std::chrono::minutes(10);
    limits.idleLimit = std::chrono::minutes(10);
    limits.bodyTimeLimit = std::chrono::minutes(10);
    return limits;
  }

  std::vector<HttpRoute> routes() {
    HttpRoute picture{"POST", "/picture", false, 1 << 20, answering([](const HttpRequest&) {
                        return HttpResponse::of(200, "taken", "text/plain");
                      })};
    picture.admit = [this](const HttpRequest& request) -> std::optional<HttpResponse> {
      ++admitted_;
      if (request.hasParam("throw")) throw 42;
      if (request.param("request") != kExpectedPicture) return jsonError(409, "no picture is waiting");
      return std::nullopt;
    };
    return {
        {"GET",
         "/hello",
         false,
         0,
         answering([](const HttpRequest&) { return HttpResponse::of(200, "hello", "text/plain"); }),
         {},
         {},
         /*open=*/true},
        {"POST", "/echo", false, kEchoCap, answering([](const HttpRequest& request) {
           return HttpResponse::of(200, request.body, "text/plain");
         })},
        {"GET",
         "/large",
         false,
         0,
         answering([this](const HttpRequest&) { return HttpResponse::shared(large_, "text/plain"); }),
         {},
         {},
         /*open=*/true},
        {"GET", "/wait", false, 0,
         [this](const HttpRequest&, HttpReply reply) { held_.hold(std::move(reply)); }},
        {"GET", "/fails", false, 0,
         [](const HttpRequest&, HttpReply) { throw std::runtime_error("the handler failed"); }},
        {"GET", "/fails-oddly", false, 0, [](const HttpRequest&, HttpReply) { throw 7; }},
        std::move(picture),
    };
  }

  // What the server sends on a connection of its own for these requests, until it closes the connection.
  std::string exchange(const std::string& requests) {
    RawConnection connection(server_->port());
    connection.send(requests);
    return connection.readToEnd();
  }

  // The answer to this request, on a connection of its own.
  std::string answerTo(const std::string& request) {
    RawConnection connection(server_->port());
    connection.send(request);
    return readOneAnswer(connection);
  }

  // More than the sockets of a connection hold between the server and a client that reads nothing.
  const std::shared_ptr<const std::string> large_ = std::make_shared<const std::string>(32 << 20, 'x');
  VirtualClock clock_;  // outlives the server, whose threads read it
  std::unique_ptr<HttpServer> server_;
  HeldReplies held_;
  std::atomic<int> admitted_ = 0;
  std::atomic<int> answered_ = 0;  // by clients that count them
};

// Each refusal has its status, is said in JSON, carries the headers every answer carries and closes its
// connection, so that nothing the client sent after the head is read as a request of its own.
TEST_F(HttpServerTest, EveryRefusalCarriesItsStatusAndTheCommonHeadersAndClosesItsConnection) {
  ConnectionLimits limits = relaxed();
  // An echo within its cap still takes more than all bodies at once may hold.
  limits.maxBodyMemory = kEchoCap / 2;
  serve(limits);
  const std::string longBody(kEchoCap / 2 + 1, 'x');
  // A refusal for want of the credential names the scheme that brings it (RFC 9110 11.6.1).
  const struct {
    const char* name;
    std::string request;
    int status;
    std::optional<std::string> challenge = std::nullopt;
  } cases[] = {
      {"framed two ways",
       "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"two hosts", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: elsewhere.example\r\n\r\n", 400},
      {"refused by the guard", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Elsewhere: 1\r\n\r\n", 403},
      {"without the credential",
       "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Stranger: 1\r\nContent-Length: 3\r\n\r\nabc", 401,
       "Bearer"},
      {"with a credential that cannot be read",
       "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trust-Throws: 1\r\nContent-Length: 3\r\n\r\nabc", 401,
       "Bearer"},
      {"on no route", "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
      {"in chunks",
       "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       411},
      {"beyond the route's cap", post("/echo", std::string(kEchoCap + 1, 'x')), 413},
      {"beyond the memory of all bodies", post("/echo", longBody), 503},
      {"refused by its route", post("/picture?request=other", "picture"), 409},
  };
  for (const auto& c : cases) {
    const std::string answer = exchange(c.request);
    EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer;
    EXPECT_EQ(headerOf(answer, "Cache-Control"), "no-store") << c.name << ": " << answer;
    EXPECT_EQ(headerOf(answer, "X-Frame-Options"), "SAMEORIGIN") << c.name;
    EXPECT_EQ(headerOf(answer, "Connection"), "close") << c.name;
    EXPECT_EQ(headerOf(answer, "WWW-Authenticate"), c.challenge) << c.name << ": " << answer;
    EXPECT_TRUE(bodyOf(answer).starts_with(R"({"error":)")) << c.name << ": " << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 8), std::string::npos) << c.name << ": a second answer\n" << answer;
  }
}

// The statuses of the answers in what a connection received, in order: each answer ends where its length
// says, so that no text in a body is taken for an answer.
std::vector<int> statusesOf(const std::string& received) {
  std::vector<int> statuses;
  for (std::string rest = received; !rest.empty();) {
    statuses.push_back(statusOf(rest));
    const auto headEnd = rest.find("\r\n\r\n");
    if (headEnd == std::string::npos) break;
    const std::size_t length = std::stoul(headerOf(rest, "Content-Length").value_or("0"));
    rest.erase(0, headEnd + 4 + length);
  }
  return statuses;
}

// What the server sends for `count` requests on a connection that stays open: each answer ends where its
// length says.
std::string readAnswers(RawConnection& connection, std::size_t count) {
  const auto completeAnswers = [](std::string_view received) {
    std::size_t complete = 0;
    for (;;) {
      const auto headEnd = received.find("\r\n\r\n");
      if (headEnd == std::string_view::npos) return complete;
      const std::size_t length =
          std::stoul(headerOf(std::string(received.substr(0, headEnd + 4)), "Content-Length").value_or("0"));
      if (received.size() < headEnd + 4 + length) return complete;
      ++complete;
      received.remove_prefix(headEnd + 4 + length);
    }
  };
  std::string received;
  while (completeAnswers(received) < count) {
    const std::string part = connection.receive();
    if (part.empty()) break;
    received += part;
  }
  return received;
}

// A head that could be read two ways is refused and its connection closed, and a legal one taken, however
// unusual: what follows a head is read as its body, never as a request of its own.
TEST_F(HttpServerTest, AHeadThatCouldBeReadTwoWaysIsRefusedAndAnUnusualLegalOneTaken) {
  serve();
  using namespace std::string_literals;
  const std::string body(28, 'b');
  const struct {
    const char* name;
    std::string head;
    int status;
  } cases[] = {
      {"a folded line", "X-Note: a\r\n b\r\nContent-Length: 28\r\n", 400},
      {"a blank before the colon", "Content-Length : 28\r\n", 400},
      {"a NUL in a value", "X-Note: a\0b\r\nContent-Length: 28\r\n"s, 400},
      {"two hosts", "Host: 127.0.0.1\r\nContent-Length: 28\r\n", 400},
      {"blanks around the length", "Content-Length:   28   \r\n", 200},
      {"a length with leading zeros", "Content-Length: " + std::string(22, '0') + "28\r\n", 200},
  };
  for (const auto& c : cases) {
    const std::string received =
        exchange("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.head + "\r\n" + body +
                 "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (c.status == 200) {
      EXPECT_EQ(statusesOf(received), (std::vector<int>{200, 200})) << c.name << ": " << received;
      EXPECT_NE(received.find(body + "HTTP/1.1 200"), std::string::npos) << c.name << ": " << received;
      EXPECT_TRUE(received.ends_with("hello")) << c.name << ": " << received;
    } else {
      // Nothing after a refused head is answered.
      EXPECT_EQ(statusesOf(received), std::vector<int>{c.status}) << c.name << ": " << received;
    }
  }
}

// What the library refuses before the server sees the head has its status too, and closes its connection:
// nothing sent after it is answered.
TEST_F(HttpServerTest, TheLibrarysOwnRefusalsCloseTheirConnection) {
  const ConnectionLimits limits = relaxed();
  serve(limits);
  const std::string beyondTheMemory(limits.maxHeadBytes, 'x');
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"a head beyond the memory of a connection",
       "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + beyondTheMemory + "\r\n\r\n", 431},
      {"a target beyond it", "GET /hello?" + beyondTheMemory + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414},
      {"a version it does not speak", "GET /hello HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 505},
      {"a length beyond any body",
       "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"a length that is no number", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2x\r\n\r\nab",
       400},
      {"no host", "GET /hello HTTP/1.1\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    const std::string received =
        exchange(c.request + "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusesOf(received), std::vector<int>{c.status}) << c.name << ": " << received;
  }
}

// No exception of a guard, an admission or a handler reaches the library: each is answered 500, and the
// server goes on serving.
TEST_F(HttpServerTest, AFailureOfAnyPartOfARouteIsAnsweredAndTheServerGoesOn) {
  serve();
  const struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"the guard", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Guard-Throws: 1\r\n\r\n"},
      {"the admission", post("/picture?throw", "picture")},
      {"the handler", "GET /fails HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
      {"the handler, with no standard exception",
       "GET /fails-oddly HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const std::string answer = exchange(c.request);
    EXPECT_EQ(statusOf(answer), 500) << c.name << ": " << answer;
    EXPECT_EQ(headerOf(answer, "Cache-Control"), "no-store") << c.name;
    EXPECT_EQ(statusOf(exchange("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")), 200)
        << "after " << c.name;
  }
}

// A picture nobody asked for is refused from its head: the client learns it before it sends a byte of the
// body, and the body is never read.
TEST_F(HttpServerTest, APictureNobodyAskedForIsRefusedFromItsHead) {
  serve();
  RawConnection connection(server_->port());
  ASSERT_TRUE(connection.send("POST /picture?request=other HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(1 << 20) + "\r\n\r\n"));
  const std::string answer = connection.readToEnd();
  EXPECT_EQ(statusOf(answer), 409) << answer;
  EXPECT_EQ(admitted_, 1);
  // The picture that is waiting is taken.
  EXPECT_EQ(statusOf(answerTo(post(std::string("/picture?request=") + kExpectedPicture, "picture"))), 200);
}

// A busy moment passes: the memory of a body refused as one too many, and of one taken, is given back, so
// later bodies are taken again.
TEST_F(HttpServerTest, TheMemoryOfBodiesIsGivenBackAfterABusyMoment) {
  ConnectionLimits limits = relaxed();
  limits.maxBodyMemory = 100;
  // One thread reads every head in turn, so that the first body's memory is taken before the second's head.
  limits.threads = 1;
  serve(limits);
  const std::string body(60, 'b');
  RawConnection first(server_->port());
  ASSERT_TRUE(first.send("POST /picture?request=" + std::string(kExpectedPicture) +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 60\r\n\r\n" + body.substr(0, 10)));
  waitUntil([this] { return admitted_ == 1; }, "the first body is under way");
  EXPECT_EQ(statusOf(exchange(post("/echo", body))), 503);
  ASSERT_TRUE(first.send(body.substr(10)));
  EXPECT_EQ(statusOf(readOneAnswer(first)), 200);
  for (int later = 0; later < 3; ++later) EXPECT_EQ(statusOf(answerTo(post("/echo", body))), 200) << later;
}

// A head's time limit runs from the connection's start and again from the end of each answer: a kept
// connection whose next head never ends is closed as the first would be.
TEST_F(HttpServerTest, EveryHeadOfAConnectionHasItsTimeLimit) {
  ConnectionLimits limits = relaxed();
  limits.headTimeLimit = std::chrono::milliseconds(50);
  serve(limits);
  RawConnection first(server_->port());
  first.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_EQ(first.readToEnd(), "");

  RawConnection kept(server_->port());
  ASSERT_TRUE(kept.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(statusOf(readOneAnswer(kept)), 200);
  kept.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_EQ(kept.readToEnd(), "");
}

// A body that stops coming has its connection closed at the body's time limit, however long a connection
// may otherwise stay silent.
TEST_F(HttpServerTest, ABodyThatStopsComingIsCutOffAtItsTimeLimit) {
  ConnectionLimits limits = relaxed();
  limits.bodyTimeLimit = std::chrono::milliseconds(50);
  serve(limits);
  RawConnection stalled(server_->port());
  ASSERT_TRUE(stalled.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nabc"));
  EXPECT_EQ(stalled.readToEnd(), "");
  EXPECT_EQ(statusOf(answerTo(post("/echo", "whole"))), 200);
}

// An answer that comes after its client has gone, or after the server has stopped, or a second answer,
// goes nowhere and harms nothing.
TEST_F(HttpServerTest, ALateAnswerAfterTheClientLeftGoesNowhere) {
  serve();
  {
    RawConnection leaving(server_->port());
    ASSERT_TRUE(leaving.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    held_.waitFor(1);
  }
  held_.answerAll(HttpResponse::of(200, "late", "text/plain"));
  held_.answerAll(HttpResponse::of(200, "later", "text/plain"));
  EXPECT_EQ(statusOf(exchange("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")), 200);

  RawConnection waiting(server_->port());
  ASSERT_TRUE(waiting.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  held_.waitFor(2);
  server_.reset();
  held_.answerAll(HttpResponse::of(200, "after the end", "text/plain"));
}

// A request that waits for its answer is counted as waiting until it ends, and no longer, however it ends:
// answered while its client waits, its client gone before the answer, or answered long after every time limit
// of a connection has passed on the server's clock. Round after round, so that a request left counted would
// show, and later requests come at the addresses of earlier ones.
TEST_F(HttpServerTest, AWaitingRequestIsCountedUntilItEndsHoweverItEnds) {
  serve(relaxed(), /*onVirtualClock=*/true);
  const struct {
    const char* name;
    bool clientLeaves;
    std::chrono::milliseconds answeredAfter;
  } cases[] = {
      {"answered while its client waits", false, {}},
      {"its client gone before the answer", true, {}},
      {"answered late", false, std::chrono::hours(1)},
  };
  constexpr int kRounds = 5;
  std::size_t held = 0;
  for (const auto& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string label = std::string(c.name) + ", round " + std::to_string(round);
      auto client = std::make_unique<RawConnection>(server_->port());
      ASSERT_TRUE(client->send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) << label;
      held_.waitFor(++held);
      waitUntil([this] { return server_->waitingRequests() == 1; }, label + ": the request waits");
      if (c.clientLeaves) client.reset();
      clock_.advance(c.answeredAfter);
      server_->closeOverdueConnections();
      held_.answerAll(HttpResponse::of(200, "the next screen", "text/plain"));
      if (client) {
        const std::string answer = readOneAnswer(*client);
        EXPECT_EQ(statusOf(answer), 200) << label << ": " << answer;
        EXPECT_EQ(bodyOf(answer), "the next screen") << label;
      }
      waitUntil([this] { return server_->waitingRequests() == 0; }, label + ": no request waits");
    }
  }
}

// Stopping answers every waiting request (or closes its connection) and ends every thread, however many
// wait; a stopped server starts again and serves as the first time, waiting requests included.
TEST_F(HttpServerTest, StopEndsWaitingRequestsAndAStoppedServerStartsAgain) {
  serve();
  constexpr int kWaiting = 20;
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(waiting.back()->send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  held_.waitFor(kWaiting);
  server_->stop();
  for (auto& connection : waiting) {
    const std::string answer = connection->readToEnd();
    EXPECT_TRUE(answer.empty() || statusOf(answer) == 503) << answer;
  }
  EXPECT_EQ(server_->port(), -1);

  ASSERT_TRUE(server_->start());
  RawConnection again(server_->port());
  ASSERT_TRUE(again.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  held_.waitFor(kWaiting + 1);
  held_.answerAll(HttpResponse::of(200, "the next screen", "text/plain"));
  const std::string answer = readOneAnswer(again);
  EXPECT_EQ(statusOf(answer), 200) << answer;
  EXPECT_EQ(bodyOf(answer), "the next screen");
}

// Stopping while clients come and go, and requests wait, ends cleanly every time: the server stops and
// starts again, round after round, under a steady stream of requests.
TEST_F(HttpServerTest, StopEndsCleanlyWhileClientsComeAndGo) {
  serve();
  constexpr int kRounds = 200;
  constexpr int kClients = 12;
  constexpr int kMostRequests = 1'000'000;  // each client's, so that it ends however the rounds go
  std::atomic<int> port = server_->port();
  std::atomic<bool> done = false;
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&port, &done, this, waits = client == 0] {
      for (int request = 0; request < kMostRequests && !done; ++request) {
        try {
          RawConnection connection(port);
          if (waits) {
            connection.send("GET /wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            connection.readToEnd();
            continue;
          }
          // Requests on the same connection for as long as it lasts.
          while (!done && ++request < kMostRequests &&
                 connection.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
                 statusOf(readOneAnswer(connection)) == 200) {
            ++answered_;
          }
        } catch (const std::runtime_error&) {
          // The server stopped between the connection and its answer, or before the connection.
        }
      }
    });
  }
  for (int round = 0; round < kRounds && !done; ++round) {
    const int before = answered_;
    waitUntil([&] { return answered_ > before + 20; }, "requests are being answered");
    server_->stop();
    const bool started = server_->start();
    EXPECT_TRUE(started) << "round " << round;
    done = !started;
    port = server_->port();
  }
  done = true;
  server_->stop();
  for (auto& client : clients) client.join();
}

// Connections that have shown the credential keep their place and their time. However many strangers come,
// none is closed to make room, not even one that has just come and not yet sent its head (it may be about to
// show the credential), and none has a stranger's short time for its next head.
TEST_F(HttpServerTest, ConnectionsThatShowedTheCredentialKeepTheirPlaceAndTheirTime) {
  ConnectionLimits limits = relaxed();
  limits.threads = 1;
  limits.maxConnections = 64;
  limits.reservedConnections = 60;  // four connections, then the reserve
  limits.untrustedIdleLimit = std::chrono::seconds(1);
  serve(limits, true);
  const std::string hello = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> trusted;
  // The fifth comes when the four before it take every slot but the reserve.
  for (int i = 0; i < 5; ++i) {
    trusted.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(trusted.back()->send(hello));
    EXPECT_EQ(statusOf(readOneAnswer(*trusted.back())), 200) << "trusted connection " << i;
  }
  // Each stranger beyond the slots closes the stranger before it, never a trusted connection.
  std::unique_ptr<RawConnection> stranger;
  for (int i = 0; i < 8; ++i) {
    auto next = std::make_unique<RawConnection>(server_->port());
    if (stranger) {
      EXPECT_EQ(stranger->readToEnd(), "") << "stranger " << i - 1;
    }
    stranger = std::move(next);
  }
  // Quiet for five seconds on the server's clock: the stranger goes, the trusted stay.
  waitUntil([this] { return server_->openConnections() == 6; }, "the last stranger is seen");
  for (int second = 0; second < 5; ++second) {
    clock_.advance(std::chrono::seconds(1));
    server_->closeOverdueConnections();
  }
  EXPECT_EQ(stranger->readToEnd(), "");
  for (std::size_t i = 0; i < trusted.size(); ++i) {
    ASSERT_TRUE(trusted[i]->send(hello)) << "trusted connection " << i;
    EXPECT_EQ(statusOf(readOneAnswer(*trusted[i])), 200) << "trusted connection " << i;
  }
}

// A connection whose first head shows no credential gets one answer and is closed, whatever it sent after
// it, so that a stranger's pipelined requests cost one answer per connection. One whose first head shows
// the credential stays open for every request after, with the credential or without (the page's pictures
// on its connections).
TEST_F(HttpServerTest, AStrangersConnectionGetsOneAnswerAndATrustedOneStaysOpen) {
  serve();
  const std::string stranger = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Stranger: 1\r\n\r\n";
  const std::string trusted = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const struct {
    const char* name;
    std::string pipelined;
    bool staysOpen;
  } cases[] = {
      {"a stranger's pipelined requests", stranger + stranger + stranger, false},
      {"a stranger who shows the credential next", stranger + trusted + trusted, false},
      {"a trusted connection", trusted + trusted + trusted, true},
      {"a trusted connection asking without the credential next", trusted + stranger + stranger, true},
  };
  for (const auto& c : cases) {
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.send(c.pipelined)) << c.name;
    if (!c.staysOpen) {
      const std::string received = connection.readToEnd();
      EXPECT_EQ(statusesOf(received), std::vector<int>{200}) << c.name << ": " << received;
      EXPECT_EQ(headerOf(received, "Connection"), "close") << c.name;
      continue;
    }
    const std::string received = readAnswers(connection, 3);
    EXPECT_EQ(statusesOf(received), (std::vector<int>{200, 200, 200})) << c.name << ": " << received;
    EXPECT_EQ(received.find("Connection: close"), std::string::npos) << c.name << ": " << received;
    ASSERT_TRUE(connection.send(stranger)) << c.name;
    EXPECT_EQ(statusOf(readOneAnswer(connection)), 200) << c.name << ": kept open";
  }
}

// A connection that has shown no credential has a second, on the server's clock, for its first head, whether
// it says nothing or stops in the middle of it.
TEST_F(HttpServerTest, AStrangersQuietConnectionClosesAfterASecond) {
  ConnectionLimits limits = relaxed();
  limits.untrustedIdleLimit = std::chrono::seconds(1);
  serve(limits, true);
  for (const std::string sent : {"", "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"}) {
    RawConnection stranger(server_->port());
    ASSERT_TRUE(stranger.send(sent));
    waitUntil([this] { return server_->openConnections() == 1; }, "the stranger is seen");
    clock_.advance(std::chrono::milliseconds(900));
    server_->closeOverdueConnections();
    EXPECT_FALSE(stranger.closedByServer()) << sent;
    clock_.advance(std::chrono::milliseconds(200));
    server_->closeOverdueConnections();
    EXPECT_EQ(stranger.readToEnd(), "") << sent;
    waitUntil([this] { return server_->openConnections() == 0; }, "the stranger is gone");
  }
}

// A stranger that asks for a large answer and stops reading it is cut off after its second of silence on the
// real clock, however long a connection may otherwise stay silent: while an answer goes out, only the
// library's own time limit runs, and the server's clock (standing still here) has no say.
TEST_F(HttpServerTest, AStrangerThatStopsReadingALargeAnswerIsCutOff) {
  ConnectionLimits limits = relaxed();
  limits.untrustedIdleLimit = std::chrono::seconds(1);
  serve(limits, /*onVirtualClock=*/true);
  RawConnection stranger(server_->port());
  ASSERT_TRUE(stranger.send("GET /large HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Stranger: 1\r\n\r\n"));
  waitUntil([this] { return server_->openConnections() == 1; }, "the stranger is seen");
  waitUntil([this] { return server_->openConnections() == 0; }, "the stranger that reads nothing is cut off");
}

// A Host field is read exactly: a host and a port of digits, nothing around them.
TEST(HostHeaderTest, TheHostAndItsPortAreReadExactly) {
  const struct {
    const char* header;
    std::optional<std::string> host;
    std::optional<int> port = std::nullopt;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"127.0.0.1", "127.0.0.1"},
      {"LocalHost:80", "localhost", 80},
      {"3f9c0a.localhost:8080", "3f9c0a.localhost", 8080},
      {"[::1]:8080", "::1", 8080},
      {"[::1]", "::1"},
      {"127.0.0.1:08080", "127.0.0.1", 8080},
      {"127.0.0.1:8080@evil.example", std::nullopt},
      {"evil.example@127.0.0.1:8080", std::nullopt},
      {"127.0.0.1 evil.example", std::nullopt},
      {"127.0.0.1:8080:8080", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1:+8080", std::nullopt},
      {"127.0.0.1:-1", std::nullopt},
      {"127.0.0.1:65536", std::nullopt},
      {"127.0.0.1:123456", std::nullopt},
      {"127.0.0.1/evil", std::nullopt},
      {"127.0.0.1;evil", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[::1", std::nullopt},
      {"[evil.example]:8080", std::nullopt},
      {":8080", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parseHostHeader(c.header);
    ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.header;
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, *c.host) << c.header;
    EXPECT_EQ(parsed->port, c.port) << c.header;
  }
}

}  // namespace
}  // namespace platform::web
