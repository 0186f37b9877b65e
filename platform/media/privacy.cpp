#include "platform/media/privacy.h"

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/container.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/main_queue.h"
#include "platform/media/system_prompt.h"

namespace platform::media {
namespace {

constexpr const char* kAnswersFile = "permissions.json";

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

struct PrivacyState {
  std::mutex mutex;
  std::filesystem::path loadedRoot;
  bool loaded = false;
  nlohmann::json answers = nlohmann::json::object();
  std::map<PrivacyResource, std::vector<std::function<void(AuthorizationStatus)>>> waiting;
};

PrivacyState& state() {
  static PrivacyState instance;
  return instance;
}

// The kept answers of the current container; the caller holds the mutex.
nlohmann::json& answers(PrivacyState& s) {
  const auto root = Container::current().root();
  if (!s.loaded || s.loadedRoot != root) {
    s.loaded = true;
    s.loadedRoot = root;
    // A prompt of another container's run is no longer on screen.
    s.waiting.clear();
    auto text = readFile(root / kAnswersFile);
    s.answers = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json::object();
    if (!s.answers.is_object()) s.answers = nlohmann::json::object();
  }
  return s.answers;
}

AuthorizationStatus statusLocked(PrivacyState& s, PrivacyResource resource) {
  const auto& kept = answers(s);
  if (auto found = kept.find(keyFor(resource)); found != kept.end() && found->is_string())
    return statusNamed(found->get<std::string>());
  const DeviceProfile profile = DeviceProfile::current();
  return statusNamed(resource == PrivacyResource::camera ? profile.cameraAccess : profile.photoLibraryAccess);
}

void keepLocked(PrivacyState& s, PrivacyResource resource, AuthorizationStatus status) {
  auto& kept = answers(s);
  kept[keyFor(resource)] = authorizationStatusName(status);
  createPrivateDirectoriesBelow(s.loadedRoot, {});
  writeFileAtomically(s.loadedRoot / kAnswersFile, kept.dump(2) + "\n");
}

std::string usageDescription(PrivacyResource resource) {
  const char* key =
      resource == PrivacyResource::camera ? "NSCameraUsageDescription" : "NSPhotoLibraryUsageDescription";
  const PropertyList* value = Bundle::main().infoValue(key);
  return value && value->string() ? *value->string() : "";
}

void answerAll(PrivacyResource resource, AuthorizationStatus status) {
  std::vector<std::function<void(AuthorizationStatus)>> handlers;
  {
    std::lock_guard lock(state().mutex);
    keepLocked(state(), resource, status);
    handlers = std::exchange(state().waiting[resource], {});
  }
  for (auto& handler : handlers) {
    Privacy::answerQueue().submit([handler = std::move(handler), status] { handler(status); });
  }
}

void showPrompt(PrivacyResource resource) {
  const std::string what = resource == PrivacyResource::camera ? "the Camera" : "Your Photos";
  SystemPrompt::show("\u201C" + applicationDisplayName() + "\u201D Would Like to Access " + what,
                     usageDescription(resource), {"Don't Allow", "OK"}, [resource](bool allowed) {
                       answerAll(resource,
                                 allowed ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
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
  std::lock_guard lock(state().mutex);
  return statusLocked(state(), resource);
}

void Privacy::request(PrivacyResource resource, std::function<void(AuthorizationStatus)> handler) {
  bool firstWaiting = false;
  {
    std::lock_guard lock(state().mutex);
    const AuthorizationStatus known = statusLocked(state(), resource);
    if (known != AuthorizationStatus::notDetermined) {
      answerQueue().submit([handler = std::move(handler), known] { handler(known); });
      return;
    }
    auto& waiting = state().waiting[resource];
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
  std::lock_guard lock(state().mutex);
  keepLocked(state(), resource, status);
}

}  // namespace platform::media
