#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/connection_limits.h"

namespace platform::web {

struct WebHostConfiguration {
  std::string bindAddress = "127.0.0.1";
  int port = 8080;  // 0 takes any free port
  // Searched for storyboards (the /dev list, scene changes) and images before the main bundle.
  std::vector<std::filesystem::path> resourceDirectories{};
  // Called on the main queue with the whole address of a request to /redirect (a sign-in provider sending
  // the person back); true when the application took it.
  std::function<bool(const std::string& url)> incomingURL{};
  // Time and size bounds of requests and connections.
  ConnectionLimits limits{};
};

// Serves the live screens to a browser and feeds its touches back. The page (GET /) draws the key window
// from GET /api/screen and sends input to POST /api/input; /dev lists the storyboards' scenes, which
// POST /api/scene shows. HTTP threads never touch the screens: each read and each input is a task on the
// main queue that the server waits for, so the main queue must be running while the host serves.
//
//   GET  /api/screen[?after=N]  {"instance", "version": N, "screen": ...}; with after=N it waits (up to
//                               20 s) until the drawn screen differs from version N. "instance" names this
//                               run of the host: a restarted host counts its versions anew.
//   POST /api/input             an event (see InputRouter) → {"result", "instance", "version", "screen"}
//   GET  /api/scenes            the storyboards and their scene identifiers
//   POST /api/scene             {"scene": "Storyboard:Identifier"} → shows it as the only screen
//   GET  /images/NAME           an image resource of the bundle
//   GET  /memory-images/N       an image in memory that an image view shows (JPEG, or PNG when it has
//                               transparency)
//   POST /api/camera/picture?request=ID[&cancel]
//                               the page's answer (image/jpeg, also to cancel) to the camera's picture
//                               request ID (the screen's "browser.cameraPicture", an unguessable id): a
//                               whole JPEG of at most 12 MB and 50 megapixels, or with cancel no picture.
//                               A refused picture (422) answers the request with none
//   GET  /outbox/NAME           a message waiting in the mail outbox, as a file to save (message/rfc822);
//                               the screen's "browser.outbox" lists their names
//   GET  /redirect?...          an address coming back into the application (incomingURL), then back to /
//   POST /api/apple-id          {"email", "givenName", "familyName"} or {"cancel": true}: the person's
//                               answer to the pending Apple ID question
//   GET  /settings              the application's page of the system settings (opened in place of the
//                               application when it opens "app-settings:", which makes it resign active)
//   GET  /api/settings          its access answers (see describeSettings)
//   POST /api/settings          {"access", "answer"}: the person changes one → the answers as they now are
//   POST /api/application/active  the person is back: the application becomes active again
//
// The host also lends the sign-in library the person in front of the browser: the provider's sign-in page
// and every address the application opens are handed to the page ("browser" in the screen: pages to open
// in this tab or a new one, and whether an Apple ID question waits), and /redirect is the address the
// provider sends the person back to. A page names itself in the header "X-Page" of its requests; what the
// application opens goes to the page the last input came from: each page to open carries that page's name
// and a number, and is offered for 10 seconds.
//
// What the person reads under the device in the moment ("browser.moment": a file saved to Files, a mail
// that did not go) comes as lines of {"reason", "fillings"}: the page says its words for the reason,
// filled in, in the device's language. Such a line belongs to the moment: it lasts until the next input, or kMomentSeconds.
//
// Many pages may be open at once, and none holds up another: the host serves on libmicrohttpd's
// event-driven threads (see HttpServer), a page waiting for the next screen holds only its socket, and all
// waiting pages share one look at the screen, taken whenever the main queue has run a task since the last
// (and once a second anyway); one description of a screen is sent to every page as one buffer. Readers of
// the screen share its descriptions too, which take at most a third of the main thread. Slow, idle and
// oversized clients are bounded (see ConnectionLimits): a head and a body each have a time limit, a body is
// refused by its length beyond its route's cap (1 MB of JSON, a 12 MB picture) before it is read, and the
// bodies arriving at once may hold a bounded memory (503 beyond). A request refused by its head (another
// site, another host name, a body type another site can send) is answered and its connection closed,
// unread. No page of another site may frame the pages. Up to 64 pages wait at once; when one more asks, the
// page that has waited longest (other than the page the last input came from) is answered at once with the
// screen as it is and "crowdedOut": true, and should ask again a little later. An input's answer carries a
// Server-Timing header: its wait for the main queue ("queue") and its time there ("main").
// How long a line of the moment stays under the device when no input ends it sooner.
inline constexpr double kMomentSeconds = 8;

class WebHost {
 public:
  explicit WebHost(WebHostConfiguration configuration = {});
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Binds and serves on a thread of its own. False, with the reason on the console, when the address
  // cannot be bound; false after stop (a host serves once).
  bool start();
  // Ends waiting requests and stops serving. Safe to call more than once.
  void stop();

  int port() const;
  // "http://127.0.0.1:8080/"
  std::string url() const;
  // How many pages wait for the next screen now.
  std::size_t waitingPageCount() const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace platform::web
