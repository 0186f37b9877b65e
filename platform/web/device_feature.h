#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/web/http_server.h"

// How the browser host lends the person's devices to the platform: each device feature (the camera, the
// location, sign-in, the settings, mail, ...) brings its own routes and its own share of the "browser" part
// of the screen, and lives in a file of its own.
namespace platform::web {

// What every device feature shares of the page: main thread only.
class BrowserPage {
 public:
  // The page the last input came from ("X-Page"): what the application opens or asks goes to it.
  const std::string& lastInputPage() const { return lastInputPage_; }
  void setLastInputPage(std::string page) { lastInputPage_ = std::move(page); }

  // A feature waits for the page's answer (a question, a picture): the screen names the page that should
  // give it, the page the last input came from.
  void askThePage() { asked_ = true; }

  // A line for the person to read under the device now: the page's words `reason`, filled in with
  // `fillings`. It belongs to the moment: the next input ends it (see endTheMoment), or kMomentSeconds.
  void sayForTheMoment(const std::string& reason, std::vector<std::string> fillings);
  void endTheMoment() { moment_.clear(); }

  // The host around the features' descriptions: what the page is asked ("page") and the moment's lines.
  void beginDescription() { asked_ = false; }
  void finishDescription(nlohmann::json& browser);

 private:
  struct MomentLine {
    nlohmann::json words;  // {"reason", "fillings"}
    double since;
  };
  std::string lastInputPage_;
  bool asked_ = false;
  std::vector<MomentLine> moment_;
};

// The work a route has for the main queue, made from its request on a server thread; it gives the answer,
// or throws RequestError.
using MainWork = std::function<HttpResponse()>;
using PreparedHandler = std::function<MainWork(const HttpRequest&)>;

// What the host lends its device features.
class FeatureHost {
 public:
  // "http://127.0.0.1:8080/"
  virtual std::string url() const = 0;
  // A change the watcher of waiting pages would only see at its next look: they are answered at once.
  virtual void lookAtTheScreenNow() = 0;
  // Main thread only.
  virtual BrowserPage& page() = 0;
  // A handler that reads its request on the server's thread (`prepare`, whose throws are answered) and
  // answers with what the work it gives makes on the main queue.
  virtual HttpRoute::Handler onMainQueue(PreparedHandler prepare) = 0;

 protected:
  ~FeatureHost() = default;
};

class DeviceFeature {
 public:
  virtual ~DeviceFeature() = default;
  // Its routes; their handlers run on the server's threads.
  virtual std::vector<HttpRoute> routes() = 0;
  // Main thread: its share of the screen's "browser" part.
  virtual void describe(nlohmann::json& browser, BrowserPage& page) {}
  // Lends the platform the device while the host serves, and takes it back when the host goes.
  virtual void lend() {}
  virtual void takeBack() {}
};

// A route whose work runs on the main queue.
inline HttpRoute mainRoute(FeatureHost& host, std::string method, std::string path, PreparedHandler prepare,
                           std::size_t bodyCap = 0, bool prefix = false) {
  return {std::move(method), std::move(path), prefix, bodyCap, host.onMainQueue(std::move(prepare))};
}

// The host's page of the application's settings.
inline constexpr const char* kSettingsPath = "/settings";

// The device features, in the order they describe their share of the screen.
// `incomingURL` takes an address coming back into the application (see WebHostConfiguration).
std::shared_ptr<DeviceFeature> makeSignInFeature(FeatureHost& host,
                                                 std::function<bool(const std::string&)> incomingURL);
std::shared_ptr<DeviceFeature> makeCameraFeature(FeatureHost& host);
std::shared_ptr<DeviceFeature> makeLocationFeature(FeatureHost& host);
std::shared_ptr<DeviceFeature> makeSettingsFeature(FeatureHost& host);
std::shared_ptr<DeviceFeature> makeSharingFeature();
std::shared_ptr<DeviceFeature> makeMailFeature(FeatureHost& host);
// The page's own files: its HTML, scripts, styles, the map library and the images it shows. Last: it
// answers every path no other route takes.
std::shared_ptr<DeviceFeature> makePageFiles(std::vector<std::filesystem::path> directories);

}  // namespace platform::web
