#pragma once

#include <functional>
#include <string>

#include "platform/foundation/worker_queue.h"

namespace platform::media {

// The platform's answer to "may the application use this?".
enum class AuthorizationStatus { notDetermined, restricted, denied, authorized, limited };

// What the application asks access to.
enum class PrivacyResource { camera, photoLibrary };

// "notDetermined", "restricted", "denied", "authorized", "limited", as the device profile and the kept
// answers write them.
const char* authorizationStatusName(AuthorizationStatus status);

// The person's answers to the system's access questions. Until the person answers, the status is the
// device profile's (cameraAccess, photoLibraryAccess); an answer is kept with the device's other access
// answers (platform::permission_answers, "permissions.json") and wins from then on. An answer the device
// cannot keep (its storage full) holds until the application ends, and the system says so above the
// screens.
class Privacy {
 public:
  static AuthorizationStatus status(PrivacyResource resource);

  // Asks the person, when they have not answered yet, with the system's prompt drawn above every screen
  // (it belongs to no screen). `handler` gets the answer on the system's answer queue; a status known
  // already comes back there at once, without a prompt. Requests made while a prompt waits share it and
  // all get its answer. May be called from any thread.
  static void request(PrivacyResource resource, std::function<void(AuthorizationStatus)> handler);

  // The serial queue on which answers arrive (tests wait on it).
  static WorkerQueue& answerQueue();
  // Keeps `status` as the person's answer, as the system's settings page does (and tests that set answers
  // up); "notDetermined" makes the next request ask again. Any other answer, while the question shows,
  // ends it: it goes, and the waiting requests get that answer. Main thread while a question shows.
  static void setStatus(PrivacyResource resource, AuthorizationStatus status);
};

}  // namespace platform::media
