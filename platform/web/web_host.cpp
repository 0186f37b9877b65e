#include "platform/web/web_host.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iomanip>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/auth/apple_id.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/loopback.h"
#include "platform/foundation/main_queue.h"
#include "platform/location/location_manager.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/media/camera.h"
#include "platform/media/image.h"
#include "platform/net/opened_url_feed.h"
#include "platform/ui/activity_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/web/http_server.h"
#include "platform/web/input_router.h"
#include "platform/web/scene_catalog.h"
#include "platform/web/screen_description.h"
#include "platform/web/screen_feed.h"
#include "platform/web/settings_page.h"
#include "platform/web/web_assets.h"

namespace platform::web {
namespace {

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
    case DeliveryFault::other:
      break;
  }
  return {"mailNotSent", {failure.detail}};
}

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kLongPollLimit = 20s;
// While pages wait, timers and transitions may change the screen without input. Every task that ran on
// the main queue may have changed it, so the screen is described anew once the queue has run one since
// the last description: that is checked this often, and a description takes at most a third of the main
// thread (a large screen takes milliseconds to describe)...
constexpr auto kScreenWatchInterval = 10ms;
// ...and described anyway this often, for what changes with no task (a page offered for a while).
constexpr auto kScreenLookAnyway = 1s;
// How often a request waiting for the main queue checks whether the host is stopping.
constexpr auto kStopCheckInterval = 50ms;
constexpr const char* kLeafletDirectory = "/usr/share/javascript/leaflet";
constexpr std::size_t kMaxRequestBody = 1 << 20;
// A camera picture of the page: a 4K frame at high quality stays well below this.
constexpr std::size_t kMaxPictureBody = 12 << 20;

// A number nobody can guess (128 random bits in hex): a page of another site cannot name what it has not
// been shown.
std::string unguessableId() {
  std::random_device random;
  std::ostringstream id;
  id << std::hex << std::setfill('0');
  for (int part = 0; part < 4; ++part) id << std::setw(8) << static_cast<std::uint32_t>(random());
  return id.str();
}

// The person's camera in the page, lent to the platform's still camera. A picture the camera asks for
// waits here until the page sends it (or says it has none); the page learns of it from the screen.
class BrowserCamera : public platform::media::PageCamera {
 public:
  using Done = std::function<void(std::optional<platform::media::Bytes>)>;

  explicit BrowserCamera(std::function<void()> changed) : changed_(std::move(changed)) {}

  void takePicture(bool filePicker, Done done) override {
    {
      std::lock_guard lock(mutex_);
      // One picture at a time: an older request the page never answered gets nothing.
      if (pending_) pending_->done(std::nullopt);
      pending_ = Request{unguessableId(), filePicker, std::move(done)};
    }
    changed_();
  }

  // {"id", "filePicker"} of the waiting request, or null.
  nlohmann::json request() const {
    std::lock_guard lock(mutex_);
    if (!pending_) return nullptr;
    return {{"id", pending_->id}, {"filePicker", pending_->filePicker}};
  }

  // Whether the request of that id waits for its picture.
  bool waitsFor(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return pending_ && pending_->id == id;
  }

  // Takes the waiting request of that id, so that no other answer reaches it, and gives what answers it
  // (with a picture or with none); nothing when no such request waits.
  std::optional<Done> claim(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (!pending_ || pending_->id != id) return std::nullopt;
    Done done = std::move(pending_->done);
    pending_.reset();
    return [done = std::move(done), changed = changed_](std::optional<platform::media::Bytes> picture) {
      done(std::move(picture));
      changed();
    };
  }

 private:
  struct Request {
    std::string id;
    bool filePicker;
    Done done;
  };
  std::function<void()> changed_;
  mutable std::mutex mutex_;
  std::optional<Request> pending_;
};

// Pages waiting for the next screen at once; one more answers the longest waiting at once.
constexpr std::size_t kMaxWaitingPages = 64;
// The header by which a page names itself, so that what the application opens reaches the page it was
// opened from.
constexpr const char* kPageHeader = "X-Page";
// The header by which a page says which screen it shows ("<instance> <version>"): its input is answered
// with what changed since, a fraction of the whole screen.
constexpr const char* kShownScreenHeader = "X-Shown-Screen";
// The type of every JSON answer.
constexpr const char* kJsonType = "application/json; charset=utf-8";
// The host's page of the application's settings.
constexpr const char* kSettingsPath = "/settings";
// How long a page to open is offered to the page it is meant for.
constexpr double kPageOfferSeconds = 10;

// A number that tells this run of the host from earlier ones: a restarted host counts its versions anew.
std::string newInstanceName() {
  std::random_device random;
  std::ostringstream name;
  name << std::hex << random() << random();
  return name.str();
}

// What lives on the main thread: touched only by tasks on the main queue.
struct MainState {
  MainState(std::vector<std::filesystem::path> directories, std::shared_ptr<ScreenFeed> screens, std::string instance)
      : catalog(std::move(directories)), feed(std::move(screens)), instance(std::move(instance)) {}

  // Pages for the browser to open, and the pending Apple ID question. Every open page is shown them; only
  // the page the last input came from ("page") acts on them, and on each page to open once (by its "id"),
  // so that a sign-in page or a legal page opens once, where the person tapped. A page to open is offered
  // for a while rather than in one screen only, so that it reaches its page however late that page asks.
  // Keeps the pages in the order the application opened them.
  // The application's page of the system settings opens in place of the application, which leaves the
  // front until the person comes back.
  void openPage(const std::string& url, const char* target) {
    for (auto& opened : openedURLs.takeNewURLs()) {
      if (opened == platform::ui::kOpenSettingsURLString) {
        platform::ui::resignApplicationActive();
        offer(kSettingsPath, "_self");
      } else {
        offer(opened, "_blank");
      }
    }
    if (!url.empty()) offer(url, target);
  }

