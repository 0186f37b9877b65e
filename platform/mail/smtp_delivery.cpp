#include "platform/mail/smtp_delivery.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/mail/mime_message.h"

namespace platform::mail {
namespace {

constexpr long kConnectTimeoutSeconds = 15;

struct CurlRelease {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistRelease {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Upload {
  std::string_view text;
  std::size_t offset = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* context) {
  auto& upload = *static_cast<Upload*>(context);
  const std::size_t length = std::min(size * count, upload.text.size() - upload.offset);
  std::memcpy(buffer, upload.text.data() + upload.offset, length);
  upload.offset += length;
  return length;
}

// libcurl's own limit (CURLOPT_TIMEOUT) ends the transfer, but not what follows it: it then sends QUIT and,
// without regard to that limit, waits up to its server response timeout (120 s by default) for the answer:
// a server that went silent after the message's data was waited for twice as long. So the send's alarm
// cuts its connection: whatever libcurl waits for on it ends at once, and QUIT cannot be sent. libcurl
// opens and closes its sockets through these callbacks, so that the alarm never touches a descriptor that
// is no longer the send's, and no socket is opened once the alarm has gone off.
struct Connection {
  std::mutex mutex;
  std::vector<curl_socket_t> sockets;  // open now
  std::atomic<bool> cut = false;

  void cutOff() {
    std::lock_guard lock(mutex);
    cut = true;
    for (const curl_socket_t socket : sockets) ::shutdown(socket, SHUT_RDWR);
  }
};

int keepSocket(void* context, curl_socket_t socket, curlsocktype) {
  auto& connection = *static_cast<Connection*>(context);
  std::lock_guard lock(connection.mutex);
  if (connection.cut) return CURL_SOCKOPT_ERROR;
  connection.sockets.push_back(socket);
  return CURL_SOCKOPT_OK;
}

int closeSocket(void* context, curl_socket_t socket) {
  auto& connection = *static_cast<Connection*>(context);
  std::lock_guard lock(connection.mutex);
  std::erase(connection.sockets, socket);
  return ::close(socket);
}

// Before there is a socket to cut (while the server's name is looked up), the transfer ends at libcurl's
// next report of progress.
int endWhenCut(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Connection*>(context)->cut ? 1 : 0;
}

// What libcurl leaves to us of the conversation: it reads the server's extensions but acts on neither of
// these two. With CURLUSESSL_TRY it goes on in the clear (signing in, then the message) when a server that
// offers STARTTLS does not start it; and it names SMTPUTF8 for an address whose local part is beyond ASCII
// where the server offers it, but sends the address without it to a server that does not, where it is
// no address. So the conversation is watched line by line as libcurl reads and writes it.
struct Conversation {
  explicit Conversation(Connection& connectionToWatch) : connection(connectionToWatch) {}

  Connection& connection;
  // The first address of the envelope whose local part is beyond ASCII (its domain is ASCII), if any.
  std::optional<std::string> addressBeyondASCII;
  std::vector<std::string> extensions;  // offered after the last EHLO
  bool startTLSAsked = false;
  std::optional<std::string> startTLSRefused;  // the reply code
  bool refusedForTheAddress = false;

