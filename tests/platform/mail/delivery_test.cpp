#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

#include "platform/foundation/file_io.h"
#include "platform/foundation/main_queue.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/mime_message.h"
#include "platform/mail/parsed_message.h"
#include "platform/mail/smtp_delivery.h"
#include "support/bounded_wait.h"
#include "support/file_permissions.h"
#include "support/fresh_container.h"
#include "support/mail_receiver.h"
#include "support/scripted_smtp_server.h"
#include "support/self_signed_certificate.h"
#include "support/temporary_folder.h"

namespace platform::mail {
namespace {

using ftq::testing::MailReceiver;

std::string sampleMessage(const std::string& subject) {
  OutgoingMessage message;
  message.from = {"field.tester@example.org", ""};
  message.toRecipients = {"office@example.org", "lab@example.org"};
  message.subject = subject;
  message.body = "body\n.leading dot\n";
  message.date = Date{1'715'000'000};
  return writeMessage(message);
}

class Delivery : public ::testing::Test {
 protected:
  ~Delivery() override { resetStandInAccountForTesting(); }

  MailAccount accountFor(const MailReceiver& server) {
    return MailAccount{"field.tester@example.org", "Field Tester", server.url(), "tester", "secret"};
  }

  FreshContainer container;
  MailFolders folders = MailFolders::ofCurrentContainer();
};

TEST_F(Delivery, FoldersKeepMessagesPrivateAndRefuseOtherNames) {
  auto name = folders.store(MailFolder::outbox, "message", Date{100});
  ASSERT_TRUE(name);
  EXPECT_EQ(folders.list(MailFolder::outbox), std::vector<std::string>{*name});
  EXPECT_EQ(folders.read(MailFolder::outbox, *name), "message");
  struct stat info {};
  ASSERT_EQ(stat(folders.directory(MailFolder::outbox).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const char* bad : {"../../device.json", "/etc/passwd", "x.txt", ""}) {
    EXPECT_FALSE(folders.read(MailFolder::outbox, bad)) << bad;
    EXPECT_FALSE(folders.move(bad, MailFolder::outbox, MailFolder::sent)) << bad;
  }
  EXPECT_TRUE(folders.move(*name, MailFolder::outbox, MailFolder::sent));
  EXPECT_TRUE(folders.list(MailFolder::outbox).empty());
  EXPECT_EQ(folders.read(MailFolder::sent, *name), "message");
}

TEST_F(Delivery, DeliversTheOutboxOldestFirstAndMovesEachToSent) {
  MailReceiver server({.login = std::pair<std::string, std::string>("tester", "secret")});
  const std::string first = sampleMessage("first");
  const std::string second = sampleMessage("second");
  auto firstName = folders.store(MailFolder::outbox, first, Date{100});
  auto secondName = folders.store(MailFolder::outbox, second, Date{200});

  const DeliveryReport report = deliverOutbox(folders, accountFor(server));

  EXPECT_EQ(report.delivered, 2);
  EXPECT_TRUE(report.failures.empty());
  const auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].text, first);
  EXPECT_EQ(received[1].text, second);
  EXPECT_EQ(received[0].sender, "field.tester@example.org");
  EXPECT_EQ(received[0].recipients, (std::vector<std::string>{"office@example.org", "lab@example.org"}));
  EXPECT_EQ(received[0].user, "tester");
  EXPECT_TRUE(folders.list(MailFolder::outbox).empty());
  EXPECT_EQ(folders.list(MailFolder::sent), (std::vector<std::string>{*firstName, *secondName}));
}

// Why a message did not go, as the person is told it; the message stays in the outbox and goes at the next
// try. A server that offers STARTTLS is used with it also when nobody signs in, so nothing goes in the
// clear to a server whose certificate is not trusted.
TEST_F(Delivery, WhatFailsStaysInTheOutboxWithItsReasonForTheNextTry) {
  MailReceiver server({.login = std::pair<std::string, std::string>("tester", "secret")});
  TemporaryFolder certificates("ftq-mail-certificate");
  MailReceiver untrusted({.tls = ftq::testing::writeSelfSignedCertificate(certificates.path())});
  const auto name = folders.store(MailFolder::outbox, sampleMessage("refused once"), Date{100});

  struct Case {
    const char* what;
    std::function<MailAccount()> account;
    std::function<void()> prepare;
    DeliveryFault fault;
    std::optional<std::string> detail;  // what the reason names besides its kind, when it names anything
  };
  const std::vector<Case> cases = {
      {"wrong password",
       [&] {
         auto a = accountFor(server);
         a.password = "wrong";
         return a;
       },
       [] {}, DeliveryFault::loginRefused, std::nullopt},
      {"server refuses", [&] { return accountFor(server); }, [&] { server.refuseNextMessage(); },
       DeliveryFault::messageRefused, "554"},
      {"untrusted certificate, nobody signing in",
       [&] {
         return MailAccount{"field.tester@example.org", "", untrusted.url(), "", ""};
       },
       [] {}, DeliveryFault::untrustedCertificate, std::nullopt},
      {"nobody listens",
       [&] {
         auto a = accountFor(server);
         a.outgoingServer = "smtp://127.0.0.1:1";
         return a;
       },
       [] {}, DeliveryFault::serverUnreachable, std::nullopt},
      {"not smtp",
       [&] {
         auto a = accountFor(server);
         a.outgoingServer = "http://127.0.0.1/";
         return a;
       },
       [] {}, DeliveryFault::other, "the outgoing server is not an smtp:// or smtps:// address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const DeliveryReport report = deliverOutbox(folders, c.account());
    EXPECT_EQ(report.delivered, 0);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].message, *name);
    EXPECT_EQ(report.failures[0].fault, c.fault) << report.failures[0].detail;
    if (c.detail) {
      EXPECT_EQ(report.failures[0].detail, *c.detail);
    }
    EXPECT_EQ(folders.list(MailFolder::outbox).size(), 1u);
  }
  EXPECT_TRUE(server.received().empty());
  EXPECT_TRUE(untrusted.received().empty()) << "the message went in the clear";
  EXPECT_EQ(deliverOutbox(folders, accountFor(server)).delivered, 1);
  EXPECT_EQ(server.received().size(), 1u);
}

// A server that offers STARTTLS gets the message only over it: one that then does not start it (454 for now,
// 554 for good) gets nothing in the clear, neither the message nor a password. The message stays for the
// next try, and why is told with the server's reply.
TEST_F(Delivery, AServerThatOffersSTARTTLSAndDoesNotStartItGetsNothingInTheClear) {
  struct Case {
    std::string reply;
    std::string user;
  };
  for (const Case& c : {Case{"454 4.7.0 TLS not available", ""}, Case{"554 5.7.3 TLS refused", ""},
                        Case{"454 4.7.0 TLS not available", "tester"}}) {
    SCOPED_TRACE(c.reply + (c.user.empty() ? "" : ", signing in"));
    FreshContainer fresh;
    const MailFolders outbox = MailFolders::ofCurrentContainer();
    const auto name = outbox.store(MailFolder::outbox, sampleMessage("not in the clear"), Date{100});
    ftq::testing::ScriptedSMTPServer server({.extensions = {"STARTTLS", "AUTH PLAIN LOGIN"}, .startTLSReply = c.reply});
    const MailAccount account{"field.tester@example.org", "", server.url(), c.user, c.user.empty() ? "" : "secret"};

    const DeliveryReport report = deliverOutbox(outbox, account);

    EXPECT_EQ(report.delivered, 0);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].fault, DeliveryFault::secureConnectionRefused) << report.failures[0].detail;
    EXPECT_EQ(report.failures[0].detail, c.reply.substr(0, 3));
    EXPECT_TRUE(server.heard("STARTTLS")) << ::testing::PrintToString(server.commands());
    for (const char* clear : {"AUTH", "MAIL", "RCPT", "DATA"})
      EXPECT_FALSE(server.heard(clear)) << clear << " in the clear: " << ::testing::PrintToString(server.commands());
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(outbox.list(MailFolder::outbox), std::vector<std::string>{*name});
  }
}