  json browserRequests() {
    openPage("", "");
    namespace mail = platform::mail;
    const double now = platform::MainQueue::shared().now();
    std::erase_if(pagesToOpen, [now](const Offer& offer) { return now - offer.since >= kPageOfferSeconds; });
    json pages = json::array();
    for (const auto& offer : pagesToOpen) pages.push_back(offer.page);
    const bool asking = appleIDPrompt && !appleIDPrompt->isAnswered();
    json requests{{"pages", std::move(pages)},
                  {"appleIDPrompt", asking},
                  {"cameraPicture", camera ? camera->request() : json(nullptr)},
                  {"outbox", mail::MailFolders::ofCurrentContainer().list(mail::MailFolder::outbox)}};
    if (asking || !requests["cameraPicture"].is_null()) requests["page"] = lastInputPage;
    addDeviceRequests(requests);
    std::erase_if(moment, [now](const MomentLine& line) { return now - line.since >= kMomentSeconds; });
    json lines = json::array();
    for (const auto& line : moment) lines.push_back(line.words);
    requests["moment"] = std::move(lines);
    return requests;
  }

  // A line for the person to read under the device now: the page's words `reason`, filled in with
  // `fillings`. It belongs to the moment: the next input ends it (see endTheMoment), or kMomentSeconds.
  void sayForTheMoment(const std::string& reason, std::vector<std::string> fillings) {
    moment.push_back({{{"reason", reason}, {"fillings", std::move(fillings)}}, platform::MainQueue::shared().now()});
    // A task when the moment is over makes the pages' watcher describe the screen without the line.
    platform::MainQueue::shared().asyncAfter(kMomentSeconds, [] {});
  }

  void endTheMoment() { moment.clear(); }

  // The location prompt, whether the page should send the browser's position and a newly copied text
  // (handed over once); a file newly saved to Files, and a message that newly did not go, are said for the
  // moment.
  void addDeviceRequests(json& requests) {
    requests["locationPrompt"] = platform::location::system_prompt::isShowing();
    requests["wantsPosition"] = platform::location::browser_position::isWanted();
    requests["applicationName"] = platform::Bundle::main().infoString("CFBundleDisplayName").value_or("");
    requests["active"] = platform::ui::isApplicationActive();
    auto& pasteboard = platform::ui::Pasteboard::general();
    if (pasteboard.changeCount() != pasteboardSeen) {
      pasteboardSeen = pasteboard.changeCount();
      if (pasteboard.string()) requests["clipboard"] = *pasteboard.string();
    }
    auto& files = platform::ui::SavedToFiles::shared();
    if (files.changeCount() != savedFilesSeen) {
      savedFilesSeen = files.changeCount();
      if (files.lastFile()) sayForTheMoment("savedToFiles", {files.lastFile()->filename().string()});
    }
    auto& courier = mail::OutboxCourier::shared();
    if (courier.failureCount() != mailFailuresSeen) {
      mailFailuresSeen = courier.failureCount();
      if (courier.lastFailure()) {
        auto [reason, fillings] = mailNotSentWords(*courier.lastFailure());
        sayForTheMoment(reason, std::move(fillings));
      }
    }
  }

  // The screen now, as a page is sent it. A new one goes to the waiting pages, except to `answeredPage`,
  // whose input it answers.
  Snapshot snapshot(const std::string& answeredPage = {}) {
    tasksSeen = platform::MainQueue::shared().tasksStarted();
    json description = describeScreen(platform::ui::Application::shared());
    description["browser"] = browserRequests();
    std::string screen = description.dump();
    if (screen != lastScreen || !current.screen) {
      ++version;
      current = {version, std::make_shared<const std::string>(R"({"instance":")" + instance + R"(","version":)" +
                                                               std::to_string(version) + R"(,"screen":)" + screen +
                                                               "}")};
      lastScreen = std::move(screen);
      screenBefore = std::exchange(lastDescription, std::move(description));
      // Here on the main thread, so that the feed has every screen, in order.
      feed->publish(current, answeredPage);
    }
    return current;
  }

  InputRouter router;
  SceneCatalog catalog;
  std::shared_ptr<ScreenFeed> feed;
  platform::net::OpenedURLFeed openedURLs;
  struct Offer {
    json page;  // {"id", "url", "target", "page"}
    double since;
  };
  void offer(const std::string& url, const char* target) {
    pagesToOpen.push_back({{{"id", ++lastOfferId}, {"url", url}, {"target", target}, {"page", lastInputPage}},
                           platform::MainQueue::shared().now()});
  }
  std::vector<Offer> pagesToOpen;
  std::uint64_t lastOfferId = 0;
  std::optional<platform::auth::AppleIDPrompt> appleIDPrompt;
  std::shared_ptr<BrowserCamera> camera;
  std::string lastInputPage;
  int pasteboardSeen = 0;
  int savedFilesSeen = 0;
  int mailFailuresSeen = mail::OutboxCourier::shared().failureCount();
  struct MomentLine {
    json words;  // {"reason", "fillings"}
    double since;
  };
  std::vector<MomentLine> moment;
  // What changed in the window since the screen of version `shown` (see changedViews), with the rest of
  // the latest screen: {"base": shown, "screen": {everything but "window"}, "views": [...]}. Nothing unless
  // `shown` is the latest screen or the one before it.
  std::optional<std::string> changesSince(std::optional<std::uint64_t> shown) const {
    if (!shown || lastDescription.is_null()) return std::nullopt;
    json views;
    if (*shown == version) {
      views = json::array();
    } else if (*shown + 1 == version && !screenBefore.is_null()) {
      views = changedViews(screenBefore.at("window"), lastDescription.at("window"));
    } else {
      return std::nullopt;
    }
    json rest = json::object();
    for (auto part = lastDescription.begin(); part != lastDescription.end(); ++part) {
      if (part.key() != "window") rest[part.key()] = part.value();
    }
    return json{{"base", *shown}, {"screen", std::move(rest)}, {"views", std::move(views)}}.dump();
  }

