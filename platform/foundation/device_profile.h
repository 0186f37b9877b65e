#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The device's mail account. Without one the device cannot send mail. With an outgoing server
// ("smtp://host:port" or "smtps://host:port") messages leave the outbox through it, signed in with
// `user` and `password` when these are given; without one they wait in the outbox.
struct MailAccount {
  std::string address{};  // the sender, "field.tester@example.org"
  std::string name{};     // shown beside the address, may be empty
  std::string outgoingServer{};
  std::string user{};
  std::string password{};

  friend bool operator==(const MailAccount&, const MailAccount&) = default;
};

// What the application may ask of the device it runs on. The run command and tests set it through
// device.json in the container's root; every field is optional there:
//   {"language": "de", "region": "DE", "timeZone": "Europe/Berlin", "idiom": "pad",
//    "boldText": true, "networkStatus": "none", "cameraSource": "testPattern", "cameraAccess": "denied",
//    "photoLibraryAccess": "authorized",
//    "locationAuthorization": "whenInUse", "locationPromptAnswer": "allow",
//    "location": {"latitude": 48.1, "longitude": 11.5}, "locationFromBrowser": true,
//    "mailAccount": {"address": "a@example.org", "name": "A", "outgoingServer": "smtp://127.0.0.1:2525",
//                    "user": "a", "password": "secret"}}
struct DeviceProfile {
  std::string language = "en";
  std::string region = "US";
  std::string timeZone = "UTC";
  std::string idiom = "phone";  // "phone" | "pad"
  // The device model's machine identifier ("iPhone7,2"): its screen's size, and the model the application
  // finds when it asks which device it runs on. Empty: the idiom's usual device.
  std::string model{};
  bool boldText = false;
  std::string networkStatus = "wifi";  // "wifi" | "cellular" | "none"
  // Where photos come from: the browser's camera through the host (the page falls back to a file picker
  // when it has no camera), always the file picker, a generated test pattern, or no camera at all.
  std::string cameraSource = "browser";  // "browser" | "filePicker" | "testPattern" | "none"
  // The access answers until the person gives one: "notDetermined" | "restricted" | "denied" |
  // "authorized" (and "limited" for the photo library).
  std::string cameraAccess = "notDetermined";
  std::string photoLibraryAccess = "notDetermined";

  // The profile of test containers: the generated camera picture and access granted.
  static DeviceProfile forTestContainer() {
    DeviceProfile profile;
    profile.cameraSource = "testPattern";
    profile.cameraAccess = "authorized";
    profile.photoLibraryAccess = "authorized";
    return profile;
  }
  // "notDetermined" | "restricted" | "denied" | "whenInUse" | "always"
  std::string locationAuthorization = "notDetermined";
  // How the system's location prompt is answered: "" waits for the person, "allow" or "deny" at once.
  std::string locationPromptAnswer{};
  // The device's position, when it knows one.
  std::optional<double> latitude{};
  std::optional<double> longitude{};
  // The browser host asks the page for the person's real position and uses it as the device's.
  bool locationFromBrowser = false;
  std::optional<MailAccount> mailAccount{};

  // The profile of the current container, read once per container root{}; defaults when there is no file.
  static DeviceProfile current();
  // Replaces the profile until resetForTesting().
  static void setForTesting(DeviceProfile profile);
  // Forgets the test profile and the cached file.
  static void resetForTesting();
  // Makes `profile` the current one (the test profile when one is set) after its file was rewritten.
  static void updateCurrent(DeviceProfile profile);

  // Fields absent from the text keep their defaults{}; values of the wrong type or outside the known
  // choices are reported on the console and ignored. Nothing when the text is not a JSON object.
  static std::optional<DeviceProfile> fromJSON(std::string_view json);
  std::string toJSON() const;
  // Atomically, like every other file of the container, readable by the owner only (it may hold the
  // mail account's password).
  bool writeFile(const std::filesystem::path& path) const;

  // "de_DE": language and region, as ICU and the platform spell locales.
  std::string localeIdentifier() const { return language + "_" + region; }
  bool isPad() const { return idiom == "pad"; }

  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

}  // namespace platform
