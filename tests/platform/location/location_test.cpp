/*
 * Tests the simulated location permission and position. A DeviceProfile set per test supplies the
 * starting authorization, an optional scripted prompt answer, the language and coordinates. A
 * request made while not determined shows a system question drawn above the screens, and its
 * answer is kept in permissions.json in the container and from then on wins over the profile.
 * Every status change reaches the manager's delegate, and positions can instead come from the
 * browser when the profile says so. The fixture clears location state and the application before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/permission_answers.h"
#include "platform/location/location_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"
#include "support/small_disk.h"

namespace {

using platform::DeviceProfile;
using platform::location::AuthorizationStatus;
using platform::location::LocationManager;
namespace system_prompt = platform::location::system_prompt;
namespace browser_position = platform::location::browser_position;

class LocationTest : public ::testing::Test {
 protected:
  // Resetting on both construction and destruction keeps a question, a kept answer or a screen
  // from one test out of the next.
  LocationTest() {
    platform::location::resetForTesting();
    platform::ui::Application::shared().reset();
  }
  ~LocationTest() override {
    platform::location::resetForTesting();
    platform::ui::Application::shared().reset();
  }

  // With an empty answer the question stays up for the buttons or system_prompt::answer; "allow"
  // or "deny" lets the profile answer without drawing it.
  void useProfile(const std::string& authorization, const std::string& answer = "",
                  const std::string& language = "en") {
    DeviceProfile profile;
    profile.language = language;
    profile.locationAuthorization = authorization;
    profile.locationPromptAnswer = answer;
    profile.latitude = 48.1;
    profile.longitude = 11.5;
    DeviceProfile::setForTesting(profile);
    // Forgetting the kept "location" answer makes the profile's authorization the starting status
    // again.
    platform::permission_answers::forget("location");
  }

  // The texts of the system's question drawn above the screens, in order; none while none shows.
  std::vector<std::string> questionOnScreen() {
    std::vector<std::string> texts;
    // Null when no question is drawn, which leaves the list empty.
    if (auto* prompt = driver.findByAccessibilityId("systemPrompt")) {
      prompt->forEachInTree([&](platform::ui::View& view) {
        // Empty labels are skipped and buttons add their titles, so the list follows the tree
        // walk: question, then the deny and allow buttons.
        if (auto* label = dynamic_cast<platform::ui::Label*>(&view); label && !label->text().empty())
          texts.push_back(label->text());
        if (auto* button = dynamic_cast<platform::ui::Button*>(&view))
          texts.push_back(button->currentTitle());
      });
    }
    return texts;
  }

  FreshContainer container;
  platform::ui::TestDriver driver;
};

// Records every status change and the newest latitude of each update, so tests compare whole
// sequences.
struct Listener : platform::location::LocationManagerDelegate {
  std::vector<AuthorizationStatus> changes;
  std::vector<double> latitudes;
  void didChangeAuthorization(LocationManager&, AuthorizationStatus status) override {
    changes.push_back(status);
  }
  void didUpdateLocations(LocationManager&,
                          const std::vector<platform::location::Location>& locations) override {
    // Only the last location of a batch counts as the current position.
    latitudes.push_back(locations.back().coordinate.latitude);
  }
};

TEST_F(LocationTest, APromptWhileNotDeterminedKeepsThePersonsAnswer) {
  struct Case {
    bool always;
    bool allowed;
    AuthorizationStatus status;
    const char* kept;
  };
  // A when-in-use request allowed is kept as "whenInUse", an always request allowed as "always", a
  // denial as "denied".
  for (const Case& c : {Case{false, true, AuthorizationStatus::authorizedWhenInUse, "whenInUse"},
                        Case{true, true, AuthorizationStatus::authorizedAlways, "always"},
                        Case{false, false, AuthorizationStatus::denied, "denied"}}) {
    // Called per case, so the answer kept by the previous case is forgotten before the next asks.
    useProfile("notDetermined");
    LocationManager manager;
    auto listener = std::make_shared<Listener>();
    manager.delegate = listener;
    EXPECT_FALSE(manager.location()) << "no position before the answer";
    c.always ? manager.requestAlwaysAuthorization() : manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(system_prompt::isShowing());
    // A second request while the question shows does not replace it: asksForAlways still reports
    // the first request's kind.
    manager.requestWhenInUseAuthorization();  // one prompt at a time
    EXPECT_EQ(system_prompt::asksForAlways(), c.always);
    system_prompt::answer(c.allowed);
    EXPECT_FALSE(system_prompt::isShowing());
    EXPECT_EQ(LocationManager::authorizationStatus(), c.status);
    // Exactly one change is heard per answer.
    EXPECT_EQ(listener->changes, std::vector<AuthorizationStatus>{c.status});
    // Parsed without exceptions; a missing file is read as an empty string.
    auto kept = nlohmann::json::parse(platform::readFile(container.root() / "permissions.json").value_or(""),
                                      nullptr, false);
    EXPECT_EQ(kept.value("location", ""), c.kept) << "kept with the other access answers";
    EXPECT_EQ(manager.location().has_value(), c.allowed);
  }
}

// The profile starts denied, but a change made as if in the settings is kept and wins over it.
TEST_F(LocationTest, AKeptAnswerWinsOverTheProfileAndAChangeIsHeard) {
  useProfile("denied");
  LocationManager manager;
  auto listener = std::make_shared<Listener>();
  manager.delegate = listener;
  platform::location::changeAuthorization(AuthorizationStatus::authorizedWhenInUse);
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
  EXPECT_EQ(listener->changes, std::vector<AuthorizationStatus>{AuthorizationStatus::authorizedWhenInUse});
  ASSERT_TRUE(manager.location());

  // Setting the status back to notDetermined makes a request ask again, so the kept status, not
  // the profile, decides whether to ask.
  platform::location::changeAuthorization(AuthorizationStatus::notDetermined);
  manager.requestWhenInUseAuthorization();
  EXPECT_TRUE(system_prompt::isShowing()) << "asked again, although the profile's first answer was denied";
  system_prompt::answer(false);
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::denied);
}

TEST_F(LocationTest, AnAnswerGivenInTheSettingsEndsTheQuestionStillShowing) {
  struct Case {
    AuthorizationStatus settingsAnswer;
    bool stillAsking;
  };
  // A settings answer of when-in-use or denied closes the showing question; notDetermined leaves
  // it up.
  for (const Case& c : {Case{AuthorizationStatus::authorizedWhenInUse, false},
                        Case{AuthorizationStatus::denied, false}, Case{AuthorizationStatus::notDetermined, true}}) {
    const auto name = platform::location::profileName(c.settingsAnswer);
    useProfile("notDetermined");
    // Clears the question that the notDetermined case leaves showing.
    platform::location::resetForTesting();
    LocationManager manager;
    manager.requestWhenInUseAuthorization();
    ASSERT_TRUE(system_prompt::isShowing()) << name;
    platform::location::changeAuthorization(c.settingsAnswer);
    EXPECT_EQ(system_prompt::isShowing(), c.stillAsking) << name;
    // A late answer to the question no longer shown changes nothing.
    system_prompt::answer(c.settingsAnswer == AuthorizationStatus::denied);
    // For when-in-use the late answer(false) is ignored and the status stays when-in-use; for
    // notDetermined the question is still up, so answer(false) takes effect and gives denied.
    EXPECT_EQ(LocationManager::authorizationStatus(),
              c.stillAsking ? AuthorizationStatus::denied : c.settingsAnswer) << name;
  }
}

TEST_F(LocationTest, OnlyANotDeterminedStatusAsks) {
  // Every decided status, restricted included, skips the question for either kind of request.
  for (const char* status : {"denied", "restricted", "whenInUse", "always"}) {
    useProfile(status);
    LocationManager manager;
    manager.requestAlwaysAuthorization();
    manager.requestWhenInUseAuthorization();
    EXPECT_FALSE(system_prompt::isShowing()) << status;
  }
}

// The person answers in the device, at the system's question drawn above every screen in the device's
// language, as the camera and photo questions are.
TEST_F(LocationTest, TheQuestionIsDrawnInTheDevicesLanguageAndItsButtonsAnswerIt) {
  struct Case {
    std::string language;
    const char* button;
    AuthorizationStatus status;
    std::vector<std::string> texts;
  };
  // The English case taps allow and expects when-in-use; the German case taps deny and expects
  // denied, with texts in question, deny, allow order.
  const std::vector<Case> cases = {
      {"en", "systemPrompt.allow", AuthorizationStatus::authorizedWhenInUse,
       {"Allow \u201CFTQ\u201D to use your location?", "Don't Allow", "Allow"}},
      {"de", "systemPrompt.deny", AuthorizationStatus::denied,
       {"\u201EFTQ\u201C erlauben, deinen Standort zu verwenden?", "Nicht erlauben", "Erlauben"}},
  };
  for (const Case& c : cases) {
    useProfile("notDetermined", "", c.language);
    LocationManager manager;
    manager.requestWhenInUseAuthorization();
    EXPECT_EQ(questionOnScreen(), c.texts) << c.language;
    // tap returns false when no view has that id, and ASSERT ends the test there.
    ASSERT_TRUE(driver.tap(c.button)) << c.language;
    EXPECT_EQ(LocationManager::authorizationStatus(), c.status) << c.language;
    EXPECT_FALSE(system_prompt::isShowing()) << c.language;
    // Answering by button must also take the drawn question off the screen.
    EXPECT_TRUE(questionOnScreen().empty()) << c.language;
  }
}

// However the question ends without its buttons (the settings page, the profile's answer), the drawn
// question goes with it; the profile's answer is given unseen.
TEST_F(LocationTest, TheDrawnQuestionGoesWhenAnsweredElsewhere) {
  useProfile("notDetermined");
  LocationManager manager;
  manager.requestWhenInUseAuthorization();
  ASSERT_FALSE(questionOnScreen().empty());
  // A settings answer removes the drawn question too.
  platform::location::changeAuthorization(AuthorizationStatus::denied);
  EXPECT_TRUE(questionOnScreen().empty()) << "answered in the settings";

  useProfile("notDetermined");
  // The same manager asks again because useProfile forgot the kept answer.
  manager.requestWhenInUseAuthorization();
  ASSERT_FALSE(questionOnScreen().empty());
  system_prompt::answer(true);
  EXPECT_TRUE(questionOnScreen().empty()) << "answered by the page or a test";

  // With a scripted "allow" nothing is drawn, and the answer lands only on a later main-queue
  // turn.
  useProfile("notDetermined", "allow");
  manager.requestWhenInUseAuthorization();
  EXPECT_TRUE(questionOnScreen().empty()) << "the profile answers without asking";
  platform::MainQueue::shared().runUntilIdle();
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
}

// An answer the device cannot keep (its storage full) holds until the application ends, and the person is
// told so in the device.
TEST(LocationOnAFullDisk, AnAnswerThatCannotBeKeptHoldsAndThePersonIsTold) {
  // A 256 KiB disk; the test is skipped where one cannot be mounted, and it builds and later
  // resets its own state because it is no fixture test.
  SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
  FreshContainer container(disk.path());
  platform::location::resetForTesting();
  platform::ui::Application::shared().reset();
  DeviceProfile profile;
  profile.locationAuthorization = "notDetermined";
  DeviceProfile::setForTesting(profile);
  platform::ui::TestDriver driver;
  // Filling the disk before asking makes writing permissions.json fail.
  disk.fill();
  LocationManager manager;
  manager.requestWhenInUseAuthorization();
  ASSERT_TRUE(driver.tap("systemPrompt.allow"));
  platform::MainQueue::shared().runUntilIdle();
  // The answer holds in memory while no file exists, and a systemNotice with an OK button tells
  // the person; tapping OK closes it.
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
  EXPECT_FALSE(std::filesystem::exists(container.root() / "permissions.json"));
  EXPECT_TRUE(driver.findByAccessibilityId("systemNotice"));
  ASSERT_TRUE(driver.tap("systemNotice.ok"));
  EXPECT_FALSE(driver.findByAccessibilityId("systemNotice"));
  platform::location::resetForTesting();
  platform::ui::Application::shared().reset();
}

TEST_F(LocationTest, TheProfilesAnswerComesOnALaterTurn) {
  useProfile("notDetermined", "deny");
  LocationManager manager;
  manager.requestWhenInUseAuthorization();
  // The scripted answer is not applied inside the request; the status stays notDetermined until
  // the main queue runs.
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::notDetermined);
  platform::MainQueue::shared().runUntilIdle();
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::denied);
  EXPECT_FALSE(system_prompt::isShowing());
}

// Sets the profile directly so locationFromBrowser is on with when-in-use already granted.
TEST_F(LocationTest, TheBrowsersPositionIsTheDevicesWhenTheProfileSaysSo) {
  DeviceProfile profile;
  profile.locationAuthorization = "whenInUse";
  profile.locationFromBrowser = true;
  DeviceProfile::setForTesting(profile);
  LocationManager manager;
  auto listener = std::make_shared<Listener>();
  manager.delegate = listener;
  manager.startUpdatingLocation();
  EXPECT_TRUE(browser_position::isWanted());
  EXPECT_FALSE(manager.location()) << "nothing until the browser answers";
  // A latitude of 91 is out of range and a NaN latitude is no number; both are dropped.
  browser_position::update({91, 0});
  browser_position::update({std::nan(""), 0});
  EXPECT_FALSE(manager.location()) << "impossible positions are ignored";
  // The first valid position becomes the location and is heard once, as latitude 52.5.
  browser_position::update({52.5, 13.4});
  ASSERT_TRUE(manager.location());
  EXPECT_EQ(manager.location()->coordinate, (platform::location::Coordinate2D{52.5, 13.4}));
  EXPECT_EQ(listener->latitudes, std::vector<double>{52.5});
  manager.stopUpdatingLocation();
  // After stopUpdatingLocation this update reaches no delegate.
  browser_position::update({52.6, 13.4});
  EXPECT_EQ(listener->latitudes, std::vector<double>{52.5}) << "a stopped manager hears nothing";

  // Once the profile says denied, the browser's position is no longer wanted and location() is
  // empty, although 52.5 was the last one heard.
  profile.locationAuthorization = "denied";
  DeviceProfile::setForTesting(profile);
  EXPECT_FALSE(browser_position::isWanted());
  EXPECT_FALSE(manager.location());
}

TEST_F(LocationTest, TheProfileReadsOnlyValidPositions) {
  struct Case {
    const char* json;
    bool known;
  };
  // Only the first case has a position: latitude 90.5 is out of range, a missing longitude, a
  // latitude written as a string and an array all leave it unknown.
  for (const Case& c : {Case{R"({"location": {"latitude": 48.1, "longitude": 11.5}})", true},
                        Case{R"({"location": {"latitude": 90.5, "longitude": 11.5}})", false},
                        Case{R"({"location": {"latitude": 48.1}})", false},
                        Case{R"({"location": {"latitude": "48.1", "longitude": 11.5}})", false},
                        Case{R"({"location": [48.1, 11.5]})", false}}) {
    auto profile = DeviceProfile::fromJSON(c.json);
    // Every case still gives a profile; only the position is missing.
    ASSERT_TRUE(profile) << c.json;
    EXPECT_EQ(profile->latitude.has_value(), c.known) << c.json;
    if (c.known) {
      // A profile with a position must survive toJSON and fromJSON unchanged.
      auto again = DeviceProfile::fromJSON(profile->toJSON());
      ASSERT_TRUE(again);
      EXPECT_EQ(*again, *profile);
    }
  }
}

}  // namespace