// Addresses beyond ASCII: the envelope names a domain by its ASCII form (its A-label), so that any server
// takes it; a name before the @ beyond ASCII goes only to a server that offers SMTPUTF8, and with it. Another
// server gets nothing, and the person is told which address it cannot take.
TEST_F(Delivery, AddressesBeyondASCIIGoAsTheServerCanTakeThem) {
  struct Case {
    std::string what;
    std::vector<std::string> recipients;
    std::vector<std::string> extensions;
    std::optional<std::string> mailFrom;  // nothing: refused before MAIL FROM
    std::vector<std::string> rcptTo;
    std::optional<std::string> refusedAddress;
  };
  const std::vector<Case> cases = {
      {"a domain beyond ASCII, a plain server",
       {"B\u00FCcher <info@b\u00FCcher.example>", "office@example.org"},
       {},
       "MAIL FROM:<field.tester@example.org>",
       {"RCPT TO:<info@xn--bcher-kva.example>", "RCPT TO:<office@example.org>"},
       std::nullopt},
      {"a name beyond ASCII, a server offering SMTPUTF8",
       {"j\u00F6rg@b\u00FCcher.example", "office@example.org"},
       {"SMTPUTF8"},
       "MAIL FROM:<field.tester@example.org> SMTPUTF8",
       {"RCPT TO:<j\u00F6rg@xn--bcher-kva.example>", "RCPT TO:<office@example.org>"},
       std::nullopt},
      {"a name beyond ASCII, a plain server",
       {"office@example.org", "j\u00F6rg@example.org"},
       {"8BITMIME"},
       std::nullopt,
       {},
       "j\u00F6rg@example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshContainer fresh;
    const MailFolders outbox = MailFolders::ofCurrentContainer();
    OutgoingMessage message;
    message.from = {"field.tester@example.org", ""};
    message.toRecipients = c.recipients;
    message.subject = c.what;
    message.date = Date{1'715'000'000};
    const std::string text = writeMessage(message);
    outbox.store(MailFolder::outbox, text, Date{100});
    ftq::testing::ScriptedSMTPServer server({.extensions = c.extensions});

    const DeliveryReport report = deliverOutbox(outbox, MailAccount{"field.tester@example.org", "", server.url()});

    std::vector<std::string> envelope;
    for (const auto& command : server.commands())
      if (command.starts_with("MAIL") || command.starts_with("RCPT")) envelope.push_back(command);
    std::vector<std::string> expected;
    if (c.mailFrom) expected.push_back(*c.mailFrom);
    expected.insert(expected.end(), c.rcptTo.begin(), c.rcptTo.end());
    EXPECT_EQ(envelope, expected);
    if (c.refusedAddress) {
      ASSERT_EQ(report.failures.size(), 1u);
      EXPECT_EQ(report.failures[0].fault, DeliveryFault::addressBeyondASCII) << report.failures[0].detail;
      EXPECT_EQ(report.failures[0].detail, *c.refusedAddress);
      EXPECT_TRUE(server.messages().empty());
      EXPECT_EQ(outbox.list(MailFolder::outbox).size(), 1u);
    } else {
      EXPECT_EQ(report.delivered, 1) << (report.failures.empty() ? "" : report.failures[0].description());
      ASSERT_EQ(server.messages().size(), 1u);
      EXPECT_EQ(server.messages()[0], text);
    }
    // Without SMTPUTF8 the headers are plain ASCII too.
    if (c.mailFrom && !c.mailFrom->ends_with("SMTPUTF8")) {
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
          << headerBlock(text);
    }
  }
}

// Alarms that go off only when the test sets them off; each send's is kept with the limit it was armed for.
class HeldAlarms final : public SendAlarms {
 public:
  std::unique_ptr<Alarm> arm(std::chrono::milliseconds limit, std::function<void()> goOff) override {
    std::lock_guard lock(mutex_);
    alarms_.push_back({limit, std::move(goOff), true});
    return std::make_unique<Held>(*this, alarms_.size() - 1);
  }

  std::vector<std::chrono::milliseconds> armedLimits() {
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::milliseconds> limits;
    for (const auto& alarm : alarms_) limits.push_back(alarm.limit);
    return limits;
  }

  // The limit of the alarm armed `index`-th is past: it goes off, unless it was disarmed.
  void setOff(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (alarms_.at(index).armed) alarms_[index].goOff();
  }

 private:
  struct Entry {
    std::chrono::milliseconds limit;
    std::function<void()> goOff;
    bool armed;
  };
  class Held final : public Alarm {
   public:
    Held(HeldAlarms& owner, std::size_t index) : owner_(owner), index_(index) {}
    ~Held() override {
      std::lock_guard lock(owner_.mutex_);
      owner_.alarms_[index_].armed = false;
    }

   private:
    HeldAlarms& owner_;
    std::size_t index_;
  };

  std::mutex mutex_;
  std::vector<Entry> alarms_;
};

// A server that goes silent after a message's data is given up when the limit set for one message is past,
// and nothing waits on it after that (libcurl would go on to wait as long again for the answer to its QUIT):
// the message stays for the next try, and the mail behind it goes. The receiver stays silent far longer,
// and takes the message if the sender is still there when it speaks again.
TEST_F(Delivery, AServerSilentAfterTheDataIsGivenUpWhenTheLimitIsPast) {
  MailReceiver server({.login = std::pair<std::string, std::string>("tester", "secret")});
  const auto stalled = folders.store(MailFolder::outbox, sampleMessage("unanswered"), Date{100});
  folders.store(MailFolder::outbox, sampleMessage("behind it"), Date{200});
  server.stallNextMessage();
  HeldAlarms alarms;

  auto delivery =
      std::async(std::launch::async, [&] { return deliverOutbox(folders, accountFor(server), alarms); });
  const auto ended = [&delivery] {
    return delivery.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  waitUntil([&] { return server.messagesHeldUnanswered() == 1 || ended(); }, "the server holds the message");
  ASSERT_FALSE(ended()) << "given up before its limit";
  EXPECT_EQ(alarms.armedLimits(), std::vector{kSendLimit});
  alarms.setOff(0);
  waitUntil(ended, "the delivery goes on once the limit is past");

  const DeliveryReport report = delivery.get();
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].message, *stalled);
  EXPECT_EQ(report.failures[0].fault, DeliveryFault::serverUnreachable) << report.failures[0].detail;
  EXPECT_EQ(report.delivered, 1);
  EXPECT_EQ(alarms.armedLimits(), (std::vector{kSendLimit, kSendLimit})) << "one alarm per message";
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u) << "the sender still waited when the silent server spoke again";
  EXPECT_EQ(parseMessage(received[0].text).subject, "behind it");
  EXPECT_EQ(folders.list(MailFolder::outbox), std::vector<std::string>{*stalled});
}

