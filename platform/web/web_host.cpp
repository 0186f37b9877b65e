#include "platform/web/web_host.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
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

#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/loopback.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"
#include "platform/web/http_server.h"
#include "platform/web/input_router.h"
#include "platform/web/main_gate.h"
#include "platform/web/page_key.h"
#include "platform/web/scene_catalog.h"
#include "platform/web/screen_description.h"
#include "platform/web/screen_feed.h"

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

// Pages waiting for the next screen at once; one more answers the longest waiting at once.
constexpr std::size_t kMaxWaitingPages = 64;
// The header by which a page says which screen it shows ("<instance> <version>"): its input is answered
// with what changed since, a fraction of the whole screen.
constexpr const char* kShownScreenHeader = "X-Shown-Screen";

// A number that tells this run of the host from earlier ones: a restarted host counts its versions anew.
std::string newInstanceName() {
  std::random_device random;
  std::ostringstream name;
  name << std::hex << random() << random();
  return name.str();
}

// What lives on the main thread: touched only by tasks on the main queue.
struct MainState {
  MainState(std::vector<std::filesystem::path> directories, std::shared_ptr<ScreenFeed> screens,
            std::string instance)
      : catalog(std::move(directories)), feed(std::move(screens)), instance(std::move(instance)) {}

  // What the page is asked to do for the platform's devices, each feature its share.
  json browserRequests() {
    json requests = json::object();
    page.beginDescription();
    for (const auto& feature : features) feature->describe(requests, page);
    page.finishDescription(requests);
    return requests;
  }

  // The screen now, as a page is sent it. A new one goes to the waiting pages, except to `answeredPage`,
  // whose input it answers.
  Snapshot snapshot(const std::string& answeredPage = {}) {
    tasksSeen = platform::MainQueue::shared().tasksStarted();
    json description = describeScreen(platform::ui::Application::shared());
    description["browser"] = browserRequests();
    // Text that is no UTF-8 is replaced rather than refused: a screen that cannot be written would fail
    // every later read of it.
    std::string screen = description.dump(-1, ' ', false, json::error_handler_t::replace);
    if (screen != lastScreen || !current.screen) {
      ++version;
      current = {version, std::make_shared<const std::string>(R"({"instance":")" + instance +
                                                              R"(","version":)" + std::to_string(version) +
                                                              R"(,"screen":)" + screen + "}")};
      lastScreen = std::move(screen);
      screenBefore = std::exchange(lastDescription, std::move(description));
      // Here on the main thread, so that the feed has every screen, in order.
      if (holdingBack) {
        heldBackFor = answeredPage;
      } else {
        feed->publish(current, answeredPage);
      }
    }
    return current;
  }

  // An input's own answer goes out before its screen reaches the waiting pages: while holdingBack, a new
  // screen waits here for publishHeldBack, which the input's answer is sent before.
  void publishHeldBack() {
    holdingBack = false;
    if (heldBackFor) feed->publish(current, *std::exchange(heldBackFor, std::nullopt));
  }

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

  InputRouter router;
  SceneCatalog catalog;
  std::shared_ptr<ScreenFeed> feed;
  BrowserPage page;
  std::vector<std::shared_ptr<DeviceFeature>> features;
  const std::string instance;
  bool holdingBack = false;
  std::optional<std::string> heldBackFor;  // the page whose input answers the screen held back
  std::uint64_t version = 0;
  Snapshot current;  // the screen of `version`, as a page is sent it
  std::string lastScreen;
  json lastDescription;  // the screen of `version`
  json screenBefore;     // the screen of `version - 1`
  // The main queue's count of tasks started when the screen was last described: while it stays, nothing
  // has changed the screen since. Read by the thread that watches the screen for waiting pages.
  std::atomic<std::uint64_t> tasksSeen = 0;
};

// Whether a request comes from the host's own page, as far as the browser tells: "same-origin" for the
// page's own requests, "none" for an address the person typed. Tools and older browsers say nothing.
bool fromThePageItself(const HttpRequest& request) {
  if (!request.hasHeader("Sec-Fetch-Site")) return true;
  const std::string site = request.header("Sec-Fetch-Site");
  return site == "same-origin" || site == "none";
}

