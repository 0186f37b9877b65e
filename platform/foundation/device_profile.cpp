#include "device_profile.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <nlohmann/json.hpp>

#include "bounded_json.h"
#include "console.h"
#include "container.h"
#include "file_io.h"

namespace platform {
namespace {

struct ProfileCache {
  std::mutex mutex;
  std::optional<DeviceProfile> testProfile;
  std::filesystem::path loadedRoot;
  std::optional<DeviceProfile> loaded;
};

ProfileCache& cache() {
  static ProfileCache instance;
  return instance;
}

void warn(const std::string& message) {
  console::writeLine("Device profile: " + message);
}

void readText(const nlohmann::json& object, const char* key, std::string& field,
              std::initializer_list<const char*> choices = {}) {
  auto found = object.find(key);
  if (found == object.end()) return;
  if (!found->is_string()) return warn(std::string(key) + " is not a text; ignored");
  std::string value = found->get<std::string>();
  if (choices.size() != 0 && std::find(choices.begin(), choices.end(), value) == choices.end()) {
    return warn(std::string(key) + " \"" + value + "\" is not one of the known values; ignored");
  }
  field = std::move(value);
}

void readFlag(const nlohmann::json& object, const char* key, bool& field) {
  auto found = object.find(key);
  if (found == object.end()) return;
  if (!found->is_boolean()) return warn(std::string(key) + " is not true or false; ignored");
  field = found->get<bool>();
}

void readMailAccount(const nlohmann::json& object, std::optional<MailAccount>& field) {
  auto found = object.find("mailAccount");
  if (found == object.end()) return;
  if (!found->is_object()) return warn("mailAccount is not an object; ignored");
  MailAccount account;
  readText(*found, "address", account.address);
  readText(*found, "name", account.name);
  readText(*found, "outgoingServer", account.outgoingServer);
  readText(*found, "user", account.user);
  readText(*found, "password", account.password);
  if (account.address.empty()) return warn("mailAccount has no address; ignored");
  field = std::move(account);
}

// "location": {"latitude": -90...90, "longitude": -180...180}, both finite, or nothing.
void readPosition(const nlohmann::json& object, DeviceProfile& profile) {
  auto found = object.find("location");
  if (found == object.end() || found->is_null()) return;
  auto number = [&](const char* key, double limit) -> std::optional<double> {
    if (!found->is_object() || !found->contains(key) || !(*found)[key].is_number()) return std::nullopt;
    const double value = (*found)[key].get<double>();
    if (!std::isfinite(value) || value < -limit || value > limit) return std::nullopt;
    return value;
  };
  auto latitude = number("latitude", 90);
  auto longitude = number("longitude", 180);
  if (!latitude || !longitude) return warn("location needs a latitude and a longitude in range; ignored");
  profile.latitude = latitude;
  profile.longitude = longitude;
}

DeviceProfile loadFromContainer(const std::filesystem::path& root) {
  auto text = readFile(root / "device.json");
  if (!text) return DeviceProfile{};
  auto profile = DeviceProfile::fromJSON(*text);
  if (!profile) {
    // Set aside, so that nothing writes over it: it may hold settings the person wants back.
    const auto aside = setDamagedFileAside(root / "device.json");
    warn((root / "device.json").string() + " is damaged (not a JSON object of settings); " +
         (aside ? "it is kept as " + aside->filename().string() : std::string("it stays as it is")) +
         " and the device starts with the defaults");
    return DeviceProfile{};
  }
  // The person may have written the file readable by all; a mail password makes it theirs only.
  if (profile->mailAccount && !profile->mailAccount->password.empty()) restrictToOwner(root / "device.json");
  return *profile;
}

}  // namespace

DeviceProfile DeviceProfile::current() {
  std::filesystem::path root = Container::current().root();
  ProfileCache& state = cache();
  std::lock_guard lock(state.mutex);
  if (state.testProfile) return *state.testProfile;
  if (!state.loaded || state.loadedRoot != root) {
    state.loaded = loadFromContainer(root);
    state.loadedRoot = root;
  }
  return *state.loaded;
}

void DeviceProfile::setForTesting(DeviceProfile profile) {
  std::lock_guard lock(cache().mutex);
  cache().testProfile = std::move(profile);
}

void DeviceProfile::resetForTesting() {
  std::lock_guard lock(cache().mutex);
  cache().testProfile.reset();
  cache().loaded.reset();
}

void DeviceProfile::updateCurrent(DeviceProfile profile) {
  std::lock_guard lock(cache().mutex);
  auto& state = cache();
  if (state.testProfile) {
    state.testProfile = std::move(profile);
  } else {
    state.loaded = std::move(profile);
    state.loadedRoot = Container::current().root();
  }
}

std::optional<DeviceProfile> DeviceProfile::fromJSON(std::string_view json) {
  // Nested beyond any profile, a text is taken as damaged rather than built.
  nlohmann::json object = parseJsonNestedAtMost(json, 64).value;
  if (!object.is_object()) return std::nullopt;
  DeviceProfile profile;
  readText(object, "language", profile.language);
  readText(object, "region", profile.region);
  readText(object, "timeZone", profile.timeZone);
  readText(object, "idiom", profile.idiom, {"phone", "pad"});
  readText(object, "model", profile.model);
  readFlag(object, "boldText", profile.boldText);
  readText(object, "networkStatus", profile.networkStatus, {"wifi", "cellular", "none"});
  readText(object, "cameraSource", profile.cameraSource, {"browser", "filePicker", "testPattern", "none"});
  readText(object, "cameraAccess", profile.cameraAccess,
           {"notDetermined", "restricted", "denied", "authorized"});
  readText(object, "photoLibraryAccess", profile.photoLibraryAccess,
           {"notDetermined", "restricted", "denied", "authorized", "limited"});
  readMailAccount(object, profile.mailAccount);
  readText(object, "locationAuthorization", profile.locationAuthorization,
           {"notDetermined", "restricted", "denied", "whenInUse", "always"});
  readText(object, "locationPromptAnswer", profile.locationPromptAnswer, {"", "allow", "deny"});
  readPosition(object, profile);
  readFlag(object, "locationFromBrowser", profile.locationFromBrowser);
  return profile;
}

std::string DeviceProfile::toJSON() const {
  nlohmann::json object = {
      {"language", language},
      {"region", region},
      {"timeZone", timeZone},
      {"idiom", idiom},
      {"model", model},
      {"boldText", boldText},
      {"networkStatus", networkStatus},
      {"cameraSource", cameraSource},
      {"cameraAccess", cameraAccess},
      {"photoLibraryAccess", photoLibraryAccess},
      {"locationAuthorization", locationAuthorization},
      {"locationPromptAnswer", locationPromptAnswer},
      {"locationFromBrowser", locationFromBrowser},
  };
  if (mailAccount) {
    object["mailAccount"] = {{"address", mailAccount->address},
                             {"name", mailAccount->name},
                             {"outgoingServer", mailAccount->outgoingServer},
                             {"user", mailAccount->user},
                             {"password", mailAccount->password}};
  }
  if (latitude && longitude) object["location"] = {{"latitude", *latitude}, {"longitude", *longitude}};
  return object.dump(2) + "\n";
}

bool DeviceProfile::writeFile(const std::filesystem::path& path) const {
  if (!writeFileAtomically(path, toJSON())) return false;
  std::error_code error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               error);
  return !error;
}

}  // namespace platform
