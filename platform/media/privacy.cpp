#include "platform/media/privacy.h"

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/container.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/permission_answers.h"
#include "platform/foundation/system_text.h"
#include "platform/ui/system_prompt.h"

namespace platform::media {
namespace {

using ui::applicationDisplayName;
using ui::SystemPrompt;

const char* keyFor(PrivacyResource resource) {
  return resource == PrivacyResource::camera ? "camera" : "photoLibrary";
}

AuthorizationStatus statusNamed(const std::string& name) {
  for (auto status : {AuthorizationStatus::restricted, AuthorizationStatus::denied,
                      AuthorizationStatus::authorized, AuthorizationStatus::limited}) {
    if (name == authorizationStatusName(status)) return status;
  }
  return AuthorizationStatus::notDetermined;
}

// The requests waiting for the prompt's answer, per resource, with the container they were made in.
struct PrivacyState {
  std::mutex mutex;
  std::filesystem::path root;
  std::map<PrivacyResource, std::vector<std::function<void(AuthorizationStatus)>>> waiting;
};

PrivacyState& state() {
  static PrivacyState instance;
  return instance;
}

// The waiting requests of the current container; the caller holds the mutex.
auto& waitingLocked(PrivacyState& s, PrivacyResource resource) {
  const auto root = Container::current().root();
  if (s.root != root) {
    // A prompt of another container's run is no longer on screen.
    s.root = root;
    s.waiting.clear();
  }
  return s.waiting[resource];
}

AuthorizationStatus currentStatus(PrivacyResource resource) {
  if (auto kept = permission_answers::kept(keyFor(resource))) return statusNamed(*kept);
  const DeviceProfile profile = DeviceProfile::current();
  return statusNamed(resource == PrivacyResource::camera ? profile.cameraAccess : profile.photoLibraryAccess);
}

// An answer the device cannot keep holds until the application ends, and the person hears so.
void keep(PrivacyResource resource, AuthorizationStatus status) {
  if (!permission_answers::keep(keyFor(resource), authorizationStatusName(status)))
    ui::tellAccessAnswerNotKept();
}

std::string usageDescription(PrivacyResource resource) {
  const char* key =
      resource == PrivacyResource::camera ? "NSCameraUsageDescription" : "NSPhotoLibraryUsageDescription";
  return Bundle::main().localizedInfoString(key).value_or("");
}

// Hands `status` to every request waiting for the question's answer, keeping it first unless it is kept
// already.
void answerAll(PrivacyResource resource, AuthorizationStatus status, bool alreadyKept = false) {
  std::vector<std::function<void(AuthorizationStatus)>> handlers;
  {
    std::lock_guard lock(state().mutex);
    if (!alreadyKept) keep(resource, status);
    handlers = std::exchange(waitingLocked(state(), resource), {});
  }
  for (auto& handler : handlers) {
    Privacy::answerQueue().submit([handler = std::move(handler), status] { handler(status); });
  }
}

// The system's words in its access questions.
constexpr SystemText kCameraQuestion{"\u201C%@\u201D Would Like to Access the Camera",
                                     "\u201E%@\u201C m\u00F6chte auf die Kamera zugreifen"};
constexpr SystemText kPhotosQuestion{"\u201C%@\u201D Would Like to Access Your Photos",
                                     "\u201E%@\u201C m\u00F6chte auf deine Fotos zugreifen"};
constexpr SystemText kAllow{"OK", "OK"};

// Main thread.
void showPrompt(PrivacyResource resource) {
  // Answered in the settings before the question came up: nothing is left to ask.
  if (const AuthorizationStatus known = currentStatus(resource); known != AuthorizationStatus::notDetermined)
    return answerAll(resource, known, true);
  const SystemText& question = resource == PrivacyResource::camera ? kCameraQuestion : kPhotosQuestion;
  auto prompt = SystemPrompt::show(
      inDeviceLanguage(question, {applicationDisplayName()}), usageDescription(resource),
      {inDeviceLanguage(kDontAllowText), inDeviceLanguage(kAllow)}, [resource](bool allowed) {
        permission_answers::stopAwaiting(keyFor(resource));
        answerAll(resource, allowed ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
      });
  // An answer given in the settings while the question shows is its answer.
  permission_answers::awaitAnswer(
      keyFor(resource), [resource, shown = std::weak_ptr(prompt)](const std::string& answer) {
        if (auto prompt = shown.lock()) prompt->withdraw();
        answerAll(resource, statusNamed(answer), true);
      });
}

}  // namespace

const char* authorizationStatusName(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::restricted:
      return "restricted";
    case AuthorizationStatus::denied:
      return "denied";
    case AuthorizationStatus::authorized:
      return "authorized";
    case AuthorizationStatus::limited:
      return "limited";
    default:
      return "notDetermined";
  }
}

AuthorizationStatus Privacy::status(PrivacyResource resource) {
  return currentStatus(resource);
}

void Privacy::request(PrivacyResource resource, std::function<void(AuthorizationStatus)> handler) {
  bool firstWaiting = false;
  {
    std::lock_guard lock(state().mutex);
    const AuthorizationStatus known = currentStatus(resource);
    if (known != AuthorizationStatus::notDetermined) {
      answerQueue().submit([handler = std::move(handler), known] { handler(known); });
      return;
    }
    auto& waiting = waitingLocked(state(), resource);
    firstWaiting = waiting.empty();
    waiting.push_back(std::move(handler));
  }
  if (firstWaiting) MainQueue::shared().async([resource] { showPrompt(resource); });
}

WorkerQueue& Privacy::answerQueue() {
  static WorkerQueue queue("privacy-answers");
  return queue;
}

void Privacy::setStatus(PrivacyResource resource, AuthorizationStatus status) {
  // Not under the requests' lock: keeping it may end a question on screen, which answers its requests.
  keep(resource, status);
}

}  // namespace platform::media
