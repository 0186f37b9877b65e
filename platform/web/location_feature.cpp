// The person's position in the page, lent to the platform's location: the screen's "browser.wantsPosition"
// says whether the page should send the browser's position. (The system's location question is drawn in
// the device, and answered there like any tap.)
//
//   POST /api/location             {"latitude", "longitude"}: the browser's position

#include "platform/location/location_manager.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"

namespace platform::web {
namespace {

using nlohmann::json;

class LocationFeature : public DeviceFeature {
 public:
  explicit LocationFeature(FeatureHost& host) : host_(host) {}

  std::vector<HttpRoute> routes() override {
    return {
        mainRoute(host_, "POST", "/api/location", takePosition(), kMaxRequestBody),
    };
  }

  void describe(json& browser, BrowserPage&) override {
    browser["wantsPosition"] = platform::location::browser_position::isWanted();
  }

 private:
  PreparedHandler takePosition() {
    return [&host = host_](const HttpRequest& request) -> MainWork {
      const json body = parseBody(request);
      if (!body.contains("latitude") || !body["latitude"].is_number() || !body.contains("longitude") ||
          !body["longitude"].is_number()) {
        throw RequestError{400, "send {\"latitude\": number, \"longitude\": number}"};
      }
      const platform::location::Coordinate2D position{body["latitude"].get<double>(),
                                                      body["longitude"].get<double>()};
      if (!platform::location::isValidCoordinate(position)) {
        throw RequestError{400, "the position is outside ±90 latitude and ±180 longitude"};
      }
      return [&host, position] {
        platform::location::browser_position::update(position);
        host.lookAtTheScreenNow();
        return done();
      };
    };
  }

  FeatureHost& host_;
};

}  // namespace

std::shared_ptr<DeviceFeature> makeLocationFeature(FeatureHost& host) {
  return std::make_shared<LocationFeature>(host);
}

}  // namespace platform::web