// The application's routes serve only its own page: a page of another site (or of another port of this
// machine) can still make the browser fetch them with an image or a script, and the browser says so. Nothing
// is served as a service worker's script: a worker would outlive the host and stand between the browser and
// whatever serves the address next. And every request that changes something carries a body type that a page
// of another site cannot send without the browser asking first (which this host never allows): JSON, or a
// JPEG picture. Decided from the head: a refused request's body is never read.
std::optional<HttpResponse> refusalOf(const HttpRequest& request) {
  if (request.path.starts_with("/api/") && !fromThePageItself(request))
    return jsonError(403, "only the application's own page may use its routes");
  if (request.hasHeader("Service-Worker")) return jsonError(403, "no service worker is served here");
  const std::string type = request.header("Content-Type");
  const bool changes = request.method != "GET" && request.method != "HEAD" && request.method != "OPTIONS";
  if (changes && !type.starts_with("application/json") && type != "image/jpeg")
    return jsonError(415, "send the body as application/json (or a picture as image/jpeg)");
  return std::nullopt;
}

// A browser opening an address (a typed address, a link, a redirect), not a fetch of a page.
bool isNavigation(const HttpRequest& request) {
  return request.method == "GET" && request.header("Sec-Fetch-Mode") == "navigate";
}

// Each start of the host on loopback has a name of its own under "localhost", which browsers resolve to this
// machine themselves: its page is an origin of its own, whose storage, cache and workers no earlier start
// and no program that held the port in between ever shared.
std::string newSiteName(const std::string& bindAddress) {
  if (bindAddress != "127.0.0.1" && bindAddress != "::1") return {};
  return unguessableHex(10) + ".localhost";
}

// The other address a name under "localhost" stands for: browsers try "::1" first, then "127.0.0.1".
std::string otherLoopbackAddress(const std::string& bindAddress) {
  return bindAddress == "::1" ? "127.0.0.1" : "::1";
}

// What the page may load and run, besides its host's own files: images from `imageSources`, nothing else.
// No script or style written into the page runs, no worker starts, nothing is embedded, and only pages of
// this host may frame it.
std::string contentSecurityPolicy(const std::vector<std::string>& imageSources) {
  std::string images = "img-src 'self'";
  for (const auto& source : imageSources) images += " " + source;
  return "default-src 'self'; " + images +
         "; worker-src 'none'; object-src 'none'; base-uri 'none'; form-action 'self'; "
         "frame-ancestors 'self'";
}

// The answer to a request for a route that needs the key, without it: the page tells the person to open the
// address the application printed, in the device's language (the page has no screen to take it from).
HttpResponse withoutTheKey(const HttpRequest&) {
  const json answer{{"error", "open the address the application printed: it carries the key"},
                    {"reason", "keyMissing"},
                    {"language", platform::DeviceProfile::current().language}};
  return HttpResponse::of(401, answer.dump(-1, ' ', false, json::error_handler_t::replace), kJsonType)
      .with("WWW-Authenticate", "Bearer");
}

}  // namespace

class WebHost::Server final : public FeatureHost {
 public:
  explicit Server(WebHostConfiguration configuration)
      : configuration_(std::move(configuration)),
        siteName_(newSiteName(configuration_.bindAddress)),
        instance_(newInstanceName()),
        feed_(std::make_shared<ScreenFeed>(kMaxWaitingPages)),
        state_(std::make_shared<MainState>(configuration_.resourceDirectories, feed_, instance_)) {
    state_->features = {
        makeSignInFeature(*this, configuration_.incomingURL),
        makeCameraFeature(*this),
        makeLocationFeature(*this),
        makeSettingsFeature(*this),
        makeSharingFeature(),
        makeMailFeature(*this),
        makePageFiles(configuration_.resourceDirectories),
    };
  }

  ~Server() {
    stop();
    for (const auto& feature : state_->features) feature->takeBack();
  }

  bool start() {
    // A host serves once: what its pages waited for has been answered for good.
    if (stopping_) return false;
    if (http_) return true;
    auto http = bindServer();
    if (!http) return false;
    port_ = http->port();
    // Everything the routes use is in place before the first request comes.
    for (const auto& feature : state_->features) feature->lend();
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
    // No work of the host runs on the main queue any more, and none of its threads waits for it.
    gate_->close();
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
    heldPort_.reset();
  }

