/*
 * Keeps a fixed list of three accesses with the answers each may take, reads each one's current
 * answer from the media privacy store or the location manager, and turns an answer's text back
 * into a status by matching it against each status's own name. describeSettings and changeSetting
 * both walk that one list, so an access added there must also be handled in currentAnswer and
 * changeSetting.
 */
#include "platform/web/settings_page.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/location/location_manager.h"
#include "platform/media/privacy.h"

namespace platform::web {
namespace {

using nlohmann::json;
namespace media = platform::media;
namespace location = platform::location;

struct Access {
  const char* name;
  std::vector<std::string> choices;
};

const std::vector<Access>& accesses() {
  static const std::vector<Access> all = {
      {"camera", {"notDetermined", "denied", "authorized"}},
      {"photoLibrary", {"notDetermined", "denied", "limited", "authorized"}},
      {"location", {"notDetermined", "denied", "whenInUse", "always"}},
  };
  return all;
}

// Any name other than "camera" or "photoLibrary" is read as the location; changeSetting checks the
// name against accesses() first, so from there only "location" reaches that branch.
std::string currentAnswer(const std::string& access) {
  if (access == "camera") return media::authorizationStatusName(media::Privacy::status(media::PrivacyResource::camera));
  if (access == "photoLibrary")
    return media::authorizationStatusName(media::Privacy::status(media::PrivacyResource::photoLibrary));
  return std::string(location::profileName(location::LocationManager::authorizationStatus()));
}

// The answer has already been checked against the access's choices, so "limited" only arrives here
// for the photo library.
media::AuthorizationStatus mediaStatusNamed(const std::string& answer) {
  for (auto status : {media::AuthorizationStatus::notDetermined, media::AuthorizationStatus::denied,
                      media::AuthorizationStatus::authorized, media::AuthorizationStatus::limited}) {
    if (answer == media::authorizationStatusName(status)) return status;
  }
  throw SettingsError("unknown answer " + answer);
}

location::AuthorizationStatus locationStatusNamed(const std::string& answer) {
  for (auto status : {location::AuthorizationStatus::notDetermined, location::AuthorizationStatus::denied,
                      location::AuthorizationStatus::authorizedWhenInUse,
                      location::AuthorizationStatus::authorizedAlways}) {
    if (answer == location::profileName(status)) return status;
  }
  throw SettingsError("unknown answer " + answer);
}

}  // namespace

json describeSettings() {
  json permissions = json::array();
  for (const auto& access : accesses()) {
    const std::string answer = currentAnswer(access.name);
    permissions.push_back({{"access", access.name},
                           {"answer", answer},
                           {"choices", answer == "restricted" ? json::array() : json(access.choices)}});
  }
  return {{"application", Bundle::main().infoString("CFBundleDisplayName").value_or("")},
          {"language", DeviceProfile::current().language},
          {"permissions", std::move(permissions)}};
}

void changeSetting(const std::string& access, const std::string& answer) {
  auto found = std::find_if(accesses().begin(), accesses().end(),
                            [&](const Access& known) { return access == known.name; });
  if (found == accesses().end()) throw SettingsError("no access named \"" + access + "\"");
  // This check comes before the choices check, so a restricted access reports that it is
  // restricted rather than that the answer is not offered.
  if (currentAnswer(access) == "restricted")
    throw SettingsError("the access to " + access + " is restricted on this device");
  if (std::find(found->choices.begin(), found->choices.end(), answer) == found->choices.end())
    throw SettingsError("\"" + answer + "\" is not an answer for " + access);
  if (access == "camera") return media::Privacy::setStatus(media::PrivacyResource::camera, mediaStatusNamed(answer));
  if (access == "photoLibrary")
    return media::Privacy::setStatus(media::PrivacyResource::photoLibrary, mediaStatusNamed(answer));
  // Reached only for "location", since the first check refuses any name outside the list and the
  // two media names return above.
  location::changeAuthorization(locationStatusNamed(answer));
}

}  // namespace platform::web
