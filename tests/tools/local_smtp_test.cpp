// The local SMTP receiver through its socket, as a mail client speaks to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_permissions.h"
#include "support/raw_connection.h"
#include "support/temporary_folder.h"
#include "tools/local_smtp/local_smtp_receiver.h"

namespace local_smtp {
namespace {

// One SMTP session over a socket. Every read waits at most RawConnection's bound: a receiver that never
// answers fails the test instead of holding it.
class Session {
 public:
  explicit Session(int port) : connection_(port) {}

  // The code of the receiver's next reply (the last line of a reply of several lines).
  int reply() {
    for (;;) {
      const std::string line = readLine();
      if (line.size() < 4) throw std::runtime_error("a short reply: " + line);
      if (line[3] != '-') return std::stoi(line.substr(0, 3));
    }
  }

  int say(const std::string& line) {
    if (!connection_.send(line + "\r\n")) throw std::runtime_error("the receiver took no more");
    return reply();
  }

  // Whether the receiver closed the session (its next read ends without a line).
  bool closedByReceiver() {
    try {
      readLine();
      return false;
    } catch (const std::runtime_error&) {
      return true;
    }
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
      const std::string received = connection_.receive();
      if (received.empty()) throw std::runtime_error("the receiver did not answer");
      buffer_ += received;
    }
  }

  RawConnection connection_;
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

// A message the receiver cannot write to its folder is not taken: the sender hears a passing failure and
// keeps the message for later, instead of hearing "taken" for a message that is nowhere.
TEST(LocalSmtpTest, AMessageThatCannotBeSavedIsNotTaken) {
  TemporaryFolder folder;
  Receiver receiver({.saveDirectory = folder.path() / "gone"});
  ASSERT_TRUE(receiver.start());
  Session session(receiver.port());
  EXPECT_EQ(session.reply(), 220);
  EXPECT_EQ(session.deliver("Subject: Plot 101\r\n\r\nTaken."), 451);
  EXPECT_TRUE(receiver.received().empty());
  // The session goes on: the same message is taken once the folder is there.
  std::filesystem::create_directory(folder.path() / "gone");
  EXPECT_EQ(session.deliver("Subject: Plot 101\r\n\r\nTaken."), 250);
  EXPECT_EQ(contentsOf(folder.path() / "gone" / "1.eml"), "Subject: Plot 101\r\n\r\nTaken.\r\n");
}

// Senders cannot fill the disk: a folder holding as many messages or bytes as it takes (earlier runs'
// messages too), or a disk short of free space, takes no more. The sender hears that storage is short and
// keeps its message; once the person takes messages away, the next is taken.
TEST(LocalSmtpTest, AFullFolderTakesNoMoreMessagesUntilSomeAreTakenAway) {
  const std::string message = "Subject: Plot 101\r\n\r\nTaken.";
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> fill;
  } full[] = {
      {"ten thousand messages",
       [](const std::filesystem::path& folder) {
         for (int number = 1; number <= 10'000; ++number) std::ofstream(folder / (std::to_string(number) + ".eml"));
       }},
      // Sparse: a gigabyte on paper, nothing on the disk.
      {"a gigabyte", [](const std::filesystem::path& folder) {
         std::ofstream(folder / "1.eml");
         std::filesystem::resize_file(folder / "1.eml", std::uintmax_t{1} << 30);
       }}};
  for (const auto& c : full) {
    TemporaryFolder folder;
    c.fill(folder.path());
    const auto holding = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    Receiver receiver({.saveDirectory = folder.path()});
    ASSERT_TRUE(receiver.start());
    Session session(receiver.port());
    EXPECT_EQ(session.reply(), 220);
    EXPECT_EQ(session.deliver(message), 452) << c.name;
    EXPECT_TRUE(receiver.received().empty()) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), holding) << c.name;
    std::filesystem::remove(folder.path() / "1.eml");
    EXPECT_EQ(session.deliver(message), 250) << c.name;
    EXPECT_EQ(receiver.received().size(), 1u) << c.name;
  }
  TemporaryFolder folder;
  Receiver receiver({.saveDirectory = folder.path(), .minFreeBytes = std::numeric_limits<std::uintmax_t>::max()});
  ASSERT_TRUE(receiver.start());
  Session session(receiver.port());
  EXPECT_EQ(session.reply(), 220);
  EXPECT_EQ(session.deliver(message), 452);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// What one client can make the receiver hold is bounded: sessions at once, recipients of a message and the
// message itself; beyond each it says so, and the sessions within the bounds go on. Sessions that linger
// hold up no new one: beyond the bound, the oldest session is ended to make room.
TEST(LocalSmtpTest, SessionsRecipientsAndMessagesAreBounded) {
  Receiver receiver({.maxSessions = 2});
  ASSERT_TRUE(receiver.start());
  Session first(receiver.port());
  EXPECT_EQ(first.reply(), 220);
  Session second(receiver.port());
  EXPECT_EQ(second.reply(), 220);
  Session third(receiver.port());
  EXPECT_EQ(third.reply(), 220);
  EXPECT_TRUE(first.closedByReceiver());
  EXPECT_EQ(third.say("QUIT"), 221);

  EXPECT_EQ(second.say("EHLO test"), 250);
  EXPECT_EQ(second.say("MAIL FROM:<field.tester@example.org>"), 250);
  for (int recipient = 0; recipient < 100; ++recipient)
    ASSERT_EQ(second.say("RCPT TO:<office" + std::to_string(recipient) + "@example.org>"), 250);
  EXPECT_EQ(second.say("RCPT TO:<one.too.many@example.org>"), 452);
  EXPECT_EQ(second.say("DATA"), 354);
  const std::string line(60'000, 'x');
  std::string tooLarge;
  while (tooLarge.size() <= (50u << 20)) tooLarge += line + "\r\n";
  EXPECT_EQ(second.say(tooLarge + "."), 552);
  EXPECT_TRUE(receiver.received().empty());
  // The session goes on after the refused message.
  EXPECT_EQ(second.deliver("Subject: small\r\n\r\nBody"), 250);
  ASSERT_EQ(receiver.received().size(), 1u);
  EXPECT_EQ(receiver.received()[0].recipients, std::vector<std::string>{"office@example.org"});
}

}  // namespace
}  // namespace local_smtp