  int port() const { return port_; }

  // The origin the person's browser opens: this start's own name when there is one.
  std::string pageOrigin() const {
    if (siteName_.empty()) return url();
    return "http://" + siteName_ + ":" + std::to_string(port_) + "/";
  }

  std::size_t waitingPageCount() const { return feed_->waitingCount(); }

  std::string url() const override {
    const std::string& address = configuration_.bindAddress;
    std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return "http://" + host + ":" + std::to_string(port_) + "/";
  }

  std::string addressToOpen(const std::string& path) const { return key_.addressWithKey(pageOrigin() + path); }

  // A change the watcher would only see at its next look: waiting pages are answered at once.
  void lookAtTheScreenNow() override {
    {
      std::lock_guard lock(watchMutex_);
      lookNow_ = true;
    }
    watchSignal_.notify_all();
  }

  BrowserPage& page() override { return state_->page; }

  HttpRoute::Handler onMainQueue(PreparedHandler prepare) override {
    return viaMain([prepare = std::move(prepare)](const HttpRequest& request) -> StateWork {
      return [work = prepare(request)](MainState&) { return work(); };
    });
  }

 private:
  // The server, bound: on the address and port asked for, and when the page has a name of its own, with the
  // other address the name stands for held on the same port, so that the name reaches this host or nobody.
  // With any free port asked for, a port held there by another program is passed over for another.
  std::unique_ptr<HttpServer> bindServer() {
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      HttpServer::Options options{
          configuration_.bindAddress, configuration_.port, configuration_.limits,
          [this](const HttpRequest& request) { return admission(request); },
          // Nothing is cached; no page of another site may frame these pages (and have the person click on
          // them unawares); no answer is read as another type than it says; and no address of the page goes
          // to another site as the referrer.
          {{"Cache-Control", "no-store"},
           {"Content-Security-Policy", contentSecurityPolicy(configuration_.imageSources)},
           {"X-Frame-Options", "SAMEORIGIN"},
           {"X-Content-Type-Options", "nosniff"},
           {"Referrer-Policy", "no-referrer"}},
          [this](const HttpRequest& request) { return key_.shownBy(request); },
          withoutTheKey};
      auto http = std::make_unique<HttpServer>(std::move(options), routes());
      if (!http->bind()) {
        platform::console::writeLine("The screens cannot be served on " + configuration_.bindAddress +
                                     " port " + std::to_string(configuration_.port) +
                                     ": the address is taken or not ours.");
        return nullptr;
      }
      if (siteName_.empty()) return http;
      const std::string other = otherLoopbackAddress(configuration_.bindAddress);
      auto held = HeldPort::hold(other, http->port());
      if (held.outcome() != HeldPort::Outcome::taken) {
        heldPort_.emplace(std::move(held));
        return http;
      }
      if (configuration_.port != 0) {
        platform::console::writeLine("The screens cannot be served on port " +
                                     std::to_string(configuration_.port) + ": another program holds it on " +
                                     other + " (or served there a moment ago), where the browser would look "
                                     "first. Try again in a minute, or choose another --port.");
        return nullptr;
      }
    }
    platform::console::writeLine("The screens cannot be served: every free port tried is taken on " +
                                 otherLoopbackAddress(configuration_.bindAddress) + ".");
    return nullptr;
  }

  // Who gets in, decided from the head before any body byte is read. Served on loopback, the host answers
  // only requests addressed to it on its port, read exactly: this start's name, "localhost", "127.0.0.1" or
  // "::1" (a web site whose name is made to point at 127.0.0.1 must not be able to read or drive the
  // screens), or another name under "localhost" (which only this machine reaches: an earlier start's). A
  // browser opening the host by any of them but this start's name is sent on to that name, where the page
  // lives with its key; other requests of an earlier start's page are answered as without the key, so that
  // it says to open the address printed now. Programs of the person's own are served at every name of this
  // start. Then the rest (see refusalOf). Which routes need the key is said by the route table (`open`), and
  // the server refuses the others to a request that does not show it (see withoutTheKey).
  std::optional<HttpResponse> admission(const HttpRequest& request) const {
    if (onLoopback_) {
      const auto host = parseHostHeader(request.header("Host"));
      // A client that names no port (a tool of the person's own) is taken to mean this one.
      const bool ourPort = host && (!host->port || *host->port == port_);
      const bool ours = ourPort && isOurName(host->host);
      const bool earlier = ourPort && !ours && host->host.ends_with(".localhost");
      if (!ours && !earlier) return jsonError(403, "requests must be addressed to this machine");
      if (!siteName_.empty() && host->host != siteName_ && isNavigation(request)) {
        const std::string& target = request.target.starts_with("/") ? request.target : "/";
        return HttpResponse::of(303, "", "").with("Location", pageOrigin() + target.substr(1));
      }
      if (earlier) return withoutTheKey(request);
    }
    return refusalOf(request);
  }

  bool isOurName(const std::string& host) const {
    return (!siteName_.empty() && host == siteName_) || host == "localhost" || host == "127.0.0.1" ||
           host == "::1" || host == configuration_.bindAddress;
  }

  // The screen, the input and the scenes; then each device feature's routes, the page's files last.
  std::vector<HttpRoute> routes() {
    std::vector<HttpRoute> table = {
        {"GET", "/api/screen", false, 0,
         [this](const HttpRequest& request, HttpReply reply) {
           try {
             serveScreen(request, reply);
           } catch (const RequestError& error) {
             reply.send(errorAnswer(error));
           }
         }},
        {"POST", "/api/input", false, kMaxRequestBody,
         viaMain([this](const HttpRequest& r) { return takeInput(r); })},
        {"GET", "/api/scenes", false, 0, viaMain(listScenes)},
        {"POST", "/api/scene", false, kMaxRequestBody, viaMain(showScene)},
    };
    for (const auto& feature : state_->features)
      std::ranges::move(feature->routes(), std::back_inserter(table));
    return table;
  }

  // The work a request has for the main queue, made from the request on a server thread.
  using StateWork = std::function<HttpResponse(MainState&)>;

  // A handler that reads its request on the server's thread and answers from the main queue with what its
  // work gives: the request holds only its socket meanwhile, never a thread of the server, however long the
  // main queue is busy. Faults in reading the request, and in the work, are answered.
  HttpRoute::Handler viaMain(std::function<StateWork(const HttpRequest&)> prepare) {
    return [this, prepare = std::move(prepare)](const HttpRequest& request, HttpReply reply) {
      StateWork work;
      const HttpResponse refusal = answered([&] {
        work = prepare(request);
        return done();
      });
      if (!work) {
        reply.send(refusal);
        return;
      }
      gate_->post(
          [state = state_, work = std::move(work), reply] {
            reply.send(answered([&] { return work(*state); }));
            state->publishHeldBack();
          },
          [reply] {
            reply.send(errorAnswer(RequestError{503, "the application is ending"}));
          });
    };
  }

  StateWork takeInput(const HttpRequest& request) {
    const auto posted = std::chrono::steady_clock::now();
    return [event = parseBody(request), page = pageNameOf(request), shown = shownScreen(request), posted,
            instance = instance_](MainState& state) {
      const auto started = std::chrono::steady_clock::now();
      state.page.setLastInputPage(page);
      state.feed->setPageInUse(page);
      state.page.endTheMoment();
      state.holdingBack = true;
      const json outcome = state.router.apply(event);
      const Snapshot snapshot = state.snapshot(page);
      const auto changes = state.changesSince(shown);
      const std::string timing = serverTiming(posted, started);
      const std::string screen = changes ? R"("instance":")" + instance + R"(","version":)" +
                                               std::to_string(snapshot.version) + R"(,"changes":)" +
                                               *changes + "}"
                                         : snapshot.screen->substr(1);
      return jsonAnswer(R"({"result":)" + outcome.dump() + "," + screen).with("Server-Timing", timing);
    };
  }

  // The storyboards' scenes, for the page of /dev.
  static StateWork listScenes(const HttpRequest&) {
    return [](MainState& state) { return jsonAnswer(state.catalog.list().dump()); };
  }

  static StateWork showScene(const HttpRequest& request) {
    json body = parseBody(request);
    auto scene = body.contains("scene") && body["scene"].is_string()
                     ? SceneReference::parse(body["scene"].get<std::string>())
                     : std::nullopt;
    if (!scene) throw RequestError{400, "name the scene as {\"scene\": \"Storyboard:Identifier\"}"};
    return [scene = *scene](MainState& state) {
      try {
        showAsOnlyScreen(state.catalog.instantiate(scene));
      } catch (const std::runtime_error& error) {
        throw RequestError{404, error.what()};
      }
      state.snapshot();
      return jsonAnswer(json{{"shown", scene.text()}}.dump());
    };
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
    auto wait = [this, after, page = pageNameOf(request), reply] {
      feed_->await(after, std::chrono::steady_clock::now() + kLongPollLimit, page,
                   [this, reply](ScreenFeed::Answer answer) {
                     if (!answer.snapshot.screen) {
                       reply.send(errorAnswer(RequestError{503, "the application is ending"}));
                     } else if (answer.crowdedOut) {
                       reply.send(HttpResponse::shared(crowdedOutScreen(answer.snapshot), kJsonType));
                     } else {
                       reply.send(HttpResponse::shared(answer.snapshot.screen, kJsonType));
                     }
                   });
    };
    if (feed_->latest()) {
      wait();
      return;
    }
    // The first screen is described before anyone waits for the next.
    gate_->post(
        [state = state_, wait] {
          state->snapshot();
          wait();
        },
        [reply] {
          reply.send(errorAnswer(RequestError{503, "the application is ending"}));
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
        auto [snapshot, describing] = gate_->await([state = state_] {
          const auto start = Clock::now();
          Snapshot snapshot = state->snapshot();
          return std::make_pair(std::move(snapshot), Clock::now() - start);
        });
        notBefore = Clock::now() + 2 * describing;
        for (auto& reader : readers) reader.send(HttpResponse::shared(snapshot.screen, kJsonType));
      } catch (const MainGateClosed&) {
        for (auto& reader : readers) reader.send(errorAnswer(RequestError{503, "the application is ending"}));
      } catch (const std::exception& error) {
        for (auto& reader : readers) reader.send(errorAnswer(RequestError{500, error.what()}));
      }
      lock.lock();
    }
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
      if (lookNow || queue.tasksStarted() != state_->tasksSeen ||
          Clock::now() - lastLook >= kScreenLookAnyway) {
        lastLook = Clock::now();
        // The time of the description itself: a wait for the main queue behind a long task is not its cost.
        Clock::duration describing{};
        try {
          describing = gate_->await([state = state_] {
            const auto start = Clock::now();
            state->snapshot();
            return Clock::now() - start;
          });
        } catch (const MainGateClosed&) {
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

  WebHostConfiguration configuration_;
  const bool onLoopback_ = platform::isLoopbackHost(configuration_.bindAddress);
  // This start's name under "localhost"; empty when served elsewhere than 127.0.0.1 or ::1.
  const std::string siteName_;
  std::optional<HeldPort> heldPort_;
  const PageKey key_;
  const std::string instance_;
  std::shared_ptr<ScreenFeed> feed_;
  std::shared_ptr<MainState> state_;
  std::shared_ptr<MainGate> gate_ = MainGate::make();
  std::unique_ptr<HttpServer> http_;
  // Read by the server's threads from the first request on, which may come before start() has returned.
  std::atomic<int> port_ = -1;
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

std::optional<std::string> policySourceOf(std::string_view addressTemplate) {
  const auto schemeEnd = addressTemplate.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string scheme(addressTemplate.substr(0, schemeEnd));
  std::ranges::transform(scheme, scheme.begin(),
                         [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = addressTemplate.substr(schemeEnd + 3);
  std::string server(rest.substr(0, rest.find_first_of("/?#")));
  // A template's choice of server names ("{s}.tiles.example") is any name there.
  if (server.starts_with("{s}.")) server.replace(0, 3, "*");
  const auto plain = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' ||
           c == ']' || c == '*';
  };
  const std::string_view name = std::string_view(server).substr(server.starts_with("*.") ? 2 : 0);
  if (name.empty() || name.front() == ':' || !std::ranges::all_of(server, plain) ||
      name.find('*') != std::string_view::npos)
    return std::nullopt;
  return scheme + "://" + server;
}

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

std::string WebHost::addressToOpen(const std::string& path) const {
  return server_->addressToOpen(path);
}

std::size_t WebHost::waitingPageCount() const {
  return server_->waitingPageCount();
}

}  // namespace platform::web
