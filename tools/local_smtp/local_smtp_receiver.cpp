#include "tools/local_smtp/local_smtp_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

namespace local_smtp {
namespace {

constexpr int kPollMilliseconds = 100;
constexpr int kIdleLimitMilliseconds = 30'000;
constexpr std::size_t kLineLimit = 1 << 16;
constexpr std::size_t kMessageLimit = 50 << 20;
// Recipients of one message; a mail server must take at least 100.
constexpr std::size_t kRecipientLimit = 100;

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string decodeBase64(std::string_view text) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto value = alphabet.find(c);
    if (value == std::string_view::npos) continue;  // padding and blanks
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

// The address inside "<...>" of "MAIL FROM:<a@b> SIZE=10".
std::string angleAddress(const std::string& argument) {
  const auto open = argument.find('<');
  const auto close = argument.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return argument.substr(open + 1, close - open - 1);
}

// Line reading over one connection, bounded in length and waiting time. The socket stays open: the
// serving thread closes it once the session's thread has ended, so that it can end a session (shut its
// socket down) without ever touching a descriptor already closed and reused.
class Connection {
 public:
  Connection(int socket, const std::atomic<bool>& stopping) : socket_(socket), stopping_(stopping) {}

  bool send(const std::string& reply) {
    const std::string line = reply + "\r\n";
    return ::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }

  // One line without its CRLF; nothing when the peer left, waited too long or sent a line too long.
  std::optional<std::string> readLine() {
    int waited = 0;
    while (true) {
      const auto end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (buffer_.size() > kLineLimit || stopping_ || waited > kIdleLimitMilliseconds) return std::nullopt;
      pollfd descriptor{socket_, POLLIN, 0};
      const int ready = poll(&descriptor, 1, kPollMilliseconds);
      if (ready == 0) {
        waited += kPollMilliseconds;
        continue;
      }
      char chunk[8192];
      const ssize_t got = ready > 0 ? recv(socket_, chunk, sizeof chunk, 0) : -1;
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
      waited = 0;
    }
  }

