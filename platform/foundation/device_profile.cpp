/*
 * Reads, caches and writes the device profile, kept as device.json in the container root. fromJSON
 * starts from the defaults and sends each key through a reader that checks its type and allowed
 * values, warning on the console and keeping the default when either check fails. toJSON writes
 * every field back, the mail account and location only when set. current() gives the test profile
 * when one is set, else the file's profile, read again whenever the container root differs; one
 * mutex guards this shared state.
 */
#include "device_profile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <nlohmann/json.hpp>

#include "bounded_json.h"
#include "console.h"
#include "container.h"
#include "file_io.h"
#include "locale_names.h"

namespace platform {
namespace {

// State shared by current() and the testing and update calls, each of which holds `mutex`;
// `loadedRoot` names the root that `loaded` was read from.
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

// A text value of the profile is taken only when `accepted` says it is one of the key's values; otherwise it
// is named on the console (a secret by its key alone) and the field keeps its default.
using Acceptance = std::function<bool(std::string_view)>;
// keyOnly keeps a rejected value out of the warning, which the mail password needs.
enum class Shown { value, keyOnly };

void readText(const nlohmann::json& object, const char* key, std::string& field, const Acceptance& accepted,
              Shown shown = Shown::value) {
  auto found = object.find(key);
  if (found == object.end()) return;
  // A present key of the wrong type keeps the field as it was: "language": 5 leaves "en".
  if (!found->is_string()) return warn(std::string(key) + " is not a text; ignored");
  std::string value = found->get<std::string>();
  if (!accepted(value)) {
    return warn(std::string(key) + (shown == Shown::value ? " " + console::quoted(value) : std::string()) +
                " is not one of the known values; ignored");
  }
  field = std::move(value);
}

// An empty text is accepted only where the choices name it, as for locationPromptAnswer.
void readChoice(const nlohmann::json& object, const char* key, std::string& field,
                std::initializer_list<std::string_view> choices) {
  readText(object, key, field, [choices](std::string_view value) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
  });
}

// "iPhone7,2", "iPad8,1": letters, then two numbers with a comma between; or nothing, the idiom's usual
// device.
bool isMachineIdentifier(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > 24) return false;
  std::size_t at = 0;
  // Moves `at` past the longest run of characters that `belongs` accepts and returns that run's
  // length, zero when the first character does not belong.
  auto run = [&](auto belongs) {
    const std::size_t start = at;
    while (at < text.size() && belongs(text[at])) ++at;
    return at - start;
  };
  const auto letters = run([](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  const auto major = run([](char c) { return c >= '0' && c <= '9'; });
  // The end of the text is checked before the comma is read. For "iPhone7,2", letters take
  // "iPhone" and major takes "7"; the comma is consumed and minor takes "2" up to the end.
  // "iPhone7" fails for lack of a comma, "7,2" for lack of letters.
  if (letters == 0 || major == 0 || at == text.size() || text[at++] != ',') return false;
  const auto minor = run([](char c) { return c >= '0' && c <= '9'; });
  return minor != 0 && at == text.size();
}

// A text of the mail account: no control characters (a NUL, a line break) and not beyond what any
// address, name, server or password needs.
bool isMailAccountText(std::string_view text) {
  // The c >= 0 test matters where char is signed: UTF-8 bytes above 0x7f are then negative and
  // pass, so names outside ASCII are kept.
  return text.size() <= 1024 &&
         std::none_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; });
}

void readFlag(const nlohmann::json& object, const char* key, bool& field) {
  auto found = object.find(key);
  if (found == object.end()) return;
  // Only JSON true or false counts; 1 or "true" is warned about and ignored.
  if (!found->is_boolean()) return warn(std::string(key) + " is not true or false; ignored");
  field = found->get<bool>();
}

void readMailAccount(const nlohmann::json& object, std::optional<MailAccount>& field) {
  auto found = object.find("mailAccount");
  if (found == object.end()) return;
  if (!found->is_object()) return warn("mailAccount is not an object; ignored");
  MailAccount account;
  readText(*found, "address", account.address, isMailAccountText);
  readText(*found, "name", account.name, isMailAccountText);
  readText(*found, "outgoingServer", account.outgoingServer, isMailAccountText);
  readText(*found, "user", account.user, isMailAccountText);
  readText(*found, "password", account.password, isMailAccountText, Shown::keyOnly);
  // An account whose address is missing or was rejected is dropped whole, leaving mailAccount
  // unset.
  if (account.address.empty()) return warn("mailAccount has no address; ignored");
  field = std::move(account);
}

