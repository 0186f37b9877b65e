// The local SMTP receiver through its socket, as a mail client speaks to it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/file_permissions.h"
#include "support/temporary_folder.h"
#include "tools/local_smtp/local_smtp_receiver.h"

namespace local_smtp {
namespace {

// One SMTP session over a socket. Every read waits at most 30 s: a receiver that never answers fails the
// test instead of holding it.
class Session {
 public:
  explicit Session(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
      throw std::runtime_error("cannot connect to the receiver");
    timeval bound{30, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  }
  ~Session() { ::close(socket_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The code of the receiver's next reply (the last line of a reply of several lines).
  int reply() {
    for (;;) {
      const std::string line = readLine();
      if (line.size() < 4) throw std::runtime_error("a short reply: " + line);
      if (line[3] != '-') return std::stoi(line.substr(0, 3));
    }
  }

  int say(const std::string& line) {
    const std::string sent = line + "\r\n";
    if (::send(socket_, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
      throw std::runtime_error("the receiver took no more");
    return reply();
  }

  // A whole delivery of one message; the reply to its end of data.
  int deliver(const std::string& text) {
    EXPECT_EQ(say("EHLO test"), 250);
    EXPECT_EQ(say("MAIL FROM:<field.tester@example.org>"), 250);
    EXPECT_EQ(say("RCPT TO:<office@example.org>"), 250);
    EXPECT_EQ(say("DATA"), 354);
    return say(text + "\r\n.");
  }

 private:
  std::string readLine() {
    for (;;) {
      const auto end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      char bytes[1024];
      const auto received = ::recv(socket_, bytes, sizeof(bytes), 0);
      if (received <= 0) throw std::runtime_error("the receiver did not answer");
      buffer_.append(bytes, static_cast<std::size_t>(received));
    }
  }

  int socket_;
  std::string buffer_;
};

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

TEST(LocalSmtpTest, ASlowSessionHoldsUpNoOtherDelivery) {
  Receiver receiver;
  ASSERT_TRUE(receiver.start());
  Session slow(receiver.port());
  EXPECT_EQ(slow.reply(), 220);
  EXPECT_EQ(slow.say("EHLO slow"), 250);
  // The slow client stays in the middle of its session while another delivers.
  Session other(receiver.port());
  EXPECT_EQ(other.reply(), 220);
  EXPECT_EQ(other.deliver("Subject: Plot 101\r\n\r\nTaken."), 250);
  ASSERT_EQ(receiver.received().size(), 1u);
  EXPECT_EQ(slow.say("NOOP"), 250);
}

TEST(LocalSmtpTest, EveryMessageGetsANameOfItsOwnReadableByItsOwnerOnly) {
  TemporaryFolder folder;
  ScopedUmask openMask(0);
  {
    std::ofstream(folder.path() / "1.eml") << "An earlier run's message";
  }
  for (const char* text : {"First", "Second"}) {
    // A receiver started again on the same folder, as after a restart.
    Receiver receiver({.saveDirectory = folder.path()});
    ASSERT_TRUE(receiver.start());
    Session session(receiver.port());
    EXPECT_EQ(session.reply(), 220);
    EXPECT_EQ(session.deliver(std::string("Subject: ") + text + "\r\n\r\nBody"), 250);
  }
  EXPECT_EQ(contentsOf(folder.path() / "1.eml"), "An earlier run's message");
  EXPECT_EQ(contentsOf(folder.path() / "2.eml"), "Subject: First\r\n\r\nBody\r\n");
  EXPECT_EQ(contentsOf(folder.path() / "3.eml"), "Subject: Second\r\n\r\nBody\r\n");
  EXPECT_EQ(permissionBits(folder.path() / "2.eml"), 0600);
  EXPECT_EQ(permissionBits(folder.path() / "3.eml"), 0600);
}

}  // namespace
}  // namespace local_smtp
