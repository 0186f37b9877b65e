#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/device_profile.h"
#include "platform/mail/mail_folders.h"

namespace platform::mail {

// The account mail leaves through: the one the device profile names, else the stand-in set with
// useStandInAccount, else none.
std::optional<MailAccount> deviceMailAccount();
// Gives a device whose profile names no mail account one that sends through `outgoingServer` (the run
// command's local receiver); an account in the profile still wins. Nothing undoes it.
void useStandInAccount(const std::string& outgoingServer);
// Forgets the stand-in account (tests).
void resetStandInAccountForTesting();

// Why a message did not go, in kinds the device can tell the person in their language.
enum class DeliveryFault {
  loginRefused,          // the server did not take the account's user and password
  messageRefused,        // the server refused the sender, a recipient or the message (detail: its reply code)
  untrustedCertificate,  // the server's certificate is not one the device trusts
  noSecureConnection,    // the password would have crossed the network in the clear
  serverUnreachable,     // no answer: no such host, nobody listening, or too slow
  other,                 // detail: the mail library's words
  secureConnectionRefused,  // the server offers STARTTLS and did not start it (detail: its reply code)
  addressBeyondASCII,       // the server does not take an address whose local part is not ASCII (detail: it)
};

struct SendFailure {
  DeliveryFault fault = DeliveryFault::other;
  std::string detail;
  // "kind: detail", for the console.
  std::string description() const;
};

// How long one message may take to leave, from connecting to the server's last answer.
inline constexpr std::chrono::milliseconds kSendLimit = std::chrono::seconds(120);

// What keeps time for sends. Each send arms an alarm for its limit; the alarm going off ends whatever the
// send still waits for (its connection is cut). The real alarms run on the system's steady clock; a test
// hands in alarms of its own and sets them off when it chooses.
class SendAlarms {
 public:
  // Disarmed when destroyed: once the destructor has returned, the alarm is not going off and never will.
  class Alarm {
   public:
    virtual ~Alarm() = default;
  };
  virtual ~SendAlarms() = default;
  // Calls `goOff` once, from a thread of the alarm's own, when `limit` has passed, unless disarmed first.
  virtual std::unique_ptr<Alarm> arm(std::chrono::milliseconds limit, std::function<void()> goOff) = 0;
  // A thread per armed alarm, waiting on the steady clock.
  static SendAlarms& real();
};

// Sends one written message through the account's outgoing server (libcurl's SMTP): the envelope comes
// from the message's From, To and Cc, a domain in its ASCII form. A server that offers STARTTLS is always
// used with it: one that then does not start it gets nothing more (secureConnectionRefused). An address
// whose local part is beyond ASCII goes with SMTPUTF8 to a server that offers it; another server gets no
// envelope (addressBeyondASCII). The account's user and password sign in when given; they are sent over
// plain SMTP only to a server on this machine, elsewhere STARTTLS is required. A server that has not answered everything within kSendLimit, as
// `alarms` keep it, is given up (serverUnreachable) then. Nothing on success, else the reason. Blocks;
// never call it on the main thread.
std::optional<SendFailure> sendThroughSMTP(const MailAccount& account, std::string_view messageText,
                                           SendAlarms& alarms = SendAlarms::real());

// A message that stays in the outbox, and why.
struct DeliveryFailure : SendFailure {
  std::string message;  // its name in the outbox
};

struct DeliveryReport {
  int delivered = 0;
  std::vector<DeliveryFailure> failures;
};

// Sends every message of the outbox, oldest first, and moves each delivered one to the sent folder; a
// message that fails stays for the next try. Each message may take kSendLimit (see sendThroughSMTP), so
// one that the server leaves unanswered holds up those after it no longer than that. Without an outgoing
// server nothing is sent. Blocks.
DeliveryReport deliverOutbox(const MailFolders& folders, const MailAccount& account,
                             SendAlarms& alarms = SendAlarms::real());

// Delivers the outbox in the background and hands each delivery's report to the main queue. The process's
// one courier.
class OutboxCourier {
 public:
  static OutboxCourier& shared();
  ~OutboxCourier();
  using Completion = std::function<void(const DeliveryReport&)>;
  // Sends, on a thread of its own and at once, the messages waiting in the outbox now that no other
  // delivery has in hand, oldest first (see deliverOutbox). So each message sent from the composer leaves
  // at its Send and is told within kSendLimit of it, whatever the server does with the ones before; and no
  // message is sent twice side by side, nor again by a delivery asked for while it was under way: one that
  // failed waits for the next start or the next delivery asked for.
  void deliverInBackground(MailFolders folders, MailAccount account, Completion completion = {},
                           SendAlarms& alarms = SendAlarms::real());
  // The last message that did not go, for the device to tell the person; kept on the main queue when
  // the delivery's report arrives there (read it there). The count grows with every failure kept, so a
  // reader can tell a new one from the one it has told.
  const std::optional<DeliveryFailure>& lastFailure() const { return lastFailure_; }
  int failureCount() const { return failureCount_; }
  // Blocks until the deliveries asked for so far have ended (their completions are then on the main
  // queue). For tests.
  void waitUntilIdle();
  // Ends every delivery at once, for the application's end: the sends under way are cut (as when their
  // limit is past) and no further message is begun; what was not delivered stays in the outbox. Returns
  // when they have ended. Deliveries asked for afterwards go as usual.
  void stop();

 private:
  OutboxCourier();
  struct State;
  std::unique_ptr<State> state_;
  std::optional<DeliveryFailure> lastFailure_;
  int failureCount_ = 0;
};

// Hands what waits in the current container's outbox to the courier when the device's mail account names
// an outgoing server; does nothing otherwise. For the application's launch, so that mail written before a
// server was set up, or while it could not be reached, leaves at the next start.
void deliverWaitingMail();

}  // namespace platform::mail
