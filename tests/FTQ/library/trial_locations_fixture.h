/*
 * Drives the trial-locations screens end to end against a directions service the test scripts.
 * ScriptedDirections runs an HTTP server on loopback in its own thread and answers each request
 * with a reply chosen by the test. TrialLocationsTest resets the app's shared state, installs a
 * device profile and points the directions settings at that server before any screen opens. Tests
 * store assessments, then reach the selector with showSelector or the map with openMap, and act
 * through the TestDriver. ScriptedDirections' mutex guards the answer, the held destination and
 * the request log, which both the server thread and the test thread touch.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/app/app_fixture.h"
#include "FTQ/library/AssessmentLocationSelectorVC.h"
#include "FTQ/library/TreatmentLocationVC.h"
#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/location/location_manager.h"
#include "platform/net/http_client.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/activity_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"
#include "tools/local_directions/local_directions_service.h"

namespace ftq::testing {

// A directions service whose answers the test writes: each request is answered by `answer` (origin and
// destination in, status and body out); a destination in `held` waits until release() (bounded).
class ScriptedDirections {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  using Answer = std::function<Reply(const std::string& origin, const std::string& destination)>;

  // The handler is registered before binding, so no request can arrive unanswered. The loop that
  // spins until the server runs lets port() and the first request be used as soon as the
  // constructor returns.
  ScriptedDirections() {
    server_.Get("/maps/api/directions/json",
                [this](const httplib::Request& request, httplib::Response& response) {
                  const std::string origin = request.get_param_value("origin");
                  const std::string destination = request.get_param_value("destination");
                  Answer answer;
                  {
                    std::unique_lock lock(mutex_);
                    // Every request is logged by destination before any hold, so a held request
                    // already shows in requests().
                    requests_.push_back(destination);
                    if (destination == held_)
                      released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
                    // The answer is copied under the lock after the wait, so an answer set while a
                    // request was held is the one that replies.
                    answer = answer_;
                  }
                  // The answer runs outside the lock, so setAnswer and requests() are not blocked
                  // while it builds the body. With no answer set, the reply is 404 with "{}".
                  const Reply reply = answer ? answer(origin, destination) : Reply{404, "{}"};
                  response.status = reply.status;
                  response.set_content(reply.body, "application/json");
                });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // Releasing first wakes any handler waiting in wait_for. Without it, stop and join could wait
  // out the ten-second bound.
  ~ScriptedDirections() {
    release();
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  void setAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Only one destination can be held at a time. A later hold replaces the earlier one and closes
  // the latch again.
  void hold(const std::string& destination) {
    std::lock_guard lock(mutex_);
    held_ = destination;
    release_ = false;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      // The flag is set under the lock before notifying, so a waiter that checks its predicate
      // cannot miss the release.
      release_ = true;
    }
    released_.notify_all();
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // {"status":"OK", "routes":[{"overview_polyline":{"points":...},"legs":[{"distance","duration"}]}]}
  static std::string route(const std::string& points, long metres, long seconds) {
    // Builds the smallest success body the map reads. For example, route(p, 12345, 3725) gives one
    // leg with distance 12345 and duration 3725.
    nlohmann::json leg = {{"distance", {{"value", metres}}}, {"duration", {{"value", seconds}}}};
    return nlohmann::json{{"status", "OK"},
                          {"routes", {{{"overview_polyline", {{"points", points}}}, {"legs", {leg}}}}}}
        .dump();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  Answer answer_;
  std::string held_;
  // The latch starts open, so nothing waits until hold() is called.
  bool release_ = true;
  std::vector<std::string> requests_;
};

// The home screen's road to the trial locations: stored assessments, the location selector in the
// navigation stack, the map after Next; the device where the profile puts it and the directions service
// on loopback.
class TrialLocationsTest : public AppFixture {
 protected:
  // The device position the profile reports; tests compare the map camera against it.
  static constexpr double kDeviceLatitude = 48.0;
  static constexpr double kDeviceLongitude = 11.0;

  TrialLocationsTest() {
    // Resets the shared application, location, pasteboard and analytics state so nothing carries
    // over between tests. It then grants when-in-use access and routes directions to the scripted
    // server.
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    platform::location::resetForTesting();
    platform::ui::Pasteboard::general().resetForTesting();
    platform::telemetry::AnalyticsClient::resetForTesting();
    useLocation("whenInUse");
    pointDirectionsAt(directions.port());
  }

  ~TrialLocationsTest() override {
    // In-flight requests finish before the shared state is reset under them.
    platform::net::HTTPClient::waitUntilIdle();
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    platform::location::resetForTesting();
    AppDelegate::setShared(nullptr);
  }

  // With deviceKnown false, latitude and longitude stay unset, so the device has no position. The
  // shared application is reset after the profile is installed, as in the constructor.
  void useLocation(const std::string& authorization, bool deviceKnown = true,
                   const std::string& idiom = "phone") {
    platform::DeviceProfile profile;
    profile.idiom = idiom;
    profile.locationAuthorization = authorization;
    if (deviceKnown) {
      profile.latitude = kDeviceLatitude;
      profile.longitude = kDeviceLongitude;
    }
    platform::DeviceProfile::setForTesting(profile);
    platform::ui::Application::shared().reset();
  }

  static void pointDirectionsAt(int port) {
    auto& bundle = platform::Bundle::main();
    bundle.setInfoValueForTesting(TreatmentLocationVC::kDirectionsSchemeKey, platform::PropertyList("http"));
    bundle.setInfoValueForTesting(TreatmentLocationVC::kDirectionsHostKey,
                                  platform::PropertyList("127.0.0.1:" + std::to_string(port)));
    bundle.setInfoValueForTesting(TreatmentLocationVC::kMapLinkHostKey, platform::PropertyList("maps.test"));
  }

  std::shared_ptr<Assessment> store(const std::string& trial, const std::string& gpsCode,
                                    double dateOffsetDays = 0, const std::string& order = "1") {
    StoredAssessmentPlan plan;
    plan.trialNumber = trial;
    plan.order = order;
    plan.gpsCode = gpsCode;
    // The date is a fixed reference time plus whole days. An offset of 2 gives 800,000,000 +
    // 172,800 seconds. A larger offset is newer, and the selector lists newest first.
    plan.date = platform::Date::fromReferenceDate(800'000'000 + dateOffsetDays * 86400);
    return storeAssessment(delegate, plan);
  }

  // The selector pushed on the navigation stack, on screen.
  std::shared_ptr<AssessmentLocationSelectorVC> showSelector(const std::string& storyboardName = "Main") {
    // Shows the storyboard's initial navigation controller, pushes the selector without animation,
    // and settles so the cards are laid out.
    auto storyboard = platform::ui::Storyboard::load(storyboardName);
    auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateInitialViewController());
    driver.show(navigation);
    auto selector = std::static_pointer_cast<AssessmentLocationSelectorVC>(
        storyboard->instantiateViewController("AssessmentLocationSelectorVC"));
    navigation->pushViewController(selector, false);
    driver.settle();
    return selector;
  }

  platform::ui::CollectionView& cards(AssessmentLocationSelectorVC& selector) {
    return *selector.uiAssessmentCollectionView.lock();
  }
  bool pick(AssessmentLocationSelectorVC& selector, int row) {
    // Picks a card by row in section 0. The result is whether the driver could select it.
    return driver.selectItem(cards(selector), platform::ui::IndexPath{0, row});
  }
  platform::ui::Button& nextButton(AssessmentLocationSelectorVC& selector) {
    return *selector.uiNextBtn.lock();
  }

  // Picks the rows and goes on to the map.
  TreatmentLocationVC* openMap(const std::vector<int>& rows) {
    // Keeps the selector in the member so tests can go back to it. A failed pick is reported with
    // its row.
    selector = showSelector();
    for (int row : rows) EXPECT_TRUE(pick(*selector, row)) << row;
    EXPECT_TRUE(driver.tap("nextButton"));
    driver.settle();
    return driver.visibleAs<TreatmentLocationVC>();
  }

  // The person leaves for the device's settings, gives `answer` for the location there and comes back.
  void answerInSettings(platform::location::AuthorizationStatus answer) {
    // Models leaving for the device settings: the authorization changes while the app is inactive,
    // and the map sees the change when the app becomes active again.
    platform::ui::resignApplicationActive();
    driver.settle();
    platform::location::changeAuthorization(answer);
    platform::ui::becomeApplicationActive();
    driver.settle();
  }

  // Markers are reached by the label "marker " plus their title, as in "marker A1".
  bool tapMarker(const std::string& title) { return driver.tap("marker " + title); }
  // Every answer of the directions service has come and the main queue has run what they posted.
  void deliverReplies() {
    // Replies first finish on the HTTP client and then post work to the main queue. Both steps
    // must run, in this order, before the map is checked.
    platform::net::HTTPClient::waitUntilIdle();
    platform::MainQueue::shared().runUntilIdle();
  }

  static std::string text(const std::weak_ptr<platform::ui::Label>& label) { return label.lock()->text(); }

  // Constructed before the fixture's constructor body runs, so its port is ready for
  // pointDirectionsAt.
  ScriptedDirections directions;
  platform::ui::TestDriver driver;
  std::shared_ptr<AssessmentLocationSelectorVC> selector;
};

}  // namespace ftq::testing
