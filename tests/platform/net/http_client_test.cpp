/*
 * Tests HTTPClient against a loopback server that runs in the same process, on its own thread. The
 * tests cover how parameters are encoded, which answers count as usable JSON, the size limit,
 * timeouts and unreachable hosts, and that a cancelled or destroyed client delivers nothing. Both
 * callbacks are posted to the main queue, so a result is heard only after
 * HTTPClient::waitUntilIdle() and then MainQueue::runUntilIdle(), in that order. Each test gets
 * its own FreshContainer and a server on a free port.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/main_queue.h"
#include "support/fresh_container.h"

using platform::net::HTTPClient;
using platform::net::HTTPClientConfiguration;
using platform::net::HTTPClientError;

namespace {

// A server on loopback whose answers the test chooses per path; "/held" answers only once released.
class LoopbackServer {
 public:
  // "/echo" answers with the decoded query parameters as JSON, plus "rawQuery", the target text
  // after the first '?'. If there is no '?', find gives npos, npos + 1 wraps to 0, and the whole
  // target is returned.
  LoopbackServer() {
    server_.Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
      nlohmann::json params = nlohmann::json::object();
      for (const auto& [name, value] : request.params) params[name] = value;
      params["rawQuery"] = request.target.substr(request.target.find('?') + 1);
      response.set_content(params.dump(), "application/json");
    });
    // The test sets status and body before it sends; each request to "/text" answers with whatever
    // they hold at that moment.
    server_.Get("/text", [this](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/json");
    });
    // Blocks the server thread until release() is called or ten seconds pass, then answers with
    // valid JSON. This lets a test keep a transfer open for as long as it needs.
    server_.Get("/held", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      // Bounded: a test that never releases still ends.
      released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
      response.set_content("{\"late\": true}", "application/json");
    });
    // Binds an ephemeral port on loopback only and serves it from its own thread. The spin that
    // follows waits until the server is accepting, so the first request cannot arrive before it
    // is.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // Releases first, so a handler still waiting on "/held" returns at once; otherwise stop() and
  // join() could wait out its ten-second bound.
  ~LoopbackServer() {
    release();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The flag is set under the mutex before notifying, so the waiter's predicate sees it. Once set
  // it stays set, and every later "/held" request answers without waiting.
  void release() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

  int status = 200;
  std::string body;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

// Records which callback fired and on which thread; any() is false only when neither the reply nor
// the error was heard.
struct Heard {
  std::optional<nlohmann::json> reply;
  std::optional<HTTPClientError> error;
  bool onMainThread = false;
  bool any() const { return reply || error; }
};

class HTTPClientTest : public ::testing::Test {
 protected:
  // Both callbacks capture `heard` by reference, so it must outlive the delivery that deliver()
  // runs.
  void send(HTTPClient& client, const std::string& url, Heard& heard,
            const platform::net::web::Fields& parameters = {}) {
    client.getJSON(
        url, parameters,
        [&heard](const nlohmann::json& reply) {
          heard.reply = reply;
          heard.onMainThread = platform::MainQueue::shared().isMainThread();
        },
        [&heard](const HTTPClientError& error) {
          heard.error = error;
          heard.onMainThread = platform::MainQueue::shared().isMainThread();
        });
  }
  // Every transfer ends and posts; then the main queue runs what was posted.
  void deliver() {
    HTTPClient::waitUntilIdle();
    platform::MainQueue::shared().runUntilIdle();
  }

  FreshContainer container;
  LoopbackServer server;
};

// After waitUntilIdle() the transfer is over, but the reply is only posted; it reaches `heard`
// once the main queue runs. The raw query shows the comma, space and ampersand percent-encoded and
// the parameters kept in the order given.
TEST_F(HTTPClientTest, EncodesTheParametersAndDeliversTheJSONOnTheMainQueue) {
  HTTPClient client;
  Heard heard;
  send(client, server.url("/echo?"), heard, {{"origin", "48.1,11.5"}, {"destination", "a b&c"}});
  HTTPClient::waitUntilIdle();
  EXPECT_FALSE(heard.any()) << "nothing is heard before the main queue runs";
  platform::MainQueue::shared().runUntilIdle();
  ASSERT_TRUE(heard.reply);
  EXPECT_TRUE(heard.onMainThread);
  EXPECT_EQ((*heard.reply)["origin"], "48.1,11.5");
  EXPECT_EQ((*heard.reply)["destination"], "a b&c");
  EXPECT_EQ((*heard.reply)["rawQuery"], "origin=48.1%2C11.5&destination=a%20b%26c");
}

// Bare JSON scalars such as 5 or "text" are accepted. Truncated JSON and HTML fail while reporting
// status 200. A 404 or 500 fails with that status even when the body is valid JSON; reportedStatus
// is checked only when an error was heard.
TEST_F(HTTPClientTest, AnswersThatAreNotUsableJSONAreFailures) {
  struct Case {
    int status;
    std::string body;
    bool succeeds;
    long reportedStatus;
  };
  for (const Case& c : {Case{200, "5", true, 0}, Case{200, "\"text\"", true, 0},
                        Case{200, "{\"a\":", false, 200}, Case{200, "<html>", false, 200},
                        Case{404, "{}", false, 404}, Case{500, "{\"error\": 1}", false, 500}}) {
    server.status = c.status;
    server.body = c.body;
    HTTPClient client;
    Heard heard;
    send(client, server.url("/text"), heard);
    deliver();
    EXPECT_EQ(heard.reply.has_value(), c.succeeds) << c.status << " " << c.body;
    EXPECT_EQ(heard.error.has_value(), !c.succeeds) << c.status << " " << c.body;
    if (heard.error) {
      EXPECT_EQ(heard.error->status, c.reportedStatus) << c.body;
    }
  }
}

TEST_F(HTTPClientTest, AnAnswerOverTheSizeLimitIsAFailure) {
  // The body is 5002 bytes, the x's plus two quotes, so it exceeds the 1000-byte limit set below.
  server.body = "\"" + std::string(5000, 'x') + "\"";
  HTTPClient client(HTTPClientConfiguration{.timeoutInterval = 30, .maximumResponseBytes = 1000});
  Heard heard;
  send(client, server.url("/text"), heard);
  deliver();
  ASSERT_TRUE(heard.error);
  EXPECT_NE(heard.error->description.find("larger than 1000 bytes"), std::string::npos);
}

TEST_F(HTTPClientTest, NoServerAndASlowServerAreFailures) {
  {
    HTTPClient client;
    Heard heard;
    // Nothing listens on port 1, so the connection fails.
    send(client, "http://127.0.0.1:1/nothing-listens", heard);
    deliver();
    EXPECT_TRUE(heard.error);
  }
  // A 0.3 second timeout against "/held", which is not released here, so the request must time
  // out. The server thread stays held until the fixture's server releases it on destruction.
  HTTPClient client(HTTPClientConfiguration{.timeoutInterval = 0.3});
  Heard heard;
  send(client, server.url("/held"), heard);
  deliver();
  ASSERT_TRUE(heard.error);
  EXPECT_FALSE(heard.reply);
}

TEST_F(HTTPClientTest, ACancelledOrDestroyedClientDeliversNothing) {
  Heard cancelledHeard;
  Heard destroyedHeard;
  HTTPClient cancelled;
  send(cancelled, server.url("/held"), cancelledHeard);
  {
    HTTPClient destroyed;
    send(destroyed, server.url("/held"), destroyedHeard);
  }
  // Both requests are still held at this point. Releasing afterwards lets the server answer, which
  // proves that an answer arriving after cancel() or destruction is dropped.
  cancelled.cancel();
  server.release();
  deliver();
  EXPECT_FALSE(cancelledHeard.any());
  EXPECT_FALSE(destroyedHeard.any());

  // A request sent after the cancel is heard again.
  Heard later;
  // The same client, used again after cancel(), delivers normally.
  send(cancelled, server.url("/echo"), later);
  deliver();
  EXPECT_TRUE(later.reply);
}

}  // namespace