  bool offers(std::string_view extension) const {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
  }
};

// libcurl's debug callback (each command line sent, each reply line read, before it acts on it). A refused
// STARTTLS cuts the connection at once: nothing more goes over it in the clear.
int watchConversation(CURL*, curl_infotype type, char* data, std::size_t size, void* context) {
  auto& conversation = *static_cast<Conversation*>(context);
  std::string_view line(data, size);
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
  if (type == CURLINFO_HEADER_OUT) {
    if (line.starts_with("EHLO")) conversation.extensions.clear();
    conversation.startTLSAsked = line == "STARTTLS";
  } else if (type == CURLINFO_HEADER_IN && line.size() >= 3) {
    if (conversation.startTLSAsked) {
      conversation.startTLSAsked = false;
      if (!line.starts_with("220")) {
        conversation.startTLSRefused = std::string(line.substr(0, 3));
        conversation.connection.cutOff();
      }
    } else if (line.starts_with("250") && line.size() > 4) {
      const std::string_view extension = line.substr(4);
      conversation.extensions.emplace_back(extension.substr(0, extension.find(' ')));
    }
  }
  return 0;
}

// libcurl's pre-request callback: the greeting, EHLO, STARTTLS and signing in are done, and nothing of the
// envelope has gone. An address beyond ASCII ends the transfer here unless the server takes SMTPUTF8.
int checkBeforeTheEnvelope(void* context, char*, char*, int, int) {
  auto& conversation = *static_cast<Conversation*>(context);
  if (conversation.addressBeyondASCII && !conversation.offers("SMTPUTF8")) {
    conversation.refusedForTheAddress = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

bool isPlainASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A thread that waits until the limit or the alarm's end, whichever comes first.
class SteadyAlarm final : public SendAlarms::Alarm {
 public:
  SteadyAlarm(std::chrono::milliseconds limit, std::function<void()> goOff)
      : thread_([this, limit, goOff = std::move(goOff)] {
          std::unique_lock lock(mutex_);
          if (!disarmedChanged_.wait_for(lock, limit, [this] { return disarmed_; })) goOff();
        }) {}
  ~SteadyAlarm() override {
    {
      std::lock_guard lock(mutex_);
      disarmed_ = true;
    }
    disarmedChanged_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable disarmedChanged_;
  bool disarmed_ = false;
  std::thread thread_;
};

class SteadyAlarms final : public SendAlarms {
 public:
  std::unique_ptr<Alarm> arm(std::chrono::milliseconds limit, std::function<void()> goOff) override {
    return std::make_unique<SteadyAlarm>(limit, std::move(goOff));
  }
};

// The host of "smtp://host:port/...", as libcurl reads it (brackets of an IPv6 address removed).
std::string serverHost(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return "";
  }
  std::string text = host;
  curl_free(host);
  if (text.starts_with("[") && text.ends_with("]")) text = text.substr(1, text.size() - 2);
  return text;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr ipv4{};
  return inet_pton(AF_INET, host.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127;
}

// What a failed transfer means to the person: the kind from libcurl's code, else from the server's last
// reply.
SendFailure failureOf(CURLcode result, long reply, std::string libraryText) {
  switch (result) {
    case CURLE_LOGIN_DENIED:
      return {DeliveryFault::loginRefused, std::to_string(reply)};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
      return {DeliveryFault::untrustedCertificate, std::move(libraryText)};
    case CURLE_USE_SSL_FAILED:
      return {DeliveryFault::noSecureConnection, std::move(libraryText)};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return {DeliveryFault::serverUnreachable, std::move(libraryText)};
    default:
      break;
  }
  // SMTP's refusals: 4xx for now, 5xx for good.
  if (reply >= 400) return {DeliveryFault::messageRefused, std::to_string(reply)};
  return {DeliveryFault::other, std::move(libraryText)};
}

void ensureCurlInitialised() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

}  // namespace

std::string SendFailure::description() const {
  constexpr const char* kNames[] = {"login refused",        "message refused",    "untrusted certificate",
                                    "no secure connection", "server unreachable", "failed",
                                    "secure connection not started", "address beyond ASCII"};
  const std::string name = kNames[static_cast<int>(fault)];
  return detail.empty() ? name : name + ": " + detail;
}

SendAlarms& SendAlarms::real() {
  static SteadyAlarms alarms;
  return alarms;
}

std::optional<SendFailure> sendThroughSMTP(const MailAccount& account, std::string_view messageText,
                                           SendAlarms& alarms) {
  const auto otherFault = [](std::string detail) {
    return SendFailure{DeliveryFault::other, std::move(detail)};
  };
  const std::string& url = account.outgoingServer;
  if (!url.starts_with("smtp://") && !url.starts_with("smtps://")) {
    return otherFault("the outgoing server is not an smtp:// or smtps:// address");
  }
  auto envelope = readEnvelope(messageText);
  if (!envelope) return otherFault("the message names no sender or no recipient");

  ensureCurlInitialised();
  Connection connection;  // outlives the handle, whose cleanup may still close a socket
  std::unique_ptr<CURL, CurlRelease> curl(curl_easy_init());
  if (!curl) return otherFault("the mail library could not start");
  std::unique_ptr<curl_slist, SlistRelease> recipients;
  for (const auto& recipient : envelope->recipients) {
    recipients.reset(curl_slist_append(recipients.release(), ("<" + recipient + ">").c_str()));
  }
  const std::string sender = "<" + envelope->sender + ">";
  Conversation conversation{connection};
  std::vector<std::string> addresses = envelope->recipients;
  addresses.insert(addresses.begin(), envelope->sender);
  const auto beyondASCII = std::find_if_not(addresses.begin(), addresses.end(), isPlainASCII);
  if (beyondASCII != addresses.end()) conversation.addressBeyondASCII = *beyondASCII;
  Upload upload{messageText};
  char errorText[CURL_ERROR_SIZE] = {};

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(messageText.size()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(kSendLimit.count()));
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, keepSocket);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &connection);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, &connection);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, endWhenCut);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &connection);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);  // for the debug callback only; it prints nothing
  curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, watchConversation);
  curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &conversation);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, checkBeforeTheEnvelope);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &conversation);
  // The message itself is worth protecting too: a server that offers STARTTLS gets it that way, signed in
  // or not. A password never crosses the network in the clear.
  const bool signsIn = !account.user.empty();
  const bool mustBeSecure = signsIn && url.starts_with("smtp://") && !isLoopbackHost(serverHost(url));
  curl_easy_setopt(handle, CURLOPT_USE_SSL,
                   static_cast<long>(mustBeSecure ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (signsIn) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, account.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, account.password.c_str());
  }
  CURLcode result = CURLE_OK;
  {
    const auto alarm = alarms.arm(kSendLimit, [&connection] { connection.cutOff(); });
    result = curl_easy_perform(handle);
  }
  if (result == CURLE_OK) return std::nullopt;
  if (conversation.startTLSRefused) {
    return SendFailure{DeliveryFault::secureConnectionRefused, *conversation.startTLSRefused};
  }
  if (conversation.refusedForTheAddress) {
    return SendFailure{DeliveryFault::addressBeyondASCII, *conversation.addressBeyondASCII};
  }
  if (connection.cut) return SendFailure{DeliveryFault::serverUnreachable, "no answer within the time limit"};
  long reply = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply);
  return failureOf(result, reply,
                   errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result)));
}