// Two Sends a moment apart to a server that goes silent after each message's data: the second message goes
// at once, beside the first, on its own limit (so each is told within that limit of its own Send), and no
// delivery sends again what another is sending or has just given up. What failed waits for the next Send,
// which sends each message once.
TEST_F(Delivery, TwoSendsToAStallingServerGoSideBySideAndNoneTwice) {
  MailReceiver server({.login = std::pair<std::string, std::string>("tester", "secret")});
  HeldAlarms alarms;
  auto& courier = OutboxCourier::shared();
  const int before = courier.failureCount();
  std::vector<DeliveryReport> reports;
  const auto send = [&](const std::string& subject, Date at) {
    folders.store(MailFolder::outbox, sampleMessage(subject), at);
    courier.deliverInBackground(
        folders, accountFor(server), [&reports](const DeliveryReport& report) { reports.push_back(report); },
        alarms);
  };

  server.stallNextMessage();
  send("first", Date{100});
  waitUntil([&] { return server.messagesHeldUnanswered() == 1; }, "the server holds the first message");
  server.stallNextMessage();
  send("second", Date{102});
  waitUntil([&] { return server.messagesHeldUnanswered() == 2; }, "the server holds the second message too");
  EXPECT_TRUE(server.received().empty()) << "the second went only once the first was answered";
  EXPECT_EQ(alarms.armedLimits(), (std::vector{kSendLimit, kSendLimit})) << "each message on its own limit";

  alarms.setOff(0);
  alarms.setOff(1);
  courier.waitUntilIdle();
  MainQueue::shared().runUntilIdle();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) {
    EXPECT_EQ(report.delivered, 0);
    ASSERT_EQ(report.failures.size(), 1u) << "a delivery sent what another one was sending";
    EXPECT_EQ(report.failures[0].fault, DeliveryFault::serverUnreachable);
  }
  EXPECT_EQ(courier.failureCount(), before + 2);
  EXPECT_EQ(server.messagesHeldUnanswered(), 2) << "a message was sent again";
  EXPECT_EQ(folders.list(MailFolder::outbox).size(), 2u);

  send("third", Date{300});
  courier.waitUntilIdle();
  MainQueue::shared().runUntilIdle();
  std::vector<std::string> subjects;
  for (const auto& mail : server.received()) subjects.push_back(parseMessage(mail.text).subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(folders.list(MailFolder::outbox).empty());
}

