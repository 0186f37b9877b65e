// The loopback tools of our own a person runs beside the application, as a hostile program on the same
// machine would use them: what they read and hold stays bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/auth/encoding.h"
#include "platform/mail/smtp_delivery.h"
#include "support/identity_provider.h"
#include "support/mail_receiver.h"
#include "support/raw_connection.h"
#include "tools/local_directions/local_directions_service.h"
#include "tools/person_at_provider.h"

namespace {

// A body far beyond anything a sign-in or a route request sends is refused at the tool's cap as it arrives,
// whatever its framing, rather than read whole into memory (the directions service takes no body at all and
// refuses it before reading); the tool serves on.
TEST(LoopbackTools, ABodyIsRefusedAtTheCapAsItArrives) {
  local_directions::LocalDirectionsService directions;
  struct Tool {
    std::string name;
    int port;
    std::string path;
    int refusal;
  };
  const std::vector<Tool> tools = {{"local-directions", directions.port(), "/maps/api/directions/json", 404}};
  constexpr std::size_t kSent = 64 << 20;
  const std::string piece(64 << 10, 'a');
  for (const auto& tool : tools) {
    const std::string head =
        "POST " + tool.path +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Framing {
      std::string name;
      std::string head;
      std::string piece;
    };
    const std::vector<Framing> framings = {
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + piece + "\r\n"},
        {"without a length", head + "\r\n", piece},
        {"with a length beyond the cap", head + "Content-Length: " + std::to_string(kSent) + "\r\n\r\n",
         piece},
    };
    for (const auto& framing : framings) {
      SCOPED_TRACE(tool.name + ", " + framing.name);
      RawConnection connection(tool.port);
      ASSERT_TRUE(connection.send(framing.head));
      auto sending = std::async(std::launch::async, [&connection, &framing] {
        std::size_t sent = 0;
        while (sent < kSent && connection.send(framing.piece)) sent += framing.piece.size();
        return sent;
      });
      const std::string answer = connection.readToEnd();
      EXPECT_EQ(statusOf(answer), tool.refusal) << answer.substr(0, 200);
      EXPECT_LT(sending.get(), kSent) << "the tool read on past the cap";
    }
  }
  // It still serves.
  RawConnection again(directions.port());
  ASSERT_TRUE(
      again.send("GET /maps/api/directions/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  EXPECT_NE(statusOf(again.readToEnd()), 0);
}

// Sign-ins started and never finished, as any program on this machine or another site's page can start
// them, do not pile up in the provider: it holds at most its cap of each kind, dropping the oldest, and a
// sign-in started last still finishes.
TEST(LoopbackTools, TheIdentityProviderHoldsAtMostItsCapOfUnfinishedSignIns) {
  constexpr int kCap = 20;
  ftq::testing::IdentityProvider provider({}, kCap);
  const std::string challenge = platform::auth::pkceChallenge(platform::auth::randomURLSafeToken());
  const std::string signIn = test_sign_in::authorizeURL(provider.baseURL(), challenge);
  for (int started = 0; started < 3 * kCap; ++started) {
    const auto visit = PersonAtProvider::open(signIn);
    ASSERT_EQ(visit.status, 200) << "sign-in " << started << ": " << visit.page.substr(0, 200);
  }
  EXPECT_LE(provider.storedCount("Interaction"), kCap);
  EXPECT_GT(provider.storedCount("Interaction"), 0);

  const auto finished = PersonAtProvider::chooseUser(signIn, test_sign_in::kInsider);
  ASSERT_TRUE(finished.redirect) << finished.page.substr(0, 200);
  EXPECT_FALSE(PersonAtProvider::queryOf(*finished.redirect)["code"].empty());
}

namespace {

// One SMTP session with the mail receiver, spoken line by line.
class SmtpSession {
 public:
  explicit SmtpSession(int port) : connection_(port) {}

  // The receiver's next reply line (its first is the greeting), or empty once it closed.
  std::string reply() {
    while (buffered_.find("\r\n") == std::string::npos) {
      const std::string more = connection_.receive();
      if (more.empty()) return std::exchange(buffered_, {});
      buffered_ += more;
    }
    const auto end = buffered_.find("\r\n");
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 2);
    return line;
  }

  // Sends a command and reads its reply to the end (the last line of a multi-line reply).
  std::string command(const std::string& line) {
    if (!connection_.send(line + "\r\n")) return {};
    std::string answer = reply();
    while (answer.size() > 3 && answer[3] == '-') answer = reply();
    return answer;
  }

  // From the greeting to the receiver's call for the message's lines, saying `hello` (EHLO or HELO) and
  // naming one sender and one recipient; fails with the step the receiver refused.
  ::testing::AssertionResult openMessage(const std::string& hello) {
    if (const std::string greeting = reply(); !greeting.starts_with("220"))
      return ::testing::AssertionFailure() << "greeting: " << greeting;
    const std::pair<std::string, std::string> steps[] = {{hello, "250"},
                                                         {"MAIL FROM:<a@sender.example>", "250"},
                                                         {"RCPT TO:<b@receiver.example>", "250"},
                                                         {"DATA", "354"}};
    for (const auto& [line, expected] : steps) {
      if (const std::string answer = command(line); !answer.starts_with(expected))
        return ::testing::AssertionFailure() << line << ": " << answer;
    }
    return ::testing::AssertionSuccess();
  }

  RawConnection& connection() { return connection_; }

 private:
  RawConnection connection_;
  std::string buffered_;
};

int portOf(const std::string& smtpURL) {
  return std::stoi(smtpURL.substr(smtpURL.rfind(':') + 1));
}

}  // namespace

// A message line that never ends is cut off at the receiver's line cap, not kept whole in memory until the
// sender stops; the sender hears why, and the receiver takes the next message.
TEST(LoopbackTools, TheMailReceiverClosesALineThatNeverEnds) {
  ftq::testing::MailReceiver receiver;
  const int port = portOf(receiver.url());
  {
    SmtpSession session(port);
    ASSERT_TRUE(session.openMessage("EHLO sender.example"));
    constexpr std::size_t kSent = 256 << 20;
    const std::string piece(64 << 10, 'a');
    auto sending = std::async(std::launch::async, [&session, &piece] {
      std::size_t sent = 0;
      while (sent < kSent && session.connection().send(piece)) sent += piece.size();
      return sent;
    });
    EXPECT_TRUE(session.reply().starts_with("500")) << "the sender hears why";
    EXPECT_LT(sending.get(), kSent) << "the receiver read on past its line cap";
  }
  SmtpSession next(port);
  ASSERT_TRUE(next.openMessage("HELO sender.example"));
  EXPECT_TRUE(next.command("Subject: next\r\n\r\nThe next message.\r\n.").starts_with("250"));
  EXPECT_EQ(receiver.received().size(), 1u);
}

// Senders beyond the receiver's cap of sessions at once hear a passing refusal (421, try again later)
// instead of each holding a large message in memory; once a session ends, a new one is served.
TEST(LoopbackTools, TheMailReceiverServesABoundedNumberOfSessionsAtOnce) {
  constexpr int kMostTried = 64;
  ftq::testing::MailReceiver receiver;
  const int port = portOf(receiver.url());
  std::vector<std::unique_ptr<SmtpSession>> open;
  std::string refusal;
  while (static_cast<int>(open.size()) < kMostTried) {
    auto session = std::make_unique<SmtpSession>(port);
    const std::string greeting = session->reply();
    if (!greeting.starts_with("220")) {
      refusal = greeting;
      break;
    }
    open.push_back(std::move(session));
  }
  EXPECT_TRUE(refusal.starts_with("421")) << "still served after " << open.size() << " sessions: " << refusal;
  ASSERT_FALSE(open.empty());

  ASSERT_TRUE(open.back()->command("QUIT").starts_with("221"));
  open.back()->connection().readToEnd();
  open.pop_back();
  // The receiver let go of the session before it closed the connection: a new one is served.
  SmtpSession again(port);
  EXPECT_TRUE(again.reply().starts_with("220"));
}

// A sender that goes quiet is let go after the receiver's idle limit (30 s of its own; a short one here),
// so that a few idle senders cannot hold every session: the slot is served again.
TEST(LoopbackTools, TheMailReceiverClosesAnIdleSession) {
  ftq::testing::MailReceiver receiver({.idleLimitSeconds = 0.5});
  const int port = portOf(receiver.url());
  SmtpSession idle(port);
  ASSERT_TRUE(idle.reply().starts_with("220"));
  ASSERT_TRUE(idle.command("EHLO sender.example").starts_with("250"));
  // Read until the receiver closes: a session it keeps fails the read's bound instead.
  const std::string farewell = idle.connection().readToEnd();
  EXPECT_TRUE(farewell.empty() || farewell.starts_with("421")) << farewell;
  SmtpSession next(port);
  ASSERT_TRUE(next.openMessage("HELO sender.example"));
  EXPECT_TRUE(next.command("Subject: next\r\n\r\nAfter an idle one.\r\n.").starts_with("250"));
}

// Eight senders that keep their sessions busy with NOOP, as a stranger holding every slot would, are let go
// once they have not finished a message within the receiver's bound (60 s of its own; a short one here):
// each hears why and is closed, and then a real sender delivers.
TEST(LoopbackTools, SessionsThatFinishNoMessageDoNotHoldTheMailReceiver) {
  constexpr int kSessions = 8;  // the receiver's cap
  ftq::testing::MailReceiver receiver({.sessionLimitSeconds = 2});
  const int port = portOf(receiver.url());
  std::vector<std::unique_ptr<SmtpSession>> holders;
  for (int n = 0; n < kSessions; ++n) {
    holders.push_back(std::make_unique<SmtpSession>(port));
    ASSERT_TRUE(holders.back()->reply().starts_with("220"));
    ASSERT_TRUE(holders.back()->command("EHLO holder.example").starts_with("250"));
  }
  SmtpSession ninth(port);
  ASSERT_TRUE(ninth.reply().starts_with("421")) << "the eight hold every slot";

  // Each holder says NOOP as long as it is answered, and tells the receiver's last word; a holder still
  // answered after the wait's bound fails the test.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::future<std::string>> lastWords;
  for (auto& holder : holders) {
    lastWords.push_back(std::async(std::launch::async, [&holder, bound] {
      std::string answer = holder->command("NOOP");
      while (answer.starts_with("250") && std::chrono::steady_clock::now() < bound) answer = holder->command("NOOP");
      return answer;
    }));
  }
  for (auto& lastWord : lastWords) {
    const std::string answer = lastWord.get();
    EXPECT_TRUE(answer.empty() || answer.starts_with("421")) << "still held: " << answer;
  }

  platform::MailAccount account{.address = "a@sender.example", .outgoingServer = receiver.url()};
  const auto failure = platform::mail::sendThroughSMTP(
      account, "From: a@sender.example\r\nTo: b@receiver.example\r\nSubject: after the holders\r\n\r\n"
               "Delivered.\r\n");
  EXPECT_FALSE(failure) << failure->detail;
  ASSERT_EQ(receiver.received().size(), 1u);
  EXPECT_EQ(receiver.received().front().recipients, std::vector<std::string>{"b@receiver.example"});
}

}  // namespace
