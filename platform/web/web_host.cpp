#include "platform/web/web_host.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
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
#include <utility>

#include "platform/auth/apple_id.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/loopback.h"
#include "platform/foundation/main_queue.h"
#include "platform/location/location_manager.h"
#include "platform/mail/mail_folders.h"
#include "platform/media/camera.h"
#include "platform/media/image.h"
#include "platform/net/opened_url_feed.h"
#include "platform/ui/activity_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/web/http_connections.h"
#include "platform/web/input_router.h"
#include "platform/web/scene_catalog.h"
#include "platform/web/screen_description.h"
#include "platform/web/screen_feed.h"
#include "platform/web/settings_page.h"
#include "platform/web/web_assets.h"

namespace platform::web {
namespace {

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
// The type of every JSON answer. Written with its charset, it also keeps the HTTP library from compressing
// the answer: the library picks its slowest brotli setting whenever a browser accepts it (half a second for
// the description of a large grid), while the pages are served on this machine, where sending the bytes as
// they are costs next to nothing.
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
  MainState(std::vector<std::filesystem::path> directories, std::shared_ptr<ScreenFeed> screens)
      : catalog(std::move(directories)), feed(std::move(screens)) {}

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
  // (handed over once); a file newly saved to Files is said for the moment.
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
  }

