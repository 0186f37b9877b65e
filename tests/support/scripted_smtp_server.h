#pragma once

// An SMTP server on loopback that answers as the test sets it, for what the mail receiver (aiosmtpd) cannot
// be made to say: the extensions it offers after EHLO, and how it answers STARTTLS. It keeps every command
// line it heard, exactly as sent, and the data of each message it took.
//
//   ScriptedSMTPServer server({.extensions = {"STARTTLS"}, .startTLSReply = "454 4.7.0 TLS not available"});
//   account.outgoingServer = server.url();
//   ... deliver ...
//   server.commands()   // {"EHLO ...", "STARTTLS", ...}
//
// One session at a time; the server ends with this object.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ftq::testing {

struct SMTPScript {
  // Offered after EHLO, one a line ("STARTTLS", "SMTPUTF8", "AUTH PLAIN").
  std::vector<std::string> extensions{};
  // The answer to STARTTLS: the server offers it and then does not start it.
  std::string startTLSReply = "454 4.7.0 TLS not available";
};

class ScriptedSMTPServer {
 public:
  explicit ScriptedSMTPServer(SMTPScript script = {})
      : script_(std::move(script)), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("ScriptedSMTPServer: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { acceptSessions(); });
  }
  ~ScriptedSMTPServer() {
    ::shutdown(listener_, SHUT_RDWR);  // accept() returns
    thread_.join();
    ::close(listener_);
  }
  ScriptedSMTPServer(const ScriptedSMTPServer&) = delete;
  ScriptedSMTPServer& operator=(const ScriptedSMTPServer&) = delete;

  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

  // Every command line heard so far, without its line end; a command is kept before it is answered.
  std::vector<std::string> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // Whether a command heard so far starts with `start` ("MAIL FROM", "AUTH").
  bool heard(const std::string& start) {
    for (const auto& command : commands())
      if (command.starts_with(start)) return true;
    return false;
  }
  // The data of each message taken, dot-stuffing undone, lines ending in CRLF.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  class Session {
   public:
    explicit Session(int socket) : socket_(socket) {}
    ~Session() { ::close(socket_); }
    bool say(const std::string& reply) {
      const std::string line = reply + "\r\n";
      return ::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }
    // The next line without its CRLF; nothing once the client has gone.
    std::optional<std::string> readLine() {
      for (;;) {
        const auto end = buffer_.find("\r\n");
        if (end != std::string::npos) {
          std::string line = buffer_.substr(0, end);
          buffer_.erase(0, end + 2);
          return line;
        }
        char bytes[4096];
        const auto received = ::recv(socket_, bytes, sizeof bytes, 0);
        if (received <= 0) return std::nullopt;
        buffer_.append(bytes, static_cast<std::size_t>(received));
      }
    }

   private:
    int socket_;
    std::string buffer_;
  };

  void acceptSessions() {
    for (;;) {
      const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) return;
      serve(socket);
    }
  }

  void keep(std::vector<std::string>& into, std::string text) {
    std::lock_guard lock(mutex_);
    into.push_back(std::move(text));
  }

  void serve(int socket) {
    Session session(socket);
    session.say("220 localhost ready");
    while (auto line = session.readLine()) {
      keep(commands_, *line);
      const std::string verb = line->substr(0, line->find(' '));
      if (verb == "EHLO") {
        std::vector<std::string> lines = {"localhost"};
        lines.insert(lines.end(), script_.extensions.begin(), script_.extensions.end());
        for (std::size_t i = 0; i < lines.size(); ++i)
          session.say(std::string(i + 1 < lines.size() ? "250-" : "250 ") + lines[i]);
      } else if (verb == "STARTTLS") {
        session.say(script_.startTLSReply);
      } else if (verb == "DATA") {
        session.say("354 go ahead");
        std::string data;
        while (auto dataLine = session.readLine()) {
          if (*dataLine == ".") break;
          data += (dataLine->starts_with(".") ? dataLine->substr(1) : *dataLine) + "\r\n";
        }
        keep(messages_, std::move(data));
        session.say("250 taken");
      } else if (verb == "QUIT") {
        session.say("221 bye");
        return;
      } else if (verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP") {
        session.say("250 OK");
      } else {
        session.say("502 not implemented");
      }
    }
  }

  SMTPScript script_;
  int listener_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> messages_;
  std::thread thread_;
};

}  // namespace ftq::testing
