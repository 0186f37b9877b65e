#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace local_smtp {

struct ReceivedMail {
  std::string sender;
  std::vector<std::string> recipients;
  std::string user;  // who signed in, empty when nobody did
  std::string text;  // the message as it arrived, dot-stuffing undone
  std::filesystem::path savedAs;  // its file in the save directory, when there is one
};

struct ReceiverOptions {
  std::string bindAddress = "127.0.0.1";  // loopback only: refuses any other
  int port = 0;                           // 0 takes any free port
  // When set, mail is taken only after AUTH PLAIN or LOGIN with this user and password.
  std::optional<std::pair<std::string, std::string>> requiredLogin;
  // When set, each message is also written there as "N.eml", readable by its owner only, N the first
  // number no file there has: messages already in the folder are never overwritten.
  std::optional<std::filesystem::path> saveDirectory;
  // Told of each message taken, one message at a time (from the thread of its session).
  std::function<void(const ReceivedMail&)> onReceived;
};

// A small SMTP server on loopback for tests and for trying the mail out: it takes EHLO/HELO, AUTH PLAIN
// and LOGIN, MAIL, RCPT, DATA, RSET, NOOP and QUIT, each connection on a thread of its own (a slow client
// holds up no other), and keeps what it was given. It delivers nothing anywhere.
class Receiver {
 public:
  explicit Receiver(ReceiverOptions options = {});
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Binds and serves on a thread of its own; false when the address cannot be bound.
  bool start();
  void stop();
  int port() const { return port_; }
  // "smtp://127.0.0.1:PORT"
  std::string url() const;

  // The messages taken so far, in order. A message is kept before its sender hears "250".
  std::vector<ReceivedMail> received() const;
  // The next message is refused with a permanent error (554) and not kept.
  void refuseNextMessage() { refuseNext_ = true; }

 private:
  void serve();
  void converse(int connection);
  void keep(ReceivedMail mail);
  // The file the message went to; empty when it could not be written. Callers hold the mutex.
  std::filesystem::path save(std::string_view text) const;
  // Joins the sessions that ended (all of them, waiting, when `all`).
  void joinSessions(bool all);

  struct Session {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  ReceiverOptions options_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> refuseNext_ = false;
  mutable std::mutex mutex_;
  std::vector<ReceivedMail> received_;
  std::vector<Session> sessions_;  // touched by the serving thread only, and by stop() after it ended
};

}  // namespace local_smtp