// "location": {"latitude": -90...90, "longitude": -180...180}, both finite, or nothing.
void readPosition(const nlohmann::json& object, DeviceProfile& profile) {
  auto found = object.find("location");
  // An explicit null means no position, without a warning.
  if (found == object.end() || found->is_null()) return;
  auto number = [&](const char* key, double limit) -> std::optional<double> {
    // Also gives nothing when location is not an object, so a text or an array gets the warning
    // below.
    if (!found->is_object() || !found->contains(key) || !(*found)[key].is_number()) return std::nullopt;
    const double value = (*found)[key].get<double>();
    // Bounds are inclusive: latitude 90 passes, 90.5 does not.
    if (!std::isfinite(value) || value < -limit || value > limit) return std::nullopt;
    return value;
  };
  auto latitude = number("latitude", 90);
  auto longitude = number("longitude", 180);
  // Both coordinates are set or neither: a valid latitude with a longitude of 200 leaves both
  // unset.
  if (!latitude || !longitude) return warn("location needs a latitude and a longitude in range; ignored");
  profile.latitude = latitude;
  profile.longitude = longitude;
}

DeviceProfile loadFromContainer(const std::filesystem::path& root) {
  // When readFile gives nothing, the defaults are used without a warning.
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
  // A test profile wins, and no file is read while one is set.
  if (state.testProfile) return *state.testProfile;
  // A changed root, as after useRootForTesting, reads that root's file instead of reusing the last
  // one.
  if (!state.loaded || state.loadedRoot != root) {
    state.loaded = loadFromContainer(root);
    state.loadedRoot = root;
  }
  // A copy, so later updates do not reach callers through it.
  return *state.loaded;
}

void DeviceProfile::setForTesting(DeviceProfile profile) {
  std::lock_guard lock(cache().mutex);
  cache().testProfile = std::move(profile);
}

void DeviceProfile::resetForTesting() {
  std::lock_guard lock(cache().mutex);
  cache().testProfile.reset();
  // Clearing `loaded` makes the next current() read device.json again.
  cache().loaded.reset();
}

void DeviceProfile::updateCurrent(DeviceProfile profile) {
  std::lock_guard lock(cache().mutex);
  auto& state = cache();
  // With a test profile set, the update goes to it and the file-backed cache is left as it was.
  if (state.testProfile) {
    state.testProfile = std::move(profile);
  } else {
    state.loaded = std::move(profile);
    // Recording the present root keeps the next current() from reloading the file over this
    // profile.
    state.loadedRoot = Container::current().root();
  }
}

std::optional<DeviceProfile> DeviceProfile::fromJSON(std::string_view json) {
  // Nested beyond any profile, a text is taken as damaged rather than built.
  nlohmann::json object = parseJsonNestedAtMost(json, 64).value;
  // Anything but a JSON object, an array or a bare number included, gives nothing.
  if (!object.is_object()) return std::nullopt;
  DeviceProfile profile;
  // Each reader acts alone: one bad key keeps its default while the others still apply.
  readText(object, "language", profile.language, isKnownLanguageCode);
  readText(object, "region", profile.region, isKnownRegionCode);
  readText(object, "timeZone", profile.timeZone, isKnownTimeZone);
  readChoice(object, "idiom", profile.idiom, {"phone", "pad"});
  readText(object, "model", profile.model, isMachineIdentifier);
  readFlag(object, "boldText", profile.boldText);
  readChoice(object, "networkStatus", profile.networkStatus, {"wifi", "cellular", "none"});
  readChoice(object, "cameraSource", profile.cameraSource, {"browser", "filePicker", "testPattern", "none"});
  readChoice(object, "cameraAccess", profile.cameraAccess, {"notDetermined", "restricted", "denied", "authorized"});
  readChoice(object, "photoLibraryAccess", profile.photoLibraryAccess,
             {"notDetermined", "restricted", "denied", "authorized", "limited"});
  readMailAccount(object, profile.mailAccount);
  readChoice(object, "locationAuthorization", profile.locationAuthorization,
             {"notDetermined", "restricted", "denied", "whenInUse", "always"});
  readChoice(object, "locationPromptAnswer", profile.locationPromptAnswer, {"", "allow", "deny"});
  readPosition(object, profile);
  readFlag(object, "locationFromBrowser", profile.locationFromBrowser);
  return profile;
}

std::string DeviceProfile::toJSON() const {
  // Every plain field is written, defaults included, so the file states a whole profile.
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
  // A location is written only when both coordinates are set.
  if (latitude && longitude) object["location"] = {{"latitude", *latitude}, {"longitude", *longitude}};
  return object.dump(2) + "\n";
}

bool DeviceProfile::writeFile(const std::filesystem::path& path) const {
  // Permissions are narrowed after the atomic write; if that fails the result is false, though the
  // new file is in place.
  if (!writeFileAtomically(path, toJSON())) return false;
  std::error_code error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               error);
  return !error;
}

}  // namespace platform