namespace {

// Sends one message of the outbox and moves it to the sent folder once it has gone.
void deliverMessage(const MailFolders& folders, const MailAccount& account, const std::string& name,
                    SendAlarms& alarms, DeliveryReport& report) {
  auto text = folders.read(MailFolder::outbox, name);
  if (!text) return;
  if (auto failure = sendThroughSMTP(account, *text, alarms)) {
    report.failures.push_back({*failure, name});
  } else if (folders.move(name, MailFolder::outbox, MailFolder::sent)) {
    ++report.delivered;
  } else {
    report.failures.push_back(
        {{DeliveryFault::other, "delivered, but could not be moved to the sent folder"}, name});
  }
}

}  // namespace

DeliveryReport deliverOutbox(const MailFolders& folders, const MailAccount& account, SendAlarms& alarms) {
  DeliveryReport report;
  if (account.outgoingServer.empty()) return report;
  for (const auto& name : folders.list(MailFolder::outbox)) deliverMessage(folders, account, name, alarms, report);
  return report;
}

// The courier's deliveries: the messages each is sending, and the alarms of the sends under way, which
// stop() sets off at once.
struct OutboxCourier::State {
  struct Delivery {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  std::mutex mutex;
  std::set<std::filesystem::path> claimed;  // outbox files a delivery is sending or will send
  std::set<std::shared_ptr<std::function<void()>>> armed;
  bool stopping = false;
  std::vector<Delivery> deliveries;

  // Joins the deliveries that have ended; with `all`, waits for the others too.
  void join(bool all) {
    std::vector<Delivery> joining;
    {
      std::lock_guard lock(mutex);
      auto ended = std::stable_partition(deliveries.begin(), deliveries.end(),
                                         [all](const Delivery& delivery) { return !all && !*delivery.ended; });
      std::move(ended, deliveries.end(), std::back_inserter(joining));
      deliveries.erase(ended, deliveries.end());
    }
    for (auto& delivery : joining) delivery.thread.join();
  }

  void release(const std::filesystem::path& message) {
    std::lock_guard lock(mutex);
    claimed.erase(message);
  }

  bool isStopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

namespace {

// The alarms of one delivery's sends: those it is handed, and the courier's stop() besides.
class CourierAlarms final : public SendAlarms {
 public:
  CourierAlarms(SendAlarms& alarms, std::mutex& mutex, std::set<std::shared_ptr<std::function<void()>>>& armed,
                const bool& stopping)
      : alarms_(alarms), mutex_(mutex), armed_(armed), stopping_(stopping) {}

  std::unique_ptr<Alarm> arm(std::chrono::milliseconds limit, std::function<void()> goOff) override {
    auto entry = std::make_shared<std::function<void()>>(std::move(goOff));
    {
      std::lock_guard lock(mutex_);
      if (stopping_) (*entry)();
      armed_.insert(entry);
    }
    return std::make_unique<Armed>(*this, entry, alarms_.arm(limit, [entry] { (*entry)(); }));
  }