 private:
  int socket_;
  const std::atomic<bool>& stopping_;
  std::string buffer_;
};

// The message after DATA up to its lone ".", dot-stuffing undone; nothing when the client left or went
// quiet. Past the limit the rest is read and dropped, so that a message too large costs no more memory
// than the limit and the session can go on with the refusal.
std::optional<std::string> readMessage(Connection& connection) {
  std::string text;
  while (true) {
    auto line = connection.readLine();
    if (!line) return std::nullopt;
    if (*line == ".") return text;
    if (text.size() > kMessageLimit) continue;
    text += (line->starts_with(".") ? line->substr(1) : *line) + "\r\n";
  }
}

}  // namespace

Receiver::Receiver(ReceiverOptions options) : options_(std::move(options)) {}

Receiver::~Receiver() {
  stop();
}

bool Receiver::start() {
  if (thread_.joinable()) return true;
  in_addr address{};
  if (inet_pton(AF_INET, options_.bindAddress.c_str(), &address) != 1 ||
      (ntohl(address.s_addr) >> 24) != 127) {
    return false;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr = address;
  socketAddress.sin_port = htons(static_cast<std::uint16_t>(options_.port));
  socklen_t length = sizeof socketAddress;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(socketAddress.sin_port);
  stopping_ = false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void Receiver::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  joinSessions(true);
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

std::string Receiver::url() const {
  return "smtp://" + options_.bindAddress + ":" + std::to_string(port_);
}

std::vector<ReceivedMail> Receiver::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void Receiver::serve() {
  while (!stopping_) {
    pollfd descriptor{listener_, POLLIN, 0};
    if (poll(&descriptor, 1, kPollMilliseconds) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    joinSessions(false);
    if (connection < 0) continue;
    makeRoomForASession();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    sessions_.push_back(Session{std::thread([this, connection, ended] {
                                  converse(connection);
                                  // The sender hears the end now; the descriptor is closed when joined.
                                  ::shutdown(connection, SHUT_RDWR);
                                  *ended = true;
                                }),
                                ended, connection});
  }
}

void Receiver::makeRoomForASession() {
  std::size_t running = 0;
  for (const auto& session : sessions_) running += session.endedByReceiver || *session.ended ? 0 : 1;
  for (auto& session : sessions_) {
    if (running < options_.maxSessions) return;
    if (session.endedByReceiver || *session.ended) continue;
    // Its thread sees the end of the connection at its next read and ends.
    ::shutdown(session.socket, SHUT_RDWR);
    session.endedByReceiver = true;
    --running;
  }
}

void Receiver::joinSessions(bool all) {
  std::erase_if(sessions_, [all](Session& session) {
    if (!all && !*session.ended) return false;
    session.thread.join();
    close(session.socket);
    return true;
  });
}

Receiver::Kept Receiver::keep(ReceivedMail mail) {
  std::lock_guard lock(mutex_);
  if (options_.saveDirectory) {
    if (!folderHasRoomFor(mail.text.size())) return Kept::noRoom;
    mail.savedAs = save(mail.text);
    if (mail.savedAs.empty()) return Kept::notWritten;
  }
  if (options_.onReceived) options_.onReceived(mail);
  if (options_.keepReceived) received_.push_back(std::move(mail));
  ++taken_;
  return Kept::yes;
}

bool Receiver::folderHasRoomFor(std::uintmax_t size) const {
  namespace fs = std::filesystem;
  const fs::path& folder = *options_.saveDirectory;
  // A folder that cannot be looked at is left to the writing, which then fails.
  std::error_code error;
  const auto space = fs::space(folder, error);
  if (!error && (space.available < options_.minFreeBytes || space.available - options_.minFreeBytes < size))
    return false;
  std::size_t messages = 0;
  std::uintmax_t bytes = 0;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    std::error_code unreadable;
    if (entry->path().extension() != ".eml" || !entry->is_regular_file(unreadable)) continue;
    const auto fileSize = entry->file_size(unreadable);
    ++messages;
    bytes += unreadable ? 0 : fileSize;
    // Full already: a folder of very many files is not counted to its end.
    if (messages >= options_.maxFolderMessages || bytes > options_.maxFolderBytes) return false;
  }
  return messages < options_.maxFolderMessages && size <= options_.maxFolderBytes - bytes;
}

std::filesystem::path Receiver::save(std::string_view text) const {
  // The folder outlives the receiver, and O_EXCL takes a name only if no file has it: a message written
  // before a restart, or by another receiver, keeps its file.
  for (std::size_t number = taken_ + 1;; ++number) {
    auto path = *options_.saveDirectory / (std::to_string(number) + ".eml");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0 && errno == EEXIST) continue;
    if (file < 0) return {};
    bool whole = true;
    for (std::string_view rest = text; whole && !rest.empty();) {
      const auto written = ::write(file, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      whole = written > 0;
      if (whole) rest.remove_prefix(static_cast<std::size_t>(written));
    }
    whole = ::close(file) == 0 && whole;
    // A message cut off by a full disk is no message: it goes, and the sender keeps it.
    if (!whole) ::unlink(path.c_str());
    return whole ? path : std::filesystem::path();
  }
}

void Receiver::converse(int socket) {
  Connection connection(socket, stopping_);
  ReceivedMail mail;
  std::string user;
  auto signIn = [&](const std::string& name, const std::string& password) {
    if (options_.requiredLogin && *options_.requiredLogin != std::pair(name, password)) {
      return connection.send("535 5.7.8 Authentication credentials invalid");
    }
    user = name;
    return connection.send("235 2.7.0 Authentication successful");
  };
  if (!connection.send("220 localhost local-smtp ready")) return;
  while (auto line = connection.readLine()) {
    const auto blank = line->find(' ');
    const std::string verb = upper(line->substr(0, blank));
    const std::string argument = blank == std::string::npos ? "" : line->substr(blank + 1);
    bool sent = true;
    if (verb == "EHLO") {
      sent = connection.send("250-localhost") && connection.send("250-AUTH PLAIN LOGIN") &&
             connection.send("250 SIZE " + std::to_string(kMessageLimit));
    } else if (verb == "HELO" || verb == "NOOP") {
      sent = connection.send("250 OK");
    } else if (verb == "AUTH" && upper(argument).starts_with("PLAIN")) {
      std::string encoded = argument.size() > 6 ? argument.substr(6) : "";
      if (encoded.empty()) {
        if (!connection.send("334 ")) return;
        auto answer = connection.readLine();
        if (!answer) return;
        encoded = *answer;
      }
      const std::string decoded = decodeBase64(encoded);  // authzid NUL user NUL password
      const auto first = decoded.find('\0');
      const auto second = first == std::string::npos ? first : decoded.find('\0', first + 1);
      sent = second == std::string::npos
                 ? connection.send("501 5.5.2 Malformed credentials")
                 : signIn(decoded.substr(first + 1, second - first - 1), decoded.substr(second + 1));
    } else if (verb == "AUTH" && upper(argument).starts_with("LOGIN")) {
      if (!connection.send("334 VXNlcm5hbWU6")) return;
      auto name = connection.readLine();
      if (!name || !connection.send("334 UGFzc3dvcmQ6")) return;
      auto password = connection.readLine();
      if (!password) return;
      sent = signIn(decodeBase64(*name), decodeBase64(*password));
    } else if (verb == "MAIL") {
      if (options_.requiredLogin && user.empty()) {
        sent = connection.send("530 5.7.0 Authentication required");
      } else {
        mail = ReceivedMail{angleAddress(argument), {}, user, ""};
        sent = connection.send("250 OK");
      }
    } else if (verb == "RCPT") {
      if (mail.recipients.size() >= kRecipientLimit) {
        sent = connection.send("452 4.5.3 Too many recipients");
      } else {
        mail.recipients.push_back(angleAddress(argument));
        sent = connection.send("250 OK");
      }
    } else if (verb == "DATA") {
      if (mail.recipients.empty()) {
        sent = connection.send("554 5.5.1 No valid recipients");
        continue;
      }
      if (!connection.send("354 End data with <CR><LF>.<CR><LF>")) return;
      auto text = readMessage(connection);
      if (!text) return;
      if (text->size() > kMessageLimit) {
        mail = ReceivedMail{};
        sent = connection.send("552 5.3.4 Message larger than the " + std::to_string(kMessageLimit) +
                               " bytes taken");
        continue;
      }
      if (refuseNext_.exchange(false)) {
        sent = connection.send("554 5.7.1 Message refused");
        continue;
      }
      mail.text = std::move(*text);
      const Kept kept = keep(std::move(mail));
      mail = ReceivedMail{};
      sent = connection.send(kept == Kept::yes          ? "250 OK queued"
                             : kept == Kept::notWritten ? "451 4.3.0 The message cannot be stored, try again later"
                                                        : "452 4.3.1 Insufficient storage: the folder is full");
    } else if (verb == "RSET") {
      mail = ReceivedMail{};
      sent = connection.send("250 OK");
    } else if (verb == "QUIT") {
      connection.send("221 Bye");
      return;
    } else {
      sent = connection.send("502 5.5.2 Command not recognised");
    }
    if (!sent) return;
  }
}

}  // namespace local_smtp
