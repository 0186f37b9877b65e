// Pages the application opens, and sign-in: the host lends the sign-in library the person in front of the
// browser. The provider's sign-in page and every address the application opens are handed to the page
// ("browser.pages": pages to open in this tab or a new one; "browser.appleIDPrompt": whether an Apple ID
// question waits), and /redirect is the address the provider sends the person back to. That way back is a
// navigation of the browser, which shows no key: /redirect is the page itself (see page_files.cpp), which
// hands the address it was opened at to the host with the key, and then shows the screen.
//
//   POST /api/incoming-address  {"address": "/redirect?..."}: an address of this host coming back into the
//                               application (incomingURL)
//   POST /api/apple-id          {"email", "givenName", "familyName"} or {"cancel": true}: the person's
//                               answer to the pending Apple ID question

#include <optional>
#include <utility>

#include "platform/auth/apple_id.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/main_queue.h"
#include "platform/net/opened_url_feed.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"

namespace platform::web {
namespace {

using nlohmann::json;

// How long a page to open is offered to the page it is meant for.
constexpr double kPageOfferSeconds = 10;

// The page's answer to the Apple ID question: a credential, or nothing when the person cancelled. Checked
// whole before the question is taken, so that an answer that cannot be used leaves it waiting.
std::optional<platform::auth::AppleIDCredential> appleIDAnswerOf(const json& answer) {
  const auto text = [&answer](const char* key) -> std::optional<std::string> {
    if (!answer.contains(key)) return std::nullopt;
    if (!answer[key].is_string()) throw RequestError{400, std::string(key) + " must be a text"};
    return answer[key].get<std::string>();
  };
  if (!answer.is_object()) throw RequestError{400, "send the answer as a JSON object"};
  if (answer.contains("cancel")) {
    if (!answer["cancel"].is_boolean()) throw RequestError{400, "cancel must be true or false"};
    if (answer["cancel"].get<bool>()) return std::nullopt;
  }
  const std::string email = text("email").value_or("");
  if (email.empty()) throw RequestError{400, "an Apple ID needs an e-mail address"};
  platform::auth::AppleIDCredential credential;
  credential.user = "apple." + email;
  credential.email = email;
  credential.fullName = platform::auth::PersonNameComponents{text("givenName"), text("familyName")};
  return credential;
}

// Whether `path` is an address of the way back (/redirect, with or without more path and query).
bool isWayBack(std::string_view path) {
  constexpr std::string_view kWayBack = "/redirect";
  if (!path.starts_with(kWayBack)) return false;
  const std::string_view rest = path.substr(kWayBack.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?';
}

class SignInFeature : public DeviceFeature, public std::enable_shared_from_this<SignInFeature> {
 public:
  SignInFeature(FeatureHost& host, std::function<bool(const std::string&)> incomingURL)
      : host_(host), incomingURL_(std::move(incomingURL)) {}

  std::vector<HttpRoute> routes() override {
    return {
        mainRoute(host_, "POST", "/api/incoming-address", comingBack(), kMaxRequestBody),
        mainRoute(host_, "POST", "/api/apple-id", appleIDAnswer(), kMaxRequestBody),
    };
  }

  // Every open page is shown the pages to open and the Apple ID question; only the page the last input
  // came from ("page") acts on them, and on each page to open once (by its "id"), so that a sign-in page or
  // a legal page opens once, where the person tapped. A page to open is offered for a while rather than in
  // one screen only, so that it reaches its page however late that page asks.
  void describe(json& browser, BrowserPage& page) override {
    openPage(page, "", "");
    const double now = platform::MainQueue::shared().now();
    std::erase_if(pagesToOpen_, [now](const Offer& offer) { return now - offer.since >= kPageOfferSeconds; });
    json pages = json::array();
    for (const auto& offer : pagesToOpen_) pages.push_back(offer.page);
    const bool asking = appleIDPrompt_ && !appleIDPrompt_->isAnswered();
    browser["pages"] = std::move(pages);
    browser["appleIDPrompt"] = asking;
    if (asking) page.askThePage();
  }

  // The sign-in library shows its pages and asks its questions through the browser.
  void lend() override {
    auto& signIn = platform::auth::SignInHost::shared();
    signIn.setRedirectAddress(host_.url() + "redirect");
    // Both are called on the main thread.
    signIn.setPagePresenter([this](const std::string& page, const platform::auth::WebViewParameters&) {
      openPage(host_.page(), page, "_self");
      host_.lookAtTheScreenNow();
    });
    signIn.setAppleIDPresenter([this](platform::auth::AppleIDPrompt prompt) {
      if (appleIDPrompt_) appleIDPrompt_->cancel();
      appleIDPrompt_ = std::move(prompt);
      host_.lookAtTheScreenNow();
    });
  }

  void takeBack() override { platform::auth::SignInHost::shared().reset(); }

 private:
  // Keeps the pages in the order the application opened them. The application's page of the system
  // settings opens in place of the application, which leaves the front until the person comes back.
  void openPage(const BrowserPage& page, const std::string& url, const char* target) {
    for (auto& opened : openedURLs_.takeNewURLs()) {
      if (opened == platform::ui::kOpenSettingsURLString) {
        platform::ui::resignApplicationActive();
        offer(page, kSettingsPath, "_self");
      } else {
        offer(page, opened, "_blank");
      }
    }
    if (!url.empty()) offer(page, url, target);
  }

  void offer(const BrowserPage& page, const std::string& url, const char* target) {
    pagesToOpen_.push_back(
        {{{"id", ++lastOfferId_}, {"url", url}, {"target", target}, {"page", page.lastInputPage()}},
         platform::MainQueue::shared().now()});
  }

  // An address of this host's way back coming into the application (a sign-in provider sending the person
  // back), as the page was opened at it: its path and query.
  PreparedHandler comingBack() {
    return [this](const HttpRequest& request) -> MainWork {
      const json body = parseBody(request);
      const std::string path =
          body.is_object() && body.contains("address") && body["address"].is_string() ? body["address"] : "";
      if (!isWayBack(path))
        throw RequestError{400,
                           "name the address as {\"address\": \"/redirect?...\"}, a path of this host's "
                           "way back"};
      return [address = host_.url() + path.substr(1), handler = incomingURL_] {
        if (handler) handler(address);
        return done();
      };
    };
  }

  PreparedHandler appleIDAnswer() {
    return [self = shared_from_this()](const HttpRequest& request) -> MainWork {
      return [self, credential = appleIDAnswerOf(parseBody(request))] {
        if (!self->appleIDPrompt_) throw RequestError{409, "no Apple ID question is waiting"};
        auto prompt = *std::exchange(self->appleIDPrompt_, std::nullopt);
        if (credential) {
          prompt.answer(*credential);
        } else {
          prompt.cancel();
        }
        return done();
      };
    };
  }

  struct Offer {
    json page;  // {"id", "url", "target", "page"}
    double since;
  };

  FeatureHost& host_;
  std::function<bool(const std::string&)> incomingURL_;
  // Main thread only.
  platform::net::OpenedURLFeed openedURLs_;
  std::vector<Offer> pagesToOpen_;
  std::uint64_t lastOfferId_ = 0;
  std::optional<platform::auth::AppleIDPrompt> appleIDPrompt_;
};

}  // namespace

std::shared_ptr<DeviceFeature> makeSignInFeature(FeatureHost& host,
                                                 std::function<bool(const std::string&)> incomingURL) {
  return std::make_shared<SignInFeature>(host, std::move(incomingURL));
}

}  // namespace platform::web