// The real alarms go off once their limit is past, from a thread of their own, and never once disarmed.
TEST(RealSendAlarms, GoOffAtTheirLimitAndNeverOnceDisarmed) {
  std::atomic<int> goneOff = 0;
  {
    const auto due = SendAlarms::real().arm(std::chrono::milliseconds(0), [&] { ++goneOff; });
    waitUntil([&] { return goneOff == 1; }, "an alarm whose limit is past goes off");
  }
  SendAlarms::real().arm(kSendLimit, [&] { ++goneOff; }).reset();
  EXPECT_EQ(goneOff, 1) << "a disarmed alarm went off";
}

// The courier keeps the last delivery that failed, for the device to tell the person (on the main queue,
// where screens read it); one that goes clears nothing the person has not seen.
TEST_F(Delivery, TheCourierKeepsTheLastFailureForTheDeviceToTell) {
  MailReceiver server({.login = std::pair<std::string, std::string>("tester", "secret")});
  folders.store(MailFolder::outbox, sampleMessage("refused"), Date{100});
  auto account = accountFor(server);
  account.password = "wrong";
  auto& courier = OutboxCourier::shared();
  const int before = courier.failureCount();
  courier.deliverInBackground(folders, account);
  courier.waitUntilIdle();
  EXPECT_EQ(courier.failureCount(), before) << "told before it reached the main queue";
  MainQueue::shared().runUntilIdle();
  EXPECT_EQ(courier.failureCount(), before + 1);
  ASSERT_TRUE(courier.lastFailure());
  EXPECT_EQ(courier.lastFailure()->fault, DeliveryFault::loginRefused);
  EXPECT_EQ(folders.list(MailFolder::outbox).size(), 1u);
}

