// The application's page of the system settings, and whether the application is in front: the screen's
// "browser.active" says so, and "browser.applicationName" names the application the settings are of.
//
//   GET  /settings                  the page (opened in place of the application when it opens
//                                   "app-settings:", which makes it resign active)
//   GET  /api/settings              its access answers (see describeSettings)
//   POST /api/settings              {"access", "answer"}: the person changes one; answers the access
//                                   answers as they now are
//   POST /api/application/inactive  the settings page is shown: the application leaves the front
//   POST /api/application/active    the person is back: the application becomes active again

#include "platform/foundation/bundle.h"
#include "platform/ui/application_state.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"
#include "platform/web/settings_page.h"

namespace platform::web {
namespace {

using nlohmann::json;

class SettingsFeature : public DeviceFeature {
 public:
  explicit SettingsFeature(FeatureHost& host) : host_(host) {}

  std::vector<HttpRoute> routes() override {
    return {
        forAnyone(getRoute(kSettingsPath,
                           [this](const HttpRequest&) { return pageFile(files_, "settings.html"); })),
        mainRoute(host_, "GET", "/api/settings", readSettings()),
        mainRoute(host_, "POST", "/api/settings", changeASetting(), kMaxRequestBody),
        // The settings page shown, however the person reached it: the application is no longer in front.
        mainRoute(host_, "POST", "/api/application/inactive",
                  changeTheFront(platform::ui::resignApplicationActive), kMaxRequestBody),
        // Coming back from the settings: the application is in front again.
        mainRoute(host_, "POST", "/api/application/active",
                  changeTheFront(platform::ui::becomeApplicationActive), kMaxRequestBody),
    };
  }

  void describe(json& browser, BrowserPage&) override {
    browser["applicationName"] = platform::Bundle::main().infoString("CFBundleDisplayName").value_or("");
    browser["active"] = platform::ui::isApplicationActive();
  }

 private:
  static PreparedHandler readSettings() {
    return
        [](const HttpRequest&) -> MainWork { return [] { return jsonAnswer(describeSettings().dump()); }; };
  }

  PreparedHandler changeASetting() {
    return [&host = host_](const HttpRequest& request) -> MainWork {
      const json body = parseBody(request);
      if (!body.contains("access") || !body["access"].is_string() || !body.contains("answer") ||
          !body["answer"].is_string()) {
        throw RequestError{400, "send {\"access\": name, \"answer\": answer}"};
      }
      return [&host, access = body["access"].get<std::string>(), answer = body["answer"].get<std::string>()] {
        try {
          changeSetting(access, answer);
        } catch (const SettingsError& error) {
          throw RequestError{422, error.what()};
        }
        host.lookAtTheScreenNow();
        return jsonAnswer(describeSettings().dump());
      };
    };
  }

  PreparedHandler changeTheFront(void (*change)()) {
    return [&host = host_, change](const HttpRequest&) -> MainWork {
      return [&host, change] {
        change();
        host.lookAtTheScreenNow();
        return done();
      };
    };
  }

  FeatureHost& host_;
  SharedFiles files_;
};

}  // namespace

std::shared_ptr<DeviceFeature> makeSettingsFeature(FeatureHost& host) {
  return std::make_shared<SettingsFeature>(host);
}

}  // namespace platform::web
