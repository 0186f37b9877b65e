/*
 * Tests describeSettings and changeSetting against a device profile that the fixture sets: camera
 * denied, photo library restricted, location not yet determined, language German. The settings
 * JSON lists each permission with its current answer and the choices it offers. A change reaches
 * the media privacy status, or the location status and its managers' delegates, before
 * changeSetting returns. An answer that is not among the choices throws SettingsError and leaves
 * the answers as they were. Location state is reset before and after each test so that one test's
 * answer does not carry into the next.
 */
#include "platform/web/settings_page.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/location/location_manager.h"
#include "platform/media/privacy.h"
#include "support/fresh_container.h"

namespace platform::web {
namespace {

namespace media = platform::media;
namespace location = platform::location;

class SettingsPage : public ::testing::Test {
 protected:
  // The profile is set before any test reads it, so the first answers shown are the device's own.
  SettingsPage() {
    DeviceProfile profile = DeviceProfile::forTestContainer();
    profile.cameraAccess = "denied";
    profile.photoLibraryAccess = "restricted";
    profile.locationAuthorization = "notDetermined";
    profile.language = "de";
    DeviceProfile::setForTesting(profile);
    location::resetForTesting();
  }
  ~SettingsPage() override { location::resetForTesting(); }

  // access → its answer as the page shows it, with its choices joined by blanks.
  std::map<std::string, std::pair<std::string, std::string>> shown() {
    std::map<std::string, std::pair<std::string, std::string>> rows;
    const nlohmann::json settings = describeSettings();
    for (const auto& permission : settings["permissions"]) {
      // Choices are joined with single blanks; a permission that offers none yields "", as the
      // restricted photo library does.
      std::string choices;
      for (const auto& choice : permission["choices"])
        choices += (choices.empty() ? "" : " ") + choice.get<std::string>();
      // Keyed by access name, so rows["camera"] holds the pair of answer and joined choices.
      rows[permission["access"].get<std::string>()] = {permission["answer"].get<std::string>(), choices};
    }
    return rows;
  }

  FreshContainer container;
};

struct Listener : location::LocationManagerDelegate {
  std::vector<location::AuthorizationStatus> changes;
  void didChangeAuthorization(location::LocationManager&, location::AuthorizationStatus status) override {
    changes.push_back(status);
  }
};

TEST_F(SettingsPage, ShowsTheDevicesFirstAnswersThenTheKeptOnes) {
  EXPECT_EQ(describeSettings()["language"], "de");
  auto rows = shown();
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(rows["camera"], Row("denied", "notDetermined denied authorized"));
  EXPECT_EQ(rows["photoLibrary"], Row("restricted", ""))
      << "a restricted access offers nothing to choose";
  EXPECT_EQ(rows["location"].first, "notDetermined");

  changeSetting("camera", "authorized");
  EXPECT_EQ(media::Privacy::status(media::PrivacyResource::camera), media::AuthorizationStatus::authorized);
  EXPECT_EQ(shown()["camera"].first, "authorized");
  // The choices offer notDetermined even though the device first answered denied, so the person
  // can be asked again.
  changeSetting("camera", "notDetermined");
  EXPECT_EQ(media::Privacy::status(media::PrivacyResource::camera), media::AuthorizationStatus::notDetermined)
      << "asked again, although the device's first answer was denied";
}

TEST_F(SettingsPage, ALocationChangeIsHeardByTheManagersAtOnce) {
  location::LocationManager manager;
  auto listener = std::make_shared<Listener>();
  // The listener is shared, so it outlives the change that calls it; the test keeps its own
  // pointer to read the changes.
  manager.delegate = listener;
  changeSetting("location", "whenInUse");
  // The page's name whenInUse becomes the status authorizedWhenInUse.
  EXPECT_EQ(location::LocationManager::authorizationStatus(), location::AuthorizationStatus::authorizedWhenInUse);
  // Exactly one change is heard, and it is heard before changeSetting returns, since nothing waits
  // between them.
  EXPECT_EQ(listener->changes, std::vector{location::AuthorizationStatus::authorizedWhenInUse});
  EXPECT_EQ(shown()["location"].first, "whenInUse");
}

TEST_F(SettingsPage, RefusesWhatItDoesNotOffer) {
  // Each case is an answer this page does not accept: an access it does not list, an answer
  // outside an access's choices, or any answer for the restricted photo library, which offers
  // none.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"microphone", "authorized"},   {"camera", "always"},       {"camera", "restricted"},
      {"location", "authorized"},     {"photoLibrary", "denied"},  // restricted on this device
      {"camera", ""},
  };
  for (const auto& [access, answer] : cases) {
    EXPECT_THROW(changeSetting(access, answer), SettingsError) << access << " " << answer;
  }
  // The refused changes left no trace: both answers are still the device's first ones.
  EXPECT_EQ(shown()["camera"].first, "denied");
  EXPECT_EQ(shown()["photoLibrary"].first, "restricted");
}

}  // namespace
}  // namespace platform::web
