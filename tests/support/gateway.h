#pragma once

// A stand-in for a gateway (a reverse proxy) on loopback in front of a server on another loopback port: it
// passes every request on, Host and cookies included, and hands the server's answer back as it came; or,
// once told, it answers every request itself with an HTML error page, as a gateway does whose server is
// down (502) or busy (503).
//
//   Gateway gateway;
//   IdentityProvider provider({}, std::nullopt, gateway.origin());
//   gateway.forwardTo(provider.port());
//   gateway.answerItself(502);
//   gateway.holdRequestsAfter(1);  // the second request waits until gateway.release()

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/bounded_wait.h"

namespace ftq::testing {

class Gateway {
 public:
  // Listens on a free loopback port before it returns; until forwardTo() it answers 502.
  Gateway() {
    server_.set_keep_alive_max_count(1);
    server_.Get(
        ".*", [this](const httplib::Request& request, httplib::Response& answer) { pass(request, answer); });
    server_.Post(
        ".*", [this](const httplib::Request& request, httplib::Response& answer) { pass(request, answer); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the gateway cannot listen");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listeningEnded_ = true;
    });
    // Bounded, and a server that gave up before it listened is told at once: a test that cannot have its
    // gateway fails with the reason instead of hanging.
    try {
      waitUntil([this] { return server_.is_running() || listeningEnded_; }, "the gateway listens");
      if (!server_.is_running()) throw std::runtime_error("the gateway stopped before it listened");
    } catch (...) {
      stop();
      throw;
    }
  }
  ~Gateway() { stop(); }
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:<port>
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Nothing listens on the gateway's port any more. Safe to call more than once.
  void stop() {
    release();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // From now on every request goes on to the server on this loopback port.
  void forwardTo(int serverPort) {
    std::lock_guard lock(mutex_);
    serverPort_ = serverPort;
    ownStatus_.reset();
    ownJSONBody_.reset();
  }
  // From now on every request is answered here with this status and an HTML page (with 200: what a
  // captive portal shows), or with this JSON body, as a server's own error handler may answer.
  void answerItself(int status, std::optional<std::string> jsonBody = std::nullopt) {
    std::lock_guard lock(mutex_);
    ownStatus_ = status;
    ownJSONBody_ = std::move(jsonBody);
  }

  // The next `passed` requests go their way; every one after them waits at the gateway until release().
  void holdRequestsAfter(int passed) {
    std::lock_guard lock(mutex_);
    passBeforeHolding_ = passed;
    holding_ = true;
  }
  // The requests held go their way, and no later one is held.
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }
  // How many requests wait at the gateway now.
  int waitingCount() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  void pass(const httplib::Request& request, httplib::Response& answer) {
    std::optional<int> serverPort;
    std::optional<int> ownStatus;
    std::optional<std::string> ownJSONBody;
    {
      std::unique_lock lock(mutex_);
      if (holding_ && passBeforeHolding_-- <= 0) {
        ++waiting_;
        // Bounded: a test that never releases still ends.
        released_.wait_for(lock, std::chrono::seconds(30), [this] { return !holding_; });
        --waiting_;
      }
      serverPort = serverPort_;
      ownStatus = ownStatus_;
      ownJSONBody = ownJSONBody_;
    }
    if (ownStatus && ownJSONBody) {
      answer.status = *ownStatus;
      answer.set_content(*ownJSONBody, "application/json");
      return;
    }
    if (ownStatus || !serverPort) {
      answerWithPage(answer, ownStatus.value_or(502));
      return;
    }
    httplib::Client server("127.0.0.1", *serverPort);
    server.set_url_encode(false);  // the target goes on as it came
    httplib::Request onward;
    onward.method = request.method;
    onward.path = request.target;
    onward.body = request.body;
    for (const auto& [name, value] : request.headers) {
      if (!isHopByHop(name)) onward.headers.emplace(name, value);
    }
    auto result = server.send(onward);
    if (!result) {
      answerWithPage(answer, 502);
      return;
    }
    answer.status = result->status;
    for (const auto& [name, value] : result->headers) {
      if (!isHopByHop(name) && !equalsIgnoringCase(name, "Content-Type")) answer.headers.emplace(name, value);
    }
    answer.set_content(result->body, result->get_header_value("Content-Type").c_str());
  }

  static void answerWithPage(httplib::Response& answer, int status) {
    const std::string title = std::to_string(status) + " " + reason(status);
    answer.status = status;
    answer.set_content("<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" +
                           title + "</h1></center>\r\n<hr><center>gateway</center>\r\n</body>\r\n</html>\r\n",
                       "text/html");
  }

  static std::string reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 404:
        return "Not Found";
      case 500:
        return "Internal Server Error";
      case 502:
        return "Bad Gateway";
      case 503:
        return "Service Unavailable";
      case 504:
        return "Gateway Timeout";
      default:
        return "Error";
    }
  }

  // What belongs to one connection, not to the request: each side frames its own (and the server library
  // adds the addresses of the connection to the fields it hands over).
  static bool isHopByHop(const std::string& name) {
    for (const char* field :
         {"Connection", "Keep-Alive", "Transfer-Encoding", "Content-Length", "TE", "Trailer", "Upgrade",
          "Proxy-Connection", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
      if (equalsIgnoringCase(name, field)) return true;
    }
    return false;
  }

  static bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }

  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> listeningEnded_ = false;
  int port_ = 0;
  std::mutex mutex_;
  std::optional<int> serverPort_;
  std::optional<int> ownStatus_;
  std::optional<std::string> ownJSONBody_;
  bool holding_ = false;
  int passBeforeHolding_ = 0;
  int waiting_ = 0;
  std::condition_variable released_;
};

}  // namespace ftq::testing