TEST_F(Delivery, WithoutAnOutgoingServerMessagesWait) {
  folders.store(MailFolder::outbox, sampleMessage("waits"), Date{100});
  const DeliveryReport report = deliverOutbox(folders, MailAccount{"field.tester@example.org"});
  EXPECT_EQ(report.delivered, 0);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(folders.list(MailFolder::outbox).size(), 1u);
}

TEST_F(Delivery, WaitingMailLeavesAtLaunchOnlyThroughAConfiguredServer) {
  MailReceiver server;
  folders.store(MailFolder::outbox, sampleMessage("written offline"), Date{100});
  for (const std::string& outgoingServer : {std::string(), server.url()}) {
    DeviceProfile profile;
    profile.mailAccount = MailAccount{"field.tester@example.org", "", outgoingServer};
    DeviceProfile::setForTesting(profile);
    deliverWaitingMail();
    OutboxCourier::shared().waitUntilIdle();
  }
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_TRUE(folders.list(MailFolder::outbox).empty());
  EXPECT_EQ(folders.list(MailFolder::sent).size(), 1u);
}

TEST_F(Delivery, AStandInAccountSendsOnlyWhenTheProfileNamesNone) {
  MailReceiver standInServer;
  MailReceiver profileServer;
  EXPECT_FALSE(deviceMailAccount()) << "no account and no stand-in";
  useStandInAccount(standInServer.url());
  // A full address: relays refuse a sender whose domain is no domain of the internet ("device@localhost").
  const std::string standInSender = deviceMailAccount()->address;
  const auto at = standInSender.find('@');
  ASSERT_NE(at, std::string::npos) << standInSender;
  EXPECT_NE(standInSender.find('.', at), std::string::npos) << standInSender;

  folders.store(MailFolder::outbox, sampleMessage("to the stand-in"), Date{100});
  deliverWaitingMail();
  OutboxCourier::shared().waitUntilIdle();
  EXPECT_EQ(standInServer.received().size(), 1u);

  DeviceProfile profile;
  profile.mailAccount = MailAccount{"field.tester@example.org", "", profileServer.url()};
  DeviceProfile::setForTesting(profile);
  EXPECT_EQ(deviceMailAccount()->address, "field.tester@example.org");
  folders.store(MailFolder::outbox, sampleMessage("through the profile's account"), Date{200});
  deliverWaitingMail();
  OutboxCourier::shared().waitUntilIdle();
  EXPECT_EQ(profileServer.received().size(), 1u);
  EXPECT_EQ(standInServer.received().size(), 1u);
}

TEST_F(Delivery, ARestartedReceiverKeepsTheMessagesItSavedBefore) {
  const auto saved = Container::current().root() / "received";
  std::filesystem::create_directories(saved);
  std::vector<std::filesystem::path> files;
  for (const char* subject : {"before the restart", "after the restart"}) {
    MailReceiver server({.folder = saved});
    folders.store(MailFolder::outbox, sampleMessage(subject), Date{100});
    EXPECT_EQ(deliverOutbox(folders, accountFor(server)).delivered, 1);
    files.push_back(server.received().at(0).savedAs);
  }
  ASSERT_NE(files[0], files[1]);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(permissionBits(files[i]), 0600) << files[i];
    auto text = readFile(files[i]);
    ASSERT_TRUE(text) << files[i];
    EXPECT_NE(text->find(i == 0 ? "before the restart" : "after the restart"), std::string::npos);
  }
}

}  // namespace
}  // namespace platform::mail
