#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

// A client that writes raw bytes to a server on loopback: requests no HTTP library would send, or a protocol
// spoken line by line. Every read waits at most kReadBound: a server that never answers fails the test
// instead of holding it.
class RawConnection {
 public:
  static constexpr std::chrono::seconds kReadBound{30};

  explicit RawConnection(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(socket_);
      throw std::runtime_error("cannot connect to the server");
    }
    timeval bound{kReadBound.count(), 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  }
  ~RawConnection() { ::close(socket_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server no longer takes bytes (it closed the connection).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The next bytes the server sends, as many as have come; empty once it closed the connection.
  std::string receive() {
    char bytes[4096];
    const auto received = ::recv(socket_, bytes, sizeof(bytes), 0);
    if (received < 0 && errno == EAGAIN) throw std::runtime_error("the server neither answered nor closed");
    if (received <= 0) return {};
    return std::string(bytes, static_cast<std::size_t>(received));
  }

  // Whether the server has closed the connection, by what has come so far: looks without waiting, and takes
  // none of the bytes that wait to be read.
  bool closedByServer() {
    char byte = 0;
    const auto peeked = ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

  // What the server sends until it closes the connection.
  std::string readToEnd() {
    std::string answer;
    for (std::string part = receive(); !part.empty(); part = receive()) answer += part;
    return answer;
  }

 private:
  int socket_;
};

// The status of a raw HTTP answer; 0 when it is none.
inline int statusOf(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}
