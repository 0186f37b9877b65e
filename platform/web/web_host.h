#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // Servers beyond the host that the page may show images from, as sources of a Content-Security-Policy
  // ("https://tiles.example"); the page's policy allows no others.
  std::vector<std::string> imageSources{};
};

// The server part of an address or address template as a source of a Content-Security-Policy:
// "https://tiles.example/{z}/{x}/{y}.png" → "https://tiles.example", "https://{s}.tiles.example:8443/{z}.png"
// → "https://*.tiles.example:8443". Nothing for what is no http or https address with a plain host and port
// (a user's name before "@", a blank, a ";" or a quote would change the policy).
std::optional<std::string> policySourceOf(std::string_view addressTemplate);

// Serves the live screens to a browser and feeds its touches back. The page (GET /) draws the key window
// from GET /api/screen and sends input to POST /api/input; /dev lists the storyboards' scenes, which
// POST /api/scene shows. HTTP threads never touch the screens, and never wait for them: each read and each
// input is a task on the main queue that answers from there while its request holds only its socket, so the
// main queue must be running while the host serves, and however long it is busy, the host's threads serve
// the rest (the page's files, other pages following the screen).
//
//   GET  /api/screen[?after=N]  {"instance", "version": N, "screen": ...}; with after=N it waits (up to
//                               20 s) until the drawn screen differs from version N. "instance" names this
//                               run of the host: a restarted host counts its versions anew.
//   POST /api/input             an event (see InputRouter) → {"result", "instance", "version", "screen"}
//   GET  /api/scenes            the storyboards and their scene identifiers
//   POST /api/scene             {"scene": "Storyboard:Identifier"} → shows it as the only screen
//
// The person's devices (camera, location, sign-in, settings, mail, what the share sheet gives) are lent to
// the platform by device features, each in a file of its own with its routes and its share of the screen's
// "browser" part (see device_feature.h); the page's own files are served the same way (page_files.cpp).
//
// A page names itself in the header "X-Page" of its requests: what the application opens or asks goes to
// the page the last input came from.
//
// What the person reads under the device in the moment ("browser.moment": a file saved to Files, a mail
// that did not go) comes as lines of {"reason", "fillings"}: the page says its words for the reason,
// filled in, in the device's language. Such a line belongs to the moment: it lasts until the next input, or
// kMomentSeconds.
//
// Only the person who started the host gets in: each start makes a key of 256 random bits, which the address
// to open carries after its "#" (addressToOpen: "/#token=KEY"), so that no browser ever sends it to a server.
// The page keeps it in its origin's storage and shows it on each request as "Authorization: Bearer KEY"
// (see PageKey); no cookie is read. Served on 127.0.0.1 (or ::1), each start has an origin of its own: the
// address to open names the host by a random name under "localhost" ("http://3f9c….localhost:8080/"), which
// browsers resolve to this machine themselves, so that nothing a program serving the port between two starts
// left in the browser (a service worker, a cache, storage) ever sees a later start's key. The other loopback
// address is held on the same port meanwhile (see HeldPort), as browsers try "::1" first. A browser opening
// the host by number or as "localhost" is sent on to the name; programs of the person's own are served at
// "http://127.0.0.1:PORT/" (url()) with the key in the header. A page of an earlier start's name is answered
// as one without the key. Nothing is served as a service worker's script, and the page's policy lets it run
// only the host's own scripts and styles. The page's own files (/, /dev, /settings, /redirect, its scripts
// and styles, /images/, /leaflet/, the pictures in memory under their unguessable addresses) are served to
// anyone; every other route refuses a request without the key 401 from its head ({"error", "reason":
// "keyMissing", "language": the device's}, for the page to say in the device's language what to open) and
// closes its connection, so its body is never read. A connection whose first request shows no key gets that
// one answer and is closed (a picture flood of pipelined requests waits for connections, not beside the
// person's); it must bring its head within a second of its start, and never takes the last of the slots (see
// ConnectionLimits::reservedConnections).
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
  // "http://127.0.0.1:8080/": where programs of the person's own reach the host, and where the sign-in
  // provider sends the person back.
  std::string url() const;
  // The address of the page at `path` that the person opens, on this start's own origin, with this run's
  // key after its "#": "http://3f9c….localhost:8080/dev#token=...". Every route but the page's own files
  // needs the key.
  std::string addressToOpen(const std::string& path = "") const;
  // How many pages wait for the next screen now.
  std::size_t waitingPageCount() const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace platform::web