  const std::string instance;
  std::uint64_t version = 0;
  Snapshot current;  // the screen of `version`, as a page is sent it
  std::string lastScreen;
  json lastDescription;  // the screen of `version`
  json screenBefore;     // the screen of `version - 1`
  // The main queue's count of tasks started when the screen was last described: while it stays, nothing
  // has changed the screen since. Read by the thread that watches the screen for waiting pages.
  std::atomic<std::uint64_t> tasksSeen = 0;
};

// Thrown by request handlers: answered with the status and the message as {"error": message}. A fault the
// person reads also names its `reason` and the `fillings` of its text, for the page to say it in the
// device's language.
struct RequestError {
  RequestError(int status, std::string message, std::string reason = {}, std::vector<std::string> fillings = {})
      : status(status), message(std::move(message)), reason(std::move(reason)), fillings(std::move(fillings)) {}
  int status;
  std::string message;
  std::string reason;
  std::vector<std::string> fillings;
};

std::string contentTypeForImage(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".pdf") return "application/pdf";
  return "application/octet-stream";
}

// An image resource by the name an image view or button gives ("logo", "logo.png"): the extra folders
// first, then the bundle, each as named and in the usual formats and scales.
std::optional<std::filesystem::path> findImage(const std::string& name,
                                               const std::vector<std::filesystem::path>& directories) {
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return std::nullopt;
  std::filesystem::path named(name);
  std::vector<std::string> candidates;
  if (named.has_extension()) {
    candidates.push_back(name);
  } else {
    for (const char* suffix : {"", "@2x", "@3x"}) {
      for (const char* extension : {".png", ".jpg", ".jpeg", ".gif", ".svg", ".pdf"})
        candidates.push_back(name + suffix + extension);
    }
  }
  for (const auto& candidate : candidates) {
    for (const auto& directory : directories) {
      std::error_code error;
      if (std::filesystem::is_regular_file(directory / candidate, error)) return directory / candidate;
    }
    std::filesystem::path file(candidate);
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (auto path = platform::Bundle::main().pathForResource(file.stem().string(), extension)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Why a picture the page sent cannot be taken, or nothing: an answer with status 422, its reason named
// for the page.
std::optional<RequestError> pictureFault(const platform::media::Bytes& jpeg) {
  // The header's size is checked before any decoding: a small file may claim a picture that takes
  // gigabytes to decode.
  const auto size = platform::media::Image::jpegPixelSize(jpeg);
  if (!size) return RequestError{422, "the picture is not a JPEG image", "pictureNotJPEG", {}};
  const long long pixels = static_cast<long long>(size->first) * size->second;
  if (pixels > platform::media::Image::kMaxDecodedPixels) {
    const std::string megapixels = std::to_string(pixels / 1'000'000);
    const std::string most = std::to_string(platform::media::Image::kMaxDecodedPixels / 1'000'000);
    return RequestError{422, "the picture has " + megapixels + " megapixels; the camera takes at most " + most,
                        "pictureTooManyPixels", {megapixels, most}};
  }
  if (platform::media::Image::jpegScanCount(jpeg) > platform::media::Image::kMaxJPEGScans) {
    const std::string most = std::to_string(platform::media::Image::kMaxJPEGScans);
    return RequestError{422,
                        "the picture is written in more than " + most + " scans and would take too long to decode",
                        "pictureTooManyScans", {most}};
  }
  if (!platform::media::Image::isIntactJPEG(jpeg))
    return RequestError{422, "the picture is damaged or cut off", "pictureDamaged", {}};
  return std::nullopt;
}

// The answer to a request that cannot be served: {"error", and for a fault the person reads "reason" and
// "fillings"}. Names the request sent are echoed; text that is not UTF-8 is replaced.
HttpResponse errorAnswer(const RequestError& error) {
  json answer{{"error", error.message}};
  if (!error.reason.empty()) {
    answer["reason"] = error.reason;
    answer["fillings"] = error.fillings;
  }
  return HttpResponse::of(error.status, answer.dump(-1, ' ', false, json::error_handler_t::replace), kJsonType);
}

json parseBody(const HttpRequest& request) {
  // A page of another site cannot send JSON here without asking first, which this host never allows.
  if (!request.header("Content-Type").starts_with("application/json")) {
    throw RequestError{415, "send the body as application/json"};
  }
  return parseInputJson(request.body);
}

HttpResponse jsonAnswer(std::string body) {
  return HttpResponse::of(200, std::move(body), kJsonType);
}

HttpResponse done() {
  return jsonAnswer(R"({"result":true})");
}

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

// Whether a request comes from the host's own page, as far as the browser tells: "same-origin" for the
// page's own requests, "none" for an address the person typed. Tools and older browsers say nothing.
bool fromThePageItself(const HttpRequest& request) {
  if (!request.hasHeader("Sec-Fetch-Site")) return true;
  const std::string site = request.header("Sec-Fetch-Site");
  return site == "same-origin" || site == "none";
}

// Served on loopback, the screens answer only requests addressed to loopback: a web site whose name is made
// to point at 127.0.0.1 must not be able to read or drive them. The application's routes serve only its own
// page: a page of another site (or of another port of this machine) can still make the browser fetch them
// with an image or a script, and the browser says so. And every request that changes something carries a
// body type that a page of another site cannot send without the browser asking first (which this host never
// allows): JSON, or a JPEG picture. Decided from the head: a refused request's body is never read.
std::optional<HttpResponse> refusalOf(const HttpRequest& request, bool onLoopback) {
  if (onLoopback && !platform::isLoopbackHost(hostName(request.header("Host"))))
    return jsonError(403, "requests must be addressed to this machine");
  if (request.path.starts_with("/api/") && !fromThePageItself(request))
    return jsonError(403, "only the application's own page may use its routes");
  const std::string type = request.header("Content-Type");
  const bool changes = request.method != "GET" && request.method != "HEAD" && request.method != "OPTIONS";
  if (changes && !type.starts_with("application/json") && type != "image/jpeg")
    return jsonError(415, "send the body as application/json (or a picture as image/jpeg)");
  return std::nullopt;
}

// The map library's files the page may ask for.
bool isLeafletFile(std::string_view name) {
  if (name == "leaflet.js" || name == "leaflet.css") return true;
  constexpr std::string_view kImages = "images/";
  if (!name.starts_with(kImages) || !name.ends_with(".png")) return false;
  const std::string_view stem = name.substr(kImages.size(), name.size() - kImages.size() - 4);
  return !stem.empty() && std::ranges::all_of(stem, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

}  // namespace

class WebHost::Server {
 public:
  explicit Server(WebHostConfiguration configuration)
      : configuration_(std::move(configuration)),
        instance_(newInstanceName()),
        feed_(std::make_shared<ScreenFeed>(kMaxWaitingPages)),
        state_(std::make_shared<MainState>(configuration_.resourceDirectories, feed_, instance_)) {}

  ~Server() {
    stop();
    platform::auth::SignInHost::shared().reset();
  }

  bool start() {
    // A host serves once: what its pages waited for has been answered for good.
    if (stopping_) return false;
    if (http_) return true;
    HttpServer::Options options{configuration_.bindAddress, configuration_.port, configuration_.limits,
                                [onLoopback = platform::isLoopbackHost(configuration_.bindAddress)](
                                    const HttpRequest& request) { return refusalOf(request, onLoopback); },
                                // Nothing is cached, and no page of another site may frame these pages (and
                                // have the person click on them unawares).
                                {{"Cache-Control", "no-store"},
                                 {"Content-Security-Policy", "frame-ancestors 'self'"},
                                 {"X-Frame-Options", "SAMEORIGIN"}}};
    auto http = std::make_unique<HttpServer>(std::move(options), routes());
    if (!http->bind()) {
      platform::console::writeLine("The screens cannot be served on " + configuration_.bindAddress + " port " +
                                   std::to_string(configuration_.port) + ": the address is taken or not ours.");
      return false;
    }
    port_ = http->port();
    // Everything the routes use is in place before the first request comes.
    lendThePersonToSignIn();
    lendTheCamera();
    watcher_ = std::thread([this] { watchScreenForWaitingPages(); });
    describer_ = std::thread([this] { describeForReaders(); });
    http_ = std::move(http);
    if (!http_->start()) {
      platform::console::writeLine("The screens cannot be served: the server does not start.");
      stop();
      return false;
    }
    return true;
  }

  void stop() {
    {
      std::lock_guard lock(watchMutex_);
      stopping_ = true;
    }
    watchSignal_.notify_all();
    {
      std::lock_guard lock(readersMutex_);
      stopping_ = true;
    }
    readersSignal_.notify_all();
    feed_->close();
    if (watcher_.joinable()) watcher_.join();
    if (describer_.joinable()) describer_.join();
    if (http_) http_->stop();
  }

  int port() const { return port_; }

  std::size_t waitingPageCount() const { return feed_->waitingCount(); }

  std::string url() const {
    const std::string& address = configuration_.bindAddress;
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return "http://" + host + ":" + std::to_string(port_) + "/";
  }

 private:
  using Serve = HttpResponse (Server::*)(const HttpRequest&);

  // The routes, each served by a function of its own.
  std::vector<HttpRoute> routes() {
    std::vector<HttpRoute> table = {
        get("/", [](const HttpRequest&) { return asset("index.html"); }),
        get("/dev", [](const HttpRequest&) { return asset("dev.html"); }),
        get(kSettingsPath, [](const HttpRequest&) { return asset("settings.html"); }),
        {"GET", "/api/screen", false, 0, [this](const HttpRequest& request, HttpReply reply) {
           try {
             serveScreen(request, reply);
           } catch (const RequestError& error) {
             reply.send(errorAnswer(error));
           }
         }},
        post("/api/input", &Server::takeInput),
        get("/api/scenes", &Server::listScenes),
        post("/api/scene", &Server::showScene),
        get("/redirect", &Server::comeBack),
        getUnder("/redirect/", &Server::comeBack),
        post("/api/apple-id", &Server::answerAppleID),
        post("/api/location", &Server::takePosition),
        post("/api/location-permission", &Server::answerLocationPrompt),
        get("/api/settings", &Server::readSettings),
        post("/api/settings", &Server::changeASetting),
        // The settings page shown, however the person reached it: the application is no longer in front.
        post("/api/application/inactive", &Server::leaveTheFront),
        // Coming back from the settings: the application is in front again.
        post("/api/application/active", &Server::comeToTheFront),
        getUnder("/leaflet/", &Server::serveMapLibrary),
        getUnder("/memory-images/", &Server::serveMemoryImage),
        getUnder("/images/", &Server::serveImage),
        getUnder("/outbox/", &Server::serveOutboxMessage),
        pictureRoute(),
        // Every other file of the page, by its name.
        getUnder("/", [](const HttpRequest& request) { return asset(request.rest); }),
    };
    return table;
  }

  // A handler whose refusals and faults become JSON answers.
  template <class Handler>
  static HttpRoute::Handler guarded(Handler handler) {
    return answering([handler = std::move(handler)](const HttpRequest& request) {
      try {
        return handler(request);
      } catch (const RequestError& error) {
        return errorAnswer(error);
      } catch (const InputError& error) {
        return errorAnswer(RequestError{400, error.what()});
      } catch (const std::exception& error) {
        return errorAnswer(RequestError{500, error.what()});
      }
    });
  }

  template <class Handler>
  HttpRoute::Handler bound(Handler handler) {
    if constexpr (std::is_same_v<Handler, Serve>) {
      return guarded([this, handler](const HttpRequest& request) { return (this->*handler)(request); });
    } else {
      return guarded(std::move(handler));
    }
  }

  template <class Handler>
  HttpRoute get(std::string path, Handler handler) {
    return {"GET", std::move(path), false, 0, bound(std::move(handler))};
  }
  template <class Handler>
  HttpRoute getUnder(std::string path, Handler handler) {
    return {"GET", std::move(path), true, 0, bound(std::move(handler))};
  }
  HttpRoute post(std::string path, Serve handler) {
    return {"POST", std::move(path), false, kMaxRequestBody, bound(handler)};
  }

  static HttpResponse asset(std::string_view name) {
    auto found = webAsset(name);
    if (!found) throw RequestError{404, "no such page"};
    return HttpResponse::of(200, std::string(found->body), std::string(found->contentType));
  }

  HttpResponse takeInput(const HttpRequest& request) {
    json event = parseBody(request);
    const auto posted = std::chrono::steady_clock::now();
    auto [result, snapshot, changes, started] =
        onMain([event = std::move(event), page = request.header(kPageHeader),
                shown = shownScreen(request)](MainState& state) {
          const auto started = std::chrono::steady_clock::now();
          state.lastInputPage = page;
          state.feed->setPageInUse(page);
          state.endTheMoment();
          json outcome = state.router.apply(event);
          Snapshot snapshot = state.snapshot(page);
          return std::make_tuple(outcome.dump(), std::move(snapshot), state.changesSince(shown), started);
        });
    std::string answered = changes ? R"("instance":")" + instance_ + R"(","version":)" +
                                         std::to_string(snapshot.version) + R"(,"changes":)" + *changes + "}"
                                   : snapshot.screen->substr(1);
    return jsonAnswer(R"({"result":)" + result + "," + answered)
        .with("Server-Timing", serverTiming(posted, started));
  }

  HttpResponse listScenes(const HttpRequest&) {
    return jsonAnswer(onMain([](MainState& state) { return state.catalog.list().dump(); }));
  }

  HttpResponse showScene(const HttpRequest& request) {
    json body = parseBody(request);
    auto scene = body.contains("scene") && body["scene"].is_string()
                     ? SceneReference::parse(body["scene"].get<std::string>())
                     : std::nullopt;
    if (!scene) throw RequestError{400, "name the scene as {\"scene\": \"Storyboard:Identifier\"}"};
    onMain([scene = *scene](MainState& state) {
      try {
        showAsOnlyScreen(state.catalog.instantiate(scene));
      } catch (const std::runtime_error& error) {
        throw RequestError{404, error.what()};
      }
      state.snapshot();
      return true;
    });
    return jsonAnswer(json{{"shown", scene->text()}}.dump());
  }

  // An address coming back into the application (a sign-in provider sending the person back), then the
  // page again.
  HttpResponse comeBack(const HttpRequest& request) {
    const std::string address = url() + request.target.substr(1);
    onMain([address, handler = configuration_.incomingURL](MainState&) { return handler ? handler(address) : false; });
    return HttpResponse::of(302, "", "").with("Location", "/");
  }

  HttpResponse answerAppleID(const HttpRequest& request) {
    auto credential = appleIDAnswerOf(parseBody(request));
    onMain([credential = std::move(credential)](MainState& state) {
      if (!state.appleIDPrompt) throw RequestError{409, "no Apple ID question is waiting"};
      auto prompt = *std::exchange(state.appleIDPrompt, std::nullopt);
      if (credential) {
        prompt.answer(*credential);
      } else {
        prompt.cancel();
      }
      return true;
    });
    return done();
  }

  HttpResponse takePosition(const HttpRequest& request) {
    const json body = parseBody(request);
    if (!body.contains("latitude") || !body["latitude"].is_number() || !body.contains("longitude") ||
        !body["longitude"].is_number()) {
      throw RequestError{400, "send {\"latitude\": number, \"longitude\": number}"};
    }
    const platform::location::Coordinate2D position{body["latitude"].get<double>(), body["longitude"].get<double>()};
    if (!platform::location::isValidCoordinate(position)) {
      throw RequestError{400, "the position is outside ±90 latitude and ±180 longitude"};
    }
    onMain([position](MainState&) {
      platform::location::browser_position::update(position);
      return true;
    });
    lookAtTheScreenNow();
    return done();
  }

  HttpResponse answerLocationPrompt(const HttpRequest& request) {
    const json body = parseBody(request);
    if (!body.contains("allow") || !body["allow"].is_boolean()) throw RequestError{400, "send {\"allow\": true | false}"};
    onMain([allow = body["allow"].get<bool>()](MainState&) {
      if (!platform::location::system_prompt::isShowing()) throw RequestError{409, "no location prompt is showing"};
      platform::location::system_prompt::answer(allow);
      return true;
    });
    lookAtTheScreenNow();
    return done();
  }

  // The application's page of the system settings: its access answers, changed one at a time.
  HttpResponse readSettings(const HttpRequest&) {
    return jsonAnswer(onMain([](MainState&) { return describeSettings().dump(); }));
  }

  HttpResponse changeASetting(const HttpRequest& request) {
    const json body = parseBody(request);
    if (!body.contains("access") || !body["access"].is_string() || !body.contains("answer") ||
        !body["answer"].is_string()) {
      throw RequestError{400, "send {\"access\": name, \"answer\": answer}"};
    }
    auto settings = onMain([access = body["access"].get<std::string>(), answer = body["answer"].get<std::string>()](
                               MainState&) {
      try {
        changeSetting(access, answer);
      } catch (const SettingsError& error) {
        throw RequestError{422, error.what()};
      }
      return describeSettings().dump();
    });
    lookAtTheScreenNow();
    return jsonAnswer(std::move(settings));
  }

  HttpResponse leaveTheFront(const HttpRequest&) { return changeTheFront(platform::ui::resignApplicationActive); }
  HttpResponse comeToTheFront(const HttpRequest&) { return changeTheFront(platform::ui::becomeApplicationActive); }

  HttpResponse changeTheFront(void (*change)()) {
    onMain([change](MainState&) {
      change();
      return true;
    });
    lookAtTheScreenNow();
    return done();
  }

  // The map library the page draws tiles with, from the system's copy (Debian's libjs-leaflet).
  HttpResponse serveMapLibrary(const HttpRequest& request) {
    const std::string& name = request.rest;
    if (!isLeafletFile(name)) throw RequestError{404, "no such file of the map library"};
    auto contents = readWholeFile(std::filesystem::path(kLeafletDirectory) / name);
    if (!contents) throw RequestError{404, "the map library is not installed (libjs-leaflet)"};
    const char* type = name.ends_with(".js")    ? "text/javascript; charset=utf-8"
                       : name.ends_with(".css") ? "text/css; charset=utf-8"
                                                : "image/png";
    return HttpResponse::of(200, std::move(*contents), type);
  }

  HttpResponse serveMemoryImage(const HttpRequest& request) {
    const std::string& digits = request.rest;
    std::uint64_t number = 0;
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    auto bitmap = fault == std::errc() && end == digits.data() + digits.size()
                      ? platform::media::Bitmap::registered(number)
                      : nullptr;
    if (!bitmap) throw RequestError{404, "no such image"};
    const auto& encoded = bitmap->encodedForRenderer();
    return HttpResponse::of(200, encoded.bytes, encoded.contentType);
  }

  HttpResponse serveImage(const HttpRequest& request) {
    const std::string name = request.rest;
    auto path = onMain([name, directories = configuration_.resourceDirectories](MainState&) {
      return findImage(name, directories);
    });
    auto contents = path ? readWholeFile(*path) : std::nullopt;
    if (!contents) throw RequestError{404, "no image named \"" + name + "\""};
    return HttpResponse::of(200, std::move(*contents), contentTypeForImage(*path));
  }

  // A message of the outbox as a file to save (the name the page was given in "browser.outbox").
  HttpResponse serveOutboxMessage(const HttpRequest& request) {
    namespace mail = platform::mail;
    const std::string name = request.rest;
    if (name.find('/') != std::string::npos) throw RequestError{404, "no such message in the outbox"};
    auto message = onMain([name](MainState&) {
      return mail::MailFolders::ofCurrentContainer().read(mail::MailFolder::outbox, name);
    });
    if (!message) throw RequestError{404, "no message \"" + name + "\" in the outbox"};
    return HttpResponse::of(200, std::move(*message), "message/rfc822")
        .with("Content-Disposition", "attachment; filename=\"" + name + "\"");
  }

  // A picture for the camera's waiting request: looked at from the head before its body is read, so that a
  // picture nobody asked for costs nothing.
  HttpRoute pictureRoute() {
    HttpRoute route{"POST", "/api/camera/picture", false, kMaxPictureBody, bound(&Server::takePicture)};
    route.tooLarge = errorAnswer(RequestError{413, "the picture is too large", "pictureTooLarge", {}});
    route.admit = [this](const HttpRequest& head) -> std::optional<HttpResponse> {
      // Like JSON, a JPEG body cannot come from another site's page without the browser asking first.
      if (head.header("Content-Type") != "image/jpeg")
        return errorAnswer(RequestError{415, "send the picture as image/jpeg"});
      const std::string id = head.param("request");
      if (id.empty()) return errorAnswer(RequestError{400, "name the picture request as ?request=ID"});
      if (!camera_ || !camera_->waitsFor(id)) return errorAnswer(RequestError{409, "no picture request " + id + " is waiting"});
      return std::nullopt;
    };
    return route;
  }

  // The page's answer to the camera's request: a whole JPEG of bounded size and pixel count, read only once
  // the request is taken, so that nothing is decoded that nobody asked for. A refused picture answers the
  // request with none: the camera's shutter takes the next one.
  HttpResponse takePicture(const HttpRequest& request) {
    const std::string id = request.param("request");
    auto answer = camera_ ? camera_->claim(id) : std::nullopt;
    if (!answer) throw RequestError{409, "no picture request " + id + " is waiting"};
    if (request.hasParam("cancel")) {
      (*answer)(std::nullopt);
    } else {
      platform::media::Bytes picture(request.body.begin(), request.body.end());
      if (auto fault = pictureFault(picture)) {
        (*answer)(std::nullopt);
        throw *fault;
      }
      (*answer)(std::move(picture));
    }
    return done();
  }

  // The screen now or, with ?after=N, as soon as it differs from version N (the page's long poll: its
  // connection waits, holding no thread). A page crowded out by newer waiting pages is answered with the
  // screen as it is and told so.
  void serveScreen(const HttpRequest& request, HttpReply reply) {
    if (!request.hasParam("after")) {
      readScreenFor(std::move(reply));
      return;
    }
    std::uint64_t after = 0;
    const std::string text = request.param("after");
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), after);
    if (text.empty() || fault != std::errc() || end != text.data() + text.size())
      throw RequestError{400, "after= needs a version number"};
    if (!feed_->latest()) onMain([](MainState& state) { return state.snapshot(); });
    feed_->await(after, std::chrono::steady_clock::now() + kLongPollLimit, request.header(kPageHeader),
                 [this, reply](ScreenFeed::Answer answer) {
                   if (!answer.snapshot.screen) {
                     reply.send(errorAnswer(RequestError{503, "the application is ending"}));
                   } else if (answer.crowdedOut) {
                     reply.send(HttpResponse::shared(crowdedOutScreen(answer.snapshot), kJsonType));
                   } else {
                     reply.send(HttpResponse::shared(answer.snapshot.screen, kJsonType));
                   }
                 });
  }

  // The screen for pages crowded out, told so: made once per screen and shared by every page crowded out
  // meanwhile, as the screen itself is (with hundreds of pages waiting, a copy each would take megabytes).
  std::shared_ptr<const std::string> crowdedOutScreen(const Snapshot& snapshot) {
    std::lock_guard lock(crowdedOutMutex_);
    if (crowdedOut_.version != snapshot.version || !crowdedOut_.screen) {
      std::string answered = *snapshot.screen;
      answered.insert(answered.size() - 1, R"(,"crowdedOut":true)");
      crowdedOut_ = Snapshot{snapshot.version, std::make_shared<const std::string>(std::move(answered))};
    }
    return crowdedOut_.screen;
  }

  // The screen as it is now, for a reader: its connection waits, holding no thread, for the next
  // description, which every reader asking meanwhile shares.
  void readScreenFor(HttpReply reply) {
    {
      std::lock_guard lock(readersMutex_);
      if (!stopping_) {
        readers_.push_back(std::move(reply));
        readersSignal_.notify_one();
        return;
      }
    }
    reply.send(errorAnswer(RequestError{503, "the application is ending"}));
  }

  // Describes the screen for the readers waiting, all at once, and again when more come meanwhile; a
  // description for readers starts no sooner after the last than twice its time, so that however many read
  // in a loop, they take at most a third of the main thread and a tap waits behind at most one description.
  void describeForReaders() {
    using Clock = std::chrono::steady_clock;
    auto notBefore = Clock::time_point();
    std::unique_lock lock(readersMutex_);
    for (;;) {
      readersSignal_.wait(lock, [this] { return stopping_ || !readers_.empty(); });
      readersSignal_.wait_until(lock, notBefore, [this] { return stopping_.load(); });
      std::vector<HttpReply> readers = std::exchange(readers_, {});
      if (stopping_) {
        lock.unlock();
        for (auto& reader : readers) reader.send(errorAnswer(RequestError{503, "the application is ending"}));
        return;
      }
      lock.unlock();
      try {
        auto [snapshot, describing] = onMain([](MainState& state) {
          const auto start = Clock::now();
          Snapshot snapshot = state.snapshot();
          return std::make_pair(std::move(snapshot), Clock::now() - start);
        });
        notBefore = Clock::now() + 2 * describing;
        for (auto& reader : readers) reader.send(HttpResponse::shared(snapshot.screen, kJsonType));
      } catch (const RequestError& error) {
        for (auto& reader : readers) reader.send(errorAnswer(error));
      } catch (const std::exception& error) {
        for (auto& reader : readers) reader.send(errorAnswer(RequestError{500, error.what()}));
      }
      lock.lock();
    }
  }

  // Waits for what a task on the main queue gives; rethrows what it threw. Gives up when the host stops,
  // since the main queue may then never run the task.
  template <class Future>
  auto awaitMain(Future& result) -> decltype(result.get()) {
    while (result.wait_for(kStopCheckInterval) != std::future_status::ready) {
      if (stopping_) throw RequestError{503, "the application is ending"};
    }
    return result.get();
  }

  // Runs `work` on the main queue and waits for its result.
  template <class Work>
  auto onMain(Work work) -> std::invoke_result_t<Work, MainState&> {
    using Result = std::invoke_result_t<Work, MainState&>;
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    platform::async([state = state_, promise, work = std::move(work)]() mutable {
      try {
        promise->set_value(work(*state));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return awaitMain(future);
  }

  // While pages wait, looks at the screen again and again for changes no request made (timers,
  // transitions): one look serves every waiting page. Answers the pages that waited their longest.
  void watchScreenForWaitingPages() {
    using Clock = std::chrono::steady_clock;
    auto& queue = platform::MainQueue::shared();
    auto lastLook = Clock::time_point();
    Clock::duration pause = kScreenWatchInterval;
    bool lookNow = true;
    while (feed_->waitUntilSomeoneWaits()) {
      if (lookNow || queue.tasksStarted() != state_->tasksSeen || Clock::now() - lastLook >= kScreenLookAnyway) {
        lastLook = Clock::now();
        // The time of the description itself: a wait for the main queue behind a long task is not its cost.
        Clock::duration describing{};
        try {
          describing = onMain([](MainState& state) {
            const auto start = Clock::now();
            state.snapshot();
            return Clock::now() - start;
          });
        } catch (const RequestError&) {
          return;  // the host stops
        } catch (const std::exception& error) {
          platform::console::writeLine(std::string("The screen cannot be described: ") + error.what());
        }
        pause = std::max<Clock::duration>(kScreenWatchInterval, 2 * describing);
      }
      feed_->answerOverdue(Clock::now());
      std::unique_lock lock(watchMutex_);
      watchSignal_.wait_for(lock, pause, [this] { return stopping_ || lookNow_; });
      if (stopping_) return;
      lookNow = std::exchange(lookNow_, false);
    }
  }

  // A change the watcher would only see at its next look: waiting pages are answered at once.
  void lookAtTheScreenNow() {
    {
      std::lock_guard lock(watchMutex_);
      lookNow_ = true;
    }
    watchSignal_.notify_all();
  }

  // Where an input's time went on the host, for the browser's tools and the tap bench: waiting for the
  // main queue, then taking the input and describing the screen on it.
  static std::string serverTiming(std::chrono::steady_clock::time_point posted,
                                  std::chrono::steady_clock::time_point started) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    std::ostringstream timing;
    timing << std::fixed << std::setprecision(2) << "queue;dur=" << Milliseconds(started - posted).count()
           << ", main;dur=" << Milliseconds(std::chrono::steady_clock::now() - started).count();
    return timing.str();
  }

  // The version of the screen the page shows, when it was described by this run of the host.
  std::optional<std::uint64_t> shownScreen(const HttpRequest& request) const {
    std::istringstream header(request.header(kShownScreenHeader));
    std::string instance;
    std::uint64_t version = 0;
    if (!(header >> instance >> version) || instance != instance_) return std::nullopt;
    return version;
  }

  // The sign-in library shows its pages and asks its questions through the browser.
  void lendThePersonToSignIn() {
    auto& signIn = platform::auth::SignInHost::shared();
    signIn.setRedirectAddress(url() + "redirect");
    // Both are called on the main thread.
    signIn.setPagePresenter([state = state_, this](const std::string& page, const platform::auth::WebViewParameters&) {
      state->openPage(page, "_self");
      lookAtTheScreenNow();
    });
    signIn.setAppleIDPresenter([state = state_, this](platform::auth::AppleIDPrompt prompt) {
      if (state->appleIDPrompt) state->appleIDPrompt->cancel();
      state->appleIDPrompt = std::move(prompt);
      lookAtTheScreenNow();
    });
  }

  // The platform's still camera takes its pictures from the page while the host serves.
  void lendTheCamera() {
    camera_ = std::make_shared<BrowserCamera>([this] { lookAtTheScreenNow(); });
    platform::async([state = state_, camera = camera_] { state->camera = camera; });
    platform::media::setPageCamera(camera_);
  }

  WebHostConfiguration configuration_;
  const std::string instance_;
  std::shared_ptr<ScreenFeed> feed_;
  std::shared_ptr<MainState> state_;
  std::shared_ptr<BrowserCamera> camera_;
  std::unique_ptr<HttpServer> http_;
  int port_ = -1;
  std::thread watcher_;
  std::atomic<bool> stopping_ = false;
  std::mutex watchMutex_;
  std::condition_variable watchSignal_;
  bool lookNow_ = false;  // guarded by watchMutex_
  std::thread describer_;
  std::mutex readersMutex_;
  std::condition_variable readersSignal_;
  std::vector<HttpReply> readers_;  // guarded by readersMutex_: the readers waiting for a description
  std::mutex crowdedOutMutex_;
  Snapshot crowdedOut_;  // guarded by crowdedOutMutex_
};

WebHost::WebHost(WebHostConfiguration configuration) : server_(std::make_unique<Server>(std::move(configuration))) {}

WebHost::~WebHost() = default;

bool WebHost::start() {
  return server_->start();
}

void WebHost::stop() {
  server_->stop();
}

int WebHost::port() const {
  return server_->port();
}

std::string WebHost::url() const {
  return server_->url();
}

std::size_t WebHost::waitingPageCount() const {
  return server_->waitingPageCount();
}

}  // namespace platform::web
