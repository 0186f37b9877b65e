#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace platform::web {

// A change the settings page cannot make (an unknown access, an answer it does not offer, a restricted
// access).
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's settings page of the application, as the host shows it: the application's access to the
// camera, the photo library and the location, each with its current answer and the answers the person may
// give instead. Main thread.
//   {"application": "FTQ", "language": "de",
//    "permissions": [{"access": "camera", "answer": "denied",
//                     "choices": ["notDetermined", "denied", "authorized"]}, ...]}
// A restricted access (set by whoever manages the device) offers no choices.
nlohmann::json describeSettings();

// Keeps the person's new answer for `access` ("camera", "photoLibrary", "location") in the device's one
// store of answers; the location's managers hear of it at once. Throws SettingsError for anything the page
// does not offer.
void changeSetting(const std::string& access, const std::string& answer);

}  // namespace platform::web