  // The screen now. A new one goes to the waiting pages, except to `answeredPage`, whose input it answers.
  Snapshot snapshot(const std::string& answeredPage = {}) {
    tasksSeen = platform::MainQueue::shared().tasksStarted();
    json description = describeScreen(platform::ui::Application::shared());
    description["browser"] = browserRequests();
    std::string screen = description.dump();
    if (screen != lastScreen) {
      ++version;
      lastScreen = screen;
      screenBefore = std::exchange(lastDescription, std::move(description));
      // Here on the main thread, so that the feed has every screen, in order.
      feed->publish({version, screen}, answeredPage);
    }
    return {version, std::move(screen)};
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

  std::uint64_t version = 0;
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

json parseBody(const httplib::Request& request) {
  // A page of another site cannot send JSON here without asking first, which this host never allows.
  if (request.get_header_value("Content-Type").find("application/json") != 0) {
    throw RequestError{415, "send the body as application/json"};
  }
  if (request.body.size() > kMaxRequestBody) throw RequestError{413, "the body is too large"};
  return parseInputJson(request.body);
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

// The host name of a Host header: "127.0.0.1:8080" → "127.0.0.1", "[::1]:8080" → "::1".
std::string_view hostName(std::string_view header) {
  if (header.starts_with("[")) {
    const auto close = header.find(']');
    return close == std::string_view::npos ? header : header.substr(1, close - 1);
  }
  return header.substr(0, header.find(':'));
}

// Whether a request comes from the host's own page, as far as the browser tells: "same-origin" for the
// page's own requests, "none" for an address the person typed. Tools and older browsers say nothing.
bool fromThePageItself(const httplib::Request& request) {
  if (!request.has_header("Sec-Fetch-Site")) return true;
  const std::string site = request.get_header_value("Sec-Fetch-Site");
  return site == "same-origin" || site == "none";
}

}  // namespace

class WebHost::Server {
 public:
  explicit Server(WebHostConfiguration configuration)
      : configuration_(std::move(configuration)),
        feed_(std::make_shared<ScreenFeed>(kMaxWaitingPages)),
        state_(std::make_shared<MainState>(configuration_.resourceDirectories, feed_)),
        http_(configuration_.limits),
        instance_(newInstanceName()) {
    routes();
  }

  ~Server() {
    stop();
    platform::auth::SignInHost::shared().reset();
  }

  bool start() {
    if (thread_.joinable()) return true;
    // Answers go out at once: the library writes an answer's head and body apart, and a small second part
    // held back until the first is acknowledged waits for the browser's delayed acknowledgement.
    http_.set_tcp_nodelay(true);
    // The library's default lets a second server share the port and split the browser's requests with
    // the first; a port in use must refuse instead. Reusing an address that only waits to close is fine.
    http_.set_socket_options([this](socket_t socket) {
      int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
      listeningSocket_ = socket;
    });
    if (configuration_.port == 0) {
      port_ = http_.bind_to_any_port(configuration_.bindAddress);
    } else if (http_.bind_to_port(configuration_.bindAddress, configuration_.port)) {
      port_ = configuration_.port;
    } else {
      port_ = -1;
    }
    // The library listens with a backlog of five: pages connecting in a burst (a browser opening several
    // tabs, a host restarted under open pages) would wait a second for their connection to be retried.
    if (port_ > 0) ::listen(listeningSocket_, SOMAXCONN);
    if (port_ <= 0) {
      platform::console::writeLine("The screens cannot be served on " + configuration_.bindAddress +
                                   " port " + std::to_string(configuration_.port) +
                                   ": the address is taken or not ours.");
      return false;
    }
    thread_ = std::thread([this] {
      http_.listen_after_bind();
      listenEnded_ = true;
    });
    // The server only stops once it runs; a stop before then would leave it listening for ever.
    while (!http_.is_running() && !listenEnded_) std::this_thread::yield();
    watcher_ = std::thread([this] { watchScreenForWaitingPages(); });
    lendThePersonToSignIn();
    lendTheCamera();
    return true;
  }

  void stop() {
    {
      std::lock_guard lock(watchMutex_);
      stopping_ = true;
    }
    watchSignal_.notify_all();
    feed_->close();
    if (watcher_.joinable()) watcher_.join();
    if (thread_.joinable()) {
      http_.stop();
      thread_.join();
    }
    http_.closeConnections();
  }

  int port() const { return port_; }

  std::size_t waitingPageCount() const { return feed_->waitingCount(); }

  std::string url() const {
    const std::string& address = configuration_.bindAddress;
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return "http://" + host + ":" + std::to_string(port_) + "/";
  }

 private:
  // Runs `work` on the main queue and waits for its result; rethrows what it threw. Gives up when the
  // host stops, since the main queue may then never run the task.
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
    while (future.wait_for(kStopCheckInterval) != std::future_status::ready) {
      if (stopping_) throw RequestError{503, "the application is ending"};
    }
    return future.get();
  }

  // The screen as it is now, which every waiting page is then answered with.
  Snapshot currentScreen() {
    return onMain([](MainState& state) { return state.snapshot(); });
  }

  // While pages wait, looks at the screen again and again for changes no request made (timers,
  // transitions): one look serves every waiting page.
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

  std::string body(const Snapshot& snapshot) const {
    return R"({"instance":")" + instance_ + R"(","version":)" + std::to_string(snapshot.version) +
           R"(,"screen":)" + snapshot.screen + "}";
  }

  // The screen as `body` gives it, or only what changed since the screen the page shows.
  std::string answer(const Snapshot& snapshot, const std::optional<std::string>& changes) const {
    if (!changes) return body(snapshot);
    return R"({"instance":")" + instance_ + R"(","version":)" + std::to_string(snapshot.version) +
           R"(,"changes":)" + *changes + "}";
  }

  // The version of the screen the page shows, when it was described by this run of the host.
  std::optional<std::uint64_t> shownScreen(const httplib::Request& request) const {
    std::istringstream header(request.get_header_value(kShownScreenHeader));
    std::string instance;
    std::uint64_t version = 0;
    if (!(header >> instance >> version) || instance != instance_) return std::nullopt;
    return version;
  }

  // Wraps a handler: errors become JSON answers; nothing is ever cached.
  template <class Handler>
  httplib::Server::Handler guarded(Handler handler) {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
      response.set_header("Cache-Control", "no-store");
      try {
        handler(request, response);
      } catch (const RequestError& error) {
        response.status = error.status;
        json answer{{"error", error.message}};
        if (!error.reason.empty()) {
          answer["reason"] = error.reason;
          answer["fillings"] = error.fillings;
        }
        response.set_content(answer.dump(), kJsonType);
      } catch (const InputError& error) {
        response.status = 400;
        response.set_content(json{{"error", error.what()}}.dump(), kJsonType);
      } catch (const std::exception& error) {
        response.status = 500;
        response.set_content(json{{"error", error.what()}}.dump(), kJsonType);
      }
    };
  }

  static void answerAsset(const std::string& name, httplib::Response& response) {
    auto asset = webAsset(name);
    if (!asset) throw RequestError{404, "no such page"};
    response.set_content(std::string(asset->body), std::string(asset->contentType).c_str());
  }

  void serveAsset(const std::string& path, const std::string& name) {
    http_.Get(path, guarded([name](const httplib::Request&, httplib::Response& response) {
                answerAsset(name, response);
              }));
  }

