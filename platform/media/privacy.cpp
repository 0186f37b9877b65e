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
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_layout.h"

namespace platform::media {
namespace {

namespace ui = platform::ui;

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

// The prompt the system draws: a dimmed screen with a card asking the question and two answers.
class PermissionPrompt : public ui::View {
 public:
  using Answer = std::function<void(bool allowed)>;

  PermissionPrompt(ui::Rect frame, const std::string& title, const std::string& message, Answer answer)
      : View(frame), answer_(std::move(answer)) {
    setBackgroundColor(ui::Color::black().withAlpha(0.4));
    setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
    setAccessibilityIdentifier("systemPrompt");
    constexpr double kWidth = 270;
    constexpr double kMargin = 16;
    const ui::Font titleFont = ui::Font::boldSystem(17);
    const ui::Font messageFont = ui::Font::system(13);
    const double textWidth = kWidth - 2 * kMargin;
    const double titleHeight = ui::TextLayout(title, titleFont, textWidth).size().height;
    const double messageHeight = ui::TextLayout(message, messageFont, textWidth).size().height;
    const double buttonsTop = kMargin + titleHeight + 6 + messageHeight + kMargin;
    const double height = buttonsTop + 44;

    auto card = ui::make<ui::View>(
        ui::Rect((frame.width() - kWidth) / 2, (frame.height() - height) / 2, kWidth, height));
    card->setAutoresizingMask(ui::kFlexibleLeftMargin | ui::kFlexibleRightMargin | ui::kFlexibleTopMargin |
                              ui::kFlexibleBottomMargin);
    card->setBackgroundColor(ui::Color::white(0.97));
    card->layer().cornerRadius = 14;
    card->setClipsToBounds(true);
    card->addSubview(label(title, titleFont, ui::Rect(kMargin, kMargin, textWidth, titleHeight)));
    card->addSubview(
        label(message, messageFont, ui::Rect(kMargin, kMargin + titleHeight + 6, textWidth, messageHeight)));
    auto separator = ui::make<ui::View>(ui::Rect(0, buttonsTop, kWidth, 0.5));
    separator->setBackgroundColor(ui::Color::lightGray());
    card->addSubview(separator);
    card->addSubview(
        button("Don't Allow", "systemPrompt.deny", ui::Rect(0, buttonsTop, kWidth / 2, 44), false));
    card->addSubview(
        button("OK", "systemPrompt.allow", ui::Rect(kWidth / 2, buttonsTop, kWidth / 2, 44), true));
    addSubview(card);
  }

  std::string_view platformClassName() const override { return "SystemPermissionPrompt"; }

 private:
  static std::shared_ptr<ui::Label> label(const std::string& text, const ui::Font& font, ui::Rect frame) {
    auto label = ui::make<ui::Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::center);
    label->setTextColor(ui::Color::black());
    return label;
  }

  std::shared_ptr<ui::Button> button(const std::string& title, const std::string& identifier, ui::Rect frame,
                                     bool allows) {
    auto button = ui::make<ui::Button>(frame);
    button->setTitle(title);
    button->titleLabel().setFont(allows ? ui::Font::boldSystem(17) : ui::Font::system(17));
    button->setAccessibilityIdentifier(identifier);
    button->addTarget({}, allows ? "allow" : "deny", ui::ControlEvent::touchUpInside,
                      [this, allows](ui::Object*) {
                        // One answer per prompt, however many taps reach it.
                        if (!answer_) return;
                        auto answer = std::exchange(answer_, {});
                        auto self = shared_from_this();
                        removeFromSuperview();
                        answer(allows);
                      });
    return button;
  }

  Answer answer_;
};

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
  std::filesystem::create_directories(s.loadedRoot);
  writeFileAtomically(s.loadedRoot / kAnswersFile, kept.dump(2) + "\n");
}

std::string appName() {
  for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
    if (const PropertyList* value = Bundle::main().infoValue(key); value && value->string())
      return *value->string();
  }
  return "This application";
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
  auto& window = ui::Application::shared().keyWindow();
  auto prompt = std::make_shared<PermissionPrompt>(
      window.bounds(), "\u201C" + appName() + "\u201D Would Like to Access " + what,
      usageDescription(resource), [resource](bool allowed) {
        answerAll(resource, allowed ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
      });
  window.addSystemView(prompt);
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