 private:
  class Armed final : public Alarm {
   public:
    Armed(CourierAlarms& owner, std::shared_ptr<std::function<void()>> entry, std::unique_ptr<Alarm> alarm)
        : owner_(owner), entry_(std::move(entry)), alarm_(std::move(alarm)) {}
    ~Armed() override {
      alarm_.reset();
      std::lock_guard lock(owner_.mutex_);
      owner_.armed_.erase(entry_);
    }

   private:
    CourierAlarms& owner_;
    std::shared_ptr<std::function<void()>> entry_;
    std::unique_ptr<Alarm> alarm_;
  };

  SendAlarms& alarms_;
  std::mutex& mutex_;
  std::set<std::shared_ptr<std::function<void()>>>& armed_;
  const bool& stopping_;
};

}  // namespace

OutboxCourier::OutboxCourier() : state_(std::make_unique<State>()) {}

OutboxCourier::~OutboxCourier() {
  stop();
}

OutboxCourier& OutboxCourier::shared() {
  static OutboxCourier courier;
  return courier;
}

void OutboxCourier::deliverInBackground(MailFolders folders, MailAccount account, Completion completion,
                                        SendAlarms& alarms) {
  state_->join(false);
  // The messages waiting now that no other delivery has in hand: one that another is sending, or has just
  // given up, is not sent twice side by side, nor again at once.
  std::vector<std::string> names;
  std::filesystem::path outbox;
  if (!account.outgoingServer.empty()) {
    const auto waiting = folders.list(MailFolder::outbox);
    if (!waiting.empty()) outbox = folders.directory(MailFolder::outbox);
    std::lock_guard lock(state_->mutex);
    for (const auto& name : waiting) {
      if (state_->claimed.insert(outbox / name).second) names.push_back(name);
    }
  }
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, &alarms, ended, names = std::move(names), outbox = std::move(outbox),
                      folders = std::move(folders), account = std::move(account),
                      completion = std::move(completion)] {
    CourierAlarms courierAlarms(alarms, state_->mutex, state_->armed, state_->stopping);
    DeliveryReport report;
    for (const auto& name : names) {
      if (!state_->isStopping()) deliverMessage(folders, account, name, courierAlarms, report);
      state_->release(outbox / name);
    }
    // libcurl's TLS library keeps state per thread; it lets go of it now.
    OPENSSL_thread_stop();
    if (state_->isStopping()) {
      console::writeLine("Mail delivery ended with the application; what was not delivered waits in the outbox.");
    } else {
      for (const auto& failure : report.failures)
        console::writeLine("Mail not delivered: " + failure.message + ": " + failure.description());
    }
    async([this, completion, report] {
      if (!report.failures.empty()) {
        lastFailure_ = report.failures.back();
        ++failureCount_;
      }
      if (completion) completion(report);
    });
    *ended = true;
  });
  std::lock_guard lock(state_->mutex);
  state_->deliveries.push_back({std::move(thread), std::move(ended)});
}

void OutboxCourier::waitUntilIdle() {
  state_->join(true);
}

void OutboxCourier::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (const auto& cut : state_->armed) (*cut)();
  }
  state_->join(true);
  std::lock_guard lock(state_->mutex);
  state_->stopping = false;
}

namespace {

// A full address: relays refuse a sender without a domain ("device@localhost"). The domain is one kept
// for examples, so that no one's real mailbox is named.
constexpr const char* kStandInSender = "device@example.org";

struct StandIn {
  std::mutex mutex;
  std::optional<MailAccount> account;
};

StandIn& standIn() {
  static StandIn instance;
  return instance;
}

}  // namespace

std::optional<MailAccount> deviceMailAccount() {
  if (auto account = DeviceProfile::current().mailAccount) return account;
  std::lock_guard lock(standIn().mutex);
  return standIn().account;
}

void useStandInAccount(const std::string& outgoingServer) {
  std::lock_guard lock(standIn().mutex);
  standIn().account = MailAccount{kStandInSender, "", outgoingServer};
}

void resetStandInAccountForTesting() {
  std::lock_guard lock(standIn().mutex);
  standIn().account.reset();
}

void deliverWaitingMail() {
  const auto account = deviceMailAccount();
  if (!account || account->outgoingServer.empty()) return;
  const MailFolders folders = MailFolders::ofCurrentContainer();
  if (folders.list(MailFolder::outbox).empty()) return;
  OutboxCourier::shared().deliverInBackground(folders, *account);
}

}  // namespace platform::mail
