#pragma once

#include <atomic>
#include <cstdint>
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
  // What the folder may hold: a message that would take it beyond these many messages or bytes (its
  // ".eml" files, also those of earlier runs), or leave its disk less free space, is not taken (452) and
  // stays with its sender. Counted afresh for each message, so that messages taken away make room.
  std::size_t maxFolderMessages = 10'000;
  std::uintmax_t maxFolderBytes = std::uintmax_t{1} << 30;
  std::uintmax_t minFreeBytes = std::uintmax_t{128} << 20;
  // Told of each message taken, one message at a time (from the thread of its session).
  std::function<void(const ReceivedMail&)> onReceived;
  // Sessions served at once; one more ends the oldest (its connection closed), so that sessions left
  // open hold up no new sender. Each may hold a message of up to the advertised SIZE while it arrives.
  std::size_t maxSessions = 32;
  // Whether received() keeps each message taken. A program that only writes them to the folder turns
  // this off, so that it holds no message longer than its session.
  bool keepReceived = true;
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

  // The messages taken so far, in order (when keepReceived). A message is kept, and written to the
  // folder, before its sender hears "250"; one that cannot be written is not taken (451), nor one the
  // folder has no room for (452).
  std::vector<ReceivedMail> received() const;
  // The next message is refused with a permanent error (554) and not kept.
  void refuseNextMessage() { refuseNext_ = true; }

 private:
  void serve();
  void converse(int connection);
  // Ends the oldest sessions until fewer than maxSessions run. Called by the serving thread only.
  void makeRoomForASession();
  enum class Kept { yes, notWritten, noRoom };
  // Kept and written to the folder, or why not.
  Kept keep(ReceivedMail mail);
  // Whether the folder takes a message of this size within its bounds. Callers hold the mutex.
  bool folderHasRoomFor(std::uintmax_t size) const;
  // The file the message went to; empty when it could not be written. Callers hold the mutex.
  std::filesystem::path save(std::string_view text) const;
  // Joins the sessions that ended (all of them, waiting, when `all`).
  void joinSessions(bool all);

  struct Session {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
    int socket;                    // closed by the serving thread once the session's thread ended
    bool endedByReceiver = false;  // shut down to make room for a newer session
  };

  ReceiverOptions options_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> refuseNext_ = false;
  mutable std::mutex mutex_;
  std::vector<ReceivedMail> received_;
  std::size_t taken_ = 0;  // messages taken, also those not kept in received_; guarded by mutex_
  std::vector<Session> sessions_;  // touched by the serving thread only, and by stop() after it ended
};

}  // namespace local_smtp