  // The sign-in library shows its pages and asks its questions through the browser.
  void lendThePersonToSignIn() {
    auto& signIn = platform::auth::SignInHost::shared();
    signIn.setRedirectAddress(url() + "redirect");
    // Both are called on the main thread.
    signIn.setPagePresenter(
        [state = state_, this](const std::string& page, const platform::auth::WebViewParameters&) {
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

  // A picture the page sends for the waiting request: a whole JPEG of bounded size and pixel count, read
  // only once the request is taken, so that nothing is decoded that nobody asked for. A refused picture
  // answers the request with none: the camera's shutter takes the next one.
  void answerPicture(const httplib::Request& request, httplib::Response& response) {
    // Like JSON, a JPEG body cannot come from another site's page without the browser asking first.
    if (request.get_header_value("Content-Type") != "image/jpeg")
      throw RequestError{415, "send the picture as image/jpeg"};
    const std::string id = request.get_param_value("request");
    if (id.empty()) throw RequestError{400, "name the picture request as ?request=ID"};
    if (request.body.size() > kMaxPictureBody)
      throw RequestError{413, "the picture is too large", "pictureTooLarge", {}};
    auto answer = camera_ ? camera_->claim(id) : std::nullopt;
    if (!answer) throw RequestError{409, "no picture request " + id + " is waiting"};
    if (request.has_param("cancel")) {
      (*answer)(std::nullopt);
    } else {
      platform::media::Bytes picture(request.body.begin(), request.body.end());
      if (auto fault = pictureFault(picture)) {
        (*answer)(std::nullopt);
        throw *fault;
      }
      (*answer)(std::move(picture));
    }
    response.set_content(R"({"result":true})", kJsonType);
  }

  void routes() {
    // Served on loopback, the screens answer only requests addressed to loopback: a web site whose name
    // is made to point at 127.0.0.1 must not be able to read or drive them. The application's routes serve
    // only its own page: a page of another site (or of another port of this machine) can still make the
    // browser fetch them with an image or a script, and the browser says so. And every request that changes
    // something carries a body type that a page of another site cannot send without the browser asking
    // first (which this host never allows): JSON, or a JPEG picture.
    http_.set_pre_routing_handler([onLoopback = platform::isLoopbackHost(configuration_.bindAddress)](
                                      const httplib::Request& request, httplib::Response& response) {
      if (onLoopback && !platform::isLoopbackHost(hostName(request.get_header_value("Host")))) {
        response.status = 403;
        response.set_content(json{{"error", "requests must be addressed to this machine"}}.dump(), kJsonType);
        return httplib::Server::HandlerResponse::Handled;
      }
      if (request.path.starts_with("/api/") && !fromThePageItself(request)) {
        response.status = 403;
        response.set_content(json{{"error", "only the application's own page may use its routes"}}.dump(),
                             kJsonType);
        return httplib::Server::HandlerResponse::Handled;
      }
      const std::string type = request.get_header_value("Content-Type");
      const bool changes = request.method != "GET" && request.method != "HEAD" && request.method != "OPTIONS";
      if (changes && !type.starts_with("application/json") && type != "image/jpeg") {
        response.status = 415;
        response.set_content(json{{"error", "send the body as application/json (or a picture as image/jpeg)"}}.dump(),
                             kJsonType);
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    serveAsset("/", "index.html");
    serveAsset("/dev", "dev.html");
    serveAsset("/screen.css", "screen.css");
    serveAsset(kSettingsPath, "settings.html");
    // The page's scripts, each module by its name.
    http_.Get(R"(/([a-z]+\.js))", guarded([](const httplib::Request& request, httplib::Response& response) {
                answerAsset(request.matches[1].str(), response);
              }));
    serveSettings();

    http_.Get("/api/screen", guarded([this](const httplib::Request& request, httplib::Response& response) {
                response.set_content(waitForScreen(request), kJsonType);
              }));

    http_.Post("/api/input", guarded([this](const httplib::Request& request, httplib::Response& response) {
                 json event = parseBody(request);
                 const auto posted = std::chrono::steady_clock::now();
                 auto [result, snapshot, changes, started] =
                     onMain([event = std::move(event), page = request.get_header_value(kPageHeader),
                             shown = shownScreen(request)](MainState& state) {
                       const auto started = std::chrono::steady_clock::now();
                       state.lastInputPage = page;
                       state.feed->setPageInUse(page);
                       state.endTheMoment();
                       json outcome = state.router.apply(event);
                       Snapshot snapshot = state.snapshot(page);
                       return std::make_tuple(outcome.dump(), std::move(snapshot), state.changesSince(shown), started);
                     });
                 response.set_header("Server-Timing", serverTiming(posted, started));
                 response.set_content(R"({"result":)" + result + "," + answer(snapshot, changes).substr(1),
                                      kJsonType);
               }));

    http_.Get(R"(/redirect(/.*)?)",
              guarded([this](const httplib::Request& request, httplib::Response& response) {
                const std::string address = url() + request.target.substr(1);
                onMain([address, handler = configuration_.incomingURL](MainState&) {
                  return handler ? handler(address) : false;
                });
                response.set_redirect("/");
              }));

    http_.Post("/api/apple-id", guarded([this](const httplib::Request& request, httplib::Response& response) {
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
                 response.set_content(R"({"result":true})", kJsonType);
               }));

    http_.Post("/api/location", guarded([this](const httplib::Request& request, httplib::Response& response) {
                 const json body = parseBody(request);
                 if (!body.contains("latitude") || !body["latitude"].is_number() ||
                     !body.contains("longitude") || !body["longitude"].is_number()) {
                   throw RequestError{400, "send {\"latitude\": number, \"longitude\": number}"};
                 }
                 const platform::location::Coordinate2D position{body["latitude"].get<double>(),
                                                                 body["longitude"].get<double>()};
                 if (!platform::location::isValidCoordinate(position)) {
                   throw RequestError{400, "the position is outside ±90 latitude and ±180 longitude"};
                 }
                 onMain([position](MainState&) {
                   platform::location::browser_position::update(position);
                   return true;
                 });
                 lookAtTheScreenNow();
                 response.set_content(R"({"result":true})", kJsonType);
               }));

    http_.Post("/api/location-permission",
               guarded([this](const httplib::Request& request, httplib::Response& response) {
                 const json body = parseBody(request);
                 if (!body.contains("allow") || !body["allow"].is_boolean()) {
                   throw RequestError{400, "send {\"allow\": true | false}"};
                 }
                 onMain([allow = body["allow"].get<bool>()](MainState&) {
                   if (!platform::location::system_prompt::isShowing()) {
                     throw RequestError{409, "no location prompt is showing"};
                   }
                   platform::location::system_prompt::answer(allow);
                   return true;
                 });
                 lookAtTheScreenNow();
                 response.set_content(R"({"result":true})", kJsonType);
               }));

    // The map library the page draws tiles with, from the system's copy (Debian's libjs-leaflet).
    http_.Get(R"(/leaflet/(leaflet\.js|leaflet\.css|images/[A-Za-z0-9_-]+\.png))",
              guarded([](const httplib::Request& request, httplib::Response& response) {
                const std::string name = request.matches[1];
                auto contents = readWholeFile(std::filesystem::path(kLeafletDirectory) / name);
                if (!contents) throw RequestError{404, "the map library is not installed (libjs-leaflet)"};
                const char* type = name.ends_with(".js")    ? "text/javascript; charset=utf-8"
                                   : name.ends_with(".css") ? "text/css; charset=utf-8"
                                                            : "image/png";
                response.set_content(std::move(*contents), type);
              }));

    http_.Get("/api/scenes", guarded([this](const httplib::Request&, httplib::Response& response) {
                response.set_content(onMain([](MainState& state) { return state.catalog.list().dump(); }),
                                     kJsonType);
              }));

    http_.Post("/api/scene", guarded([this](const httplib::Request& request, httplib::Response& response) {
                 json body = parseBody(request);
                 auto scene = body.contains("scene") && body["scene"].is_string()
                                  ? SceneReference::parse(body["scene"].get<std::string>())
                                  : std::nullopt;
                 if (!scene)
                   throw RequestError{400, "name the scene as {\"scene\": \"Storyboard:Identifier\"}"};
                 onMain([scene = *scene](MainState& state) {
                   try {
                     showAsOnlyScreen(state.catalog.instantiate(scene));
                   } catch (const std::runtime_error& error) {
                     throw RequestError{404, error.what()};
                   }
                   state.snapshot();
                   return true;
                 });
                 response.set_content(json{{"shown", scene->text()}}.dump(), kJsonType);
               }));

    http_.Post("/api/camera/picture",
               guarded([this](const httplib::Request& request, httplib::Response& response) {
                 answerPicture(request, response);
               }));

    http_.Get(R"(/memory-images/(\d+))",
              guarded([](const httplib::Request& request, httplib::Response& response) {
                const std::string digits = request.matches[1].str();
                std::uint64_t number = 0;
                const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
                auto bitmap = fault == std::errc() ? platform::media::Bitmap::registered(number) : nullptr;
                if (!bitmap) throw RequestError{404, "no such image"};
                const auto& encoded = bitmap->encodedForRenderer();
                response.set_content(encoded.bytes, encoded.contentType.c_str());
              }));

    http_.Get(R"(/images/(.+))",
              guarded([this](const httplib::Request& request, httplib::Response& response) {
                std::string name = request.matches[1];
                auto path = onMain([name, directories = configuration_.resourceDirectories](MainState&) {
                  return findImage(name, directories);
                });
                auto contents = path ? readWholeFile(*path) : std::nullopt;
                if (!contents) throw RequestError{404, "no image named \"" + name + "\""};
                response.set_content(std::move(*contents), contentTypeForImage(*path).c_str());
              }));
    serveOutbox();
  }

  // The application's page of the system settings: its access answers, changed one at a time, and the
  // way back into the application.
  void serveSettings() {
    http_.Get("/api/settings", guarded([this](const httplib::Request&, httplib::Response& response) {
                response.set_content(onMain([](MainState&) { return describeSettings().dump(); }), kJsonType);
              }));
    http_.Post("/api/settings", guarded([this](const httplib::Request& request, httplib::Response& response) {
                 const json body = parseBody(request);
                 if (!body.contains("access") || !body["access"].is_string() || !body.contains("answer") ||
                     !body["answer"].is_string()) {
                   throw RequestError{400, "send {\"access\": name, \"answer\": answer}"};
                 }
                 auto settings = onMain([access = body["access"].get<std::string>(),
                                         answer = body["answer"].get<std::string>()](MainState&) {
                   try {
                     changeSetting(access, answer);
                   } catch (const SettingsError& error) {
                     throw RequestError{422, error.what()};
                   }
                   return describeSettings().dump();
                 });
                 lookAtTheScreenNow();
                 response.set_content(settings, kJsonType);
               }));
    // The settings page shown, however the person reached it: the application is no longer in front.
    serveApplicationChange("/api/application/inactive", platform::ui::resignApplicationActive);
    // Coming back from the settings: the application is in front again.
    serveApplicationChange("/api/application/active", platform::ui::becomeApplicationActive);
  }

  // A route that moves the application into or out of the front, by the change given.
  void serveApplicationChange(const std::string& path, void (*change)()) {
    http_.Post(path, guarded([this, change](const httplib::Request&, httplib::Response& response) {
                 onMain([change](MainState&) {
                   change();
                   return true;
                 });
                 lookAtTheScreenNow();
                 response.set_content(R"({"result":true})", kJsonType);
               }));
  }

  // A message of the outbox as a file to save (the name the page was given in "browser.outbox").
  void serveOutbox() {
    namespace mail = platform::mail;
    http_.Get(R"(/outbox/([^/]+))",
              guarded([this](const httplib::Request& request, httplib::Response& response) {
                const std::string name = request.matches[1];
                auto message = onMain([name](MainState&) {
                  return mail::MailFolders::ofCurrentContainer().read(mail::MailFolder::outbox, name);
                });
                if (!message) throw RequestError{404, "no message \"" + name + "\" in the outbox"};
                response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
                response.set_content(std::move(*message), "message/rfc822");
              }));
  }

  // The screen now or, with ?after=N, as soon as it differs from version N (the page's long poll). A page
  // crowded out by newer waiting pages is answered with the screen as it is and told so.
  std::string waitForScreen(const httplib::Request& request) {
    std::optional<std::uint64_t> after;
    if (request.has_param("after")) {
      try {
        after = std::stoull(request.get_param_value("after"));
      } catch (const std::exception&) {
        throw RequestError{400, "after= needs a version number"};
      }
    }
    if (!after) return body(currentScreen());
    if (!feed_->latest()) currentScreen();
    auto answer = feed_->waitForChange(*after, std::chrono::steady_clock::now() + kLongPollLimit,
                                       request.get_header_value(kPageHeader));
    std::string answered = body(answer.snapshot);
    if (answer.crowdedOut) answered.insert(answered.size() - 1, R"(,"crowdedOut":true)");
    return answered;
  }

  WebHostConfiguration configuration_;
  std::shared_ptr<ScreenFeed> feed_;
  std::shared_ptr<MainState> state_;
  std::shared_ptr<BrowserCamera> camera_;
  BoundedHttpServer http_;
  std::thread thread_;
  int port_ = -1;
  socket_t listeningSocket_ = INVALID_SOCKET;
  std::thread watcher_;
  const std::string instance_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> listenEnded_ = false;
  std::mutex watchMutex_;
  std::condition_variable watchSignal_;
  bool lookNow_ = false;  // guarded by watchMutex_
};

WebHost::WebHost(WebHostConfiguration configuration)
    : server_(std::make_unique<Server>(std::move(configuration))) {}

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
