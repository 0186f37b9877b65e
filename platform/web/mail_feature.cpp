// The mail outbox in the page: the screen's "browser.outbox" lists the messages waiting, and a message that
// did not go is said for the moment, with why.
//
//   GET  /outbox/NAME           a message waiting in the mail outbox, as a file to save (message/rfc822)

#include "platform/mail/mail_folders.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"

namespace platform::web {
namespace {

namespace mail = platform::mail;

// The page's words for a message that did not go, by why, and what fills them in.
std::pair<std::string, std::vector<std::string>> mailNotSentWords(const mail::SendFailure& failure) {
  using mail::DeliveryFault;
  switch (failure.fault) {
    case DeliveryFault::loginRefused:
      return {"mailNotSentLogin", {}};
    case DeliveryFault::messageRefused:
      return {"mailNotSentRefused", {failure.detail}};
    case DeliveryFault::untrustedCertificate:
      return {"mailNotSentCertificate", {}};
    case DeliveryFault::noSecureConnection:
      return {"mailNotSentInsecure", {}};
    case DeliveryFault::serverUnreachable:
      return {"mailNotSentUnreachable", {}};
    case DeliveryFault::secureConnectionRefused:
      return {"mailNotSentSecureRefused", {failure.detail}};
    case DeliveryFault::addressBeyondASCII:
      return {"mailNotSentAddress", {failure.detail}};
    case DeliveryFault::other:
      break;
  }
  return {"mailNotSent", {failure.detail}};
}

class MailFeature : public DeviceFeature {
 public:
  explicit MailFeature(FeatureHost& host) : host_(host) {}

  std::vector<HttpRoute> routes() override {
    return {mainRoute(host_, "GET", "/outbox/", outboxMessage(), 0, true)};
  }

  void describe(nlohmann::json& browser, BrowserPage& page) override {
    browser["outbox"] = mail::MailFolders::ofCurrentContainer().list(mail::MailFolder::outbox);
    auto& courier = mail::OutboxCourier::shared();
    if (courier.failureCount() != mailFailuresSeen_) {
      mailFailuresSeen_ = courier.failureCount();
      if (courier.lastFailure()) {
        auto [reason, fillings] = mailNotSentWords(*courier.lastFailure());
        page.sayForTheMoment(reason, std::move(fillings));
      }
    }
  }

 private:
  // A message of the outbox as a file to save (the name the page was given in "browser.outbox").
  static PreparedHandler outboxMessage() {
    return [](const HttpRequest& request) -> MainWork {
      const std::string name = request.rest;
      if (name.find('/') != std::string::npos) throw RequestError{404, "no such message in the outbox"};
      return [name] {
        auto message = mail::MailFolders::ofCurrentContainer().read(mail::MailFolder::outbox, name);
        if (!message) throw RequestError{404, "no message \"" + name + "\" in the outbox"};
        return HttpResponse::of(200, std::move(*message), "message/rfc822")
            .with("Content-Disposition", "attachment; filename=\"" + name + "\"");
      };
    };
  }

  FeatureHost& host_;
  // Main thread only.
  int mailFailuresSeen_ = mail::OutboxCourier::shared().failureCount();
};

}  // namespace

std::shared_ptr<DeviceFeature> makeMailFeature(FeatureHost& host) {
  return std::make_shared<MailFeature>(host);
}

}  // namespace platform::web
