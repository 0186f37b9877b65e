#pragma once

// The local mail receiver (tools/mail_receiver: Debian's aiosmtpd with our handler) as a test's child
// process on a free loopback port, so that the application's mail goes to a real SMTP server:
//
//   MailReceiver receiver({.login = std::pair<std::string, std::string>("tester", "secret")});
//   account.outgoingServer = receiver.url();
//   ... deliver ...
//   receiver.received()   // every message taken so far, in order
//
// The receiver ends with this object, and by itself when the test process ends (its input closes).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/file_io.h"
#include "support/child_process.h"
#include "support/temporary_folder.h"

namespace ftq::testing {

struct ReceivedMail {
  std::string sender;
  std::vector<std::string> recipients;
  std::string user;               // who signed in, empty when nobody did
  std::string text;               // the message as it arrived, dot-stuffing undone
  std::filesystem::path savedAs;  // its file in the receiver's folder
};

struct MailReceiverOptions {
  // When set, mail is taken only after AUTH PLAIN or LOGIN with this user and password.
  std::optional<std::pair<std::string, std::string>> login{};
  // Where the messages go; a temporary folder of the receiver's own when not set.
  std::optional<std::filesystem::path> folder{};
  // When set, STARTTLS is offered with this certificate and key (PEM files; see self_signed_certificate.h).
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> tls{};
  // How long a session may send nothing before the receiver closes it; the receiver's own when not set.
  std::optional<double> idleLimitSeconds{};
  // How long a session may go without finishing a message (since its greeting or its last message) before
  // the receiver closes it; the receiver's own when not set.
  std::optional<double> sessionLimitSeconds{};
};

class MailReceiver {
 public:
  // Listens before it returns; throws std::runtime_error when it cannot start.
  explicit MailReceiver(MailReceiverOptions options = {})
      : folder_(options.folder.value_or(ownFolder_.path())),
        process_(MAIL_RECEIVER_PYTHON, arguments(options)) {
    const auto first = process_.readLine();
    const std::string announced = "mail receiver listening on ";
    if (!first || !first->starts_with(announced)) throw std::runtime_error("the mail receiver did not start");
    url_ = first->substr(announced.size());
  }

  // "smtp://127.0.0.1:PORT"
  const std::string& url() const { return url_; }
  const std::filesystem::path& folder() const { return folder_; }

  // The messages taken so far, in order. A sender hears "250" only after its message was written and
  // announced, so whatever a finished delivery sent is here.
  std::vector<ReceivedMail> received() {
    ask("sync", "synced");
    return received_;
  }

  // The next message is refused with a permanent error (554) and not kept.
  void refuseNextMessage() { ask("refuse-next", "refusing next"); }
  // The end of the next message's data goes unanswered for a long while (20 s), as from a server that
  // went silent; a sender that gives up first leaves the message untaken.
  void stallNextMessage() { ask("stall-next", "stalling next"); }
  // How many messages' data the receiver has held unanswered so far, the one it holds now included.
  int messagesHeldUnanswered() {
    ask("sync", "synced");
    return heldUnanswered_;
  }

 private:
  std::vector<std::string> arguments(const MailReceiverOptions& options) const {
    std::vector<std::string> result = {MAIL_RECEIVER_SCRIPT, "--port",    "0", "--dir",
                                       folder_.string(),     "--commands"};
    if (options.login) {
      result.push_back("--login");
      result.push_back(options.login->first + ":" + options.login->second);
    }
    if (options.tls) {
      result.push_back("--tls");
      result.push_back(options.tls->first.string() + ":" + options.tls->second.string());
    }
    if (options.idleLimitSeconds) {
      result.push_back("--idle-limit");
      result.push_back(std::to_string(*options.idleLimitSeconds));
    }
    if (options.sessionLimitSeconds) {
      result.push_back("--session-limit");
      result.push_back(std::to_string(*options.sessionLimitSeconds));
    }
    return result;
  }

  // Sends a command and reads up to its answer, keeping the messages announced on the way.
  void ask(const std::string& command, const std::string& answer) {
    process_.send(command + "\n");
    while (auto line = process_.readLine()) {
      if (*line == answer) return;
      if (*line == "holding a message unanswered") {
        ++heldUnanswered_;
        continue;
      }
      auto mail = nlohmann::json::parse(*line, nullptr, false);
      if (!mail.is_object()) continue;
      ReceivedMail taken{mail.value("from", ""), mail.value("to", std::vector<std::string>{}),
                         mail.value("user", ""), "", mail.value("saved", "")};
      taken.text = platform::readFile(taken.savedAs).value_or("");
      received_.push_back(std::move(taken));
    }
    throw std::runtime_error("the mail receiver ended");
  }

  TemporaryFolder ownFolder_{"ftq-received-mail"};
  std::filesystem::path folder_;
  ChildProcess process_;
  std::string url_;
  std::vector<ReceivedMail> received_;
  int heldUnanswered_ = 0;
};

}  // namespace ftq::testing
