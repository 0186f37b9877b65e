#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../app/app_fixture.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/photos/CameraPreviewVC.h"
#include "FTQ/photos/CameraViewController.h"
#include "FTQ/photos/CustomPhotoAlbumManager.h"
#include "FTQ/photos/WaterMarkManager.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/media/camera.h"
#include "platform/media/photo_library.h"
#include "platform/media/privacy.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {

namespace media = platform::media;

// The screen under the camera in these tests: it receives what the camera hands over.
class PhotoReceiver : public platform::ui::ViewController, public CapturePhotoDelegate {
 public:
  void didCapturePhoto(const media::Image& photo) override { photos.push_back(photo); }
  void didCloseCamera() override { ++closings; }

  std::vector<media::Image> photos;
  int closings = 0;
};

// The colours of the four quarters of a picture of the test pattern (top-left, top-right, bottom-left,
// bottom-right) as names.
inline std::vector<std::string> quarters(const media::Image& image) {
  auto name = [](platform::ui::Color c) -> std::string {
    auto on = [](double v) { return v > 0.7; };
    auto off = [](double v) { return v < 0.3; };
    if (on(c.r) && off(c.g) && off(c.b)) return "red";
    if (off(c.r) && on(c.g) && off(c.b)) return "green";
    if (off(c.r) && off(c.g) && on(c.b)) return "blue";
    if (on(c.r) && on(c.g) && off(c.b)) return "yellow";
    return "other";
  };
  const int w = image.pixelWidth();
  const int h = image.pixelHeight();
  return {name(image.pixelAt(w / 4, h / 4)), name(image.pixelAt(3 * w / 4, h / 4)),
          name(image.pixelAt(w / 4, 3 * h / 4)), name(image.pixelAt(3 * w / 4, 3 * h / 4))};
}

// A stored assessment (trial T1, order 2, DAA 14, 5 March 2021) and the application's screens on a fresh
// window; the test container's camera is the generated test pattern, with access granted.
class PhotosTest : public AppFixture {
 protected:
  PhotosTest() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    StoredAssessmentPlan plan;
    plan.trialNumber = "T1";
    plan.order = "2";
    plan.daa = "14";
    plan.assessmentID = "T13";
    plan.date = marchFifth2021();
    assessment = storeAssessment(delegate, plan);
    plot = plotCoded("101");
  }

  ~PhotosTest() override {
    drain();
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  static platform::Date marchFifth2021() { return platform::Date{1614902400.0 + 10 * 3600}; }

  std::shared_ptr<Treatment> plotCoded(const std::string& code) {
    for (const auto& candidate : assessment->assToTreatment()) {
      if (candidate->treatmentNumber() == code) return candidate;
    }
    throw std::invalid_argument("no plot " + code);
  }

  // Lets the platform's queues (access answers, captures, library changes) and the main queue run until
  // all is quiet, and running transitions end.
  void drain() {
    for (int round = 0; round < 10; ++round) {
      media::Privacy::answerQueue().waitUntilIdle();
      media::CaptureSession::captureQueue().waitUntilIdle();
      media::PhotoLibrary::shared().queue().waitUntilIdle();
      driver.settle();
    }
  }

  // The person leaves for the device's settings, answers the access question for `resource` there, and
  // comes back: the application resigns and becomes active again.
  void answerInSettings(media::PrivacyResource resource, media::AuthorizationStatus answer) {
    platform::ui::resignApplicationActive();
    drain();
    media::Privacy::setStatus(resource, answer);
    platform::ui::becomeApplicationActive();
    drain();
  }

  void useDevice(const std::string& idiom, const std::string& cameraAccess = "authorized",
                 const std::string& photoAccess = "authorized") {
    auto profile = platform::DeviceProfile::forTestContainer();
    profile.idiom = idiom;
    profile.cameraAccess = cameraAccess;
    profile.photoLibraryAccess = photoAccess;
    platform::DeviceProfile::setForTesting(profile);
    platform::ui::Application::shared().reset();
  }

  std::shared_ptr<platform::ui::Storyboard> storyboard() const {
    const bool pad =
        platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
    return platform::ui::Storyboard::load(pad ? "iPad" : "Main");
  }

  // The receiver in a navigation stack with the camera pushed over it; with `handOver` the camera gets
  // its receiver, assessment and plot before it appears, as value entry gives them.
  std::shared_ptr<CameraViewController> openCamera(bool handOver = true) {
    auto board = storyboard();
    navigation = std::make_shared<platform::ui::NavigationController>();
    receiver = std::make_shared<PhotoReceiver>();
    navigation->setViewControllers({receiver}, false);
    driver.show(navigation);
    camera = std::static_pointer_cast<CameraViewController>(
        board->instantiateViewController("CameraViewController"));
    if (handOver) {
      camera->capturePhotoDelegate = receiver;
      camera->selectedAssessment = assessment;
      camera->selectedTreatment = plot;
    }
    navigation->pushViewController(camera, false);
    drain();
    return camera;
  }

  bool cameraIsShown() const { return driver.visibleViewController() == camera.get(); }

  // The preview of a captured picture, presented over an empty screen (no navigation stack).
  std::shared_ptr<CameraPreviewVC> openPreview(const media::Image& photo) {
    auto board = storyboard();
    auto base = std::make_shared<platform::ui::ViewController>();
    driver.show(base);
    preview = std::static_pointer_cast<CameraPreviewVC>(board->instantiateViewController("CameraPreviewVC"));
    preview->cameraPhoto = photo;
    preview->selectedAssessment = assessment;
    preview->selectedTreatment = plot;
    base->present(preview, false);
    drain();
    return preview;
  }

  std::vector<media::Asset> albumPhotos() const {
    auto album = CustomPhotoAlbumManager::fetchAlbum();
    return album ? media::PhotoLibrary::shared().fetchAssets(*album, true) : std::vector<media::Asset>{};
  }

  std::shared_ptr<Assessment> assessment;
  std::shared_ptr<Treatment> plot;
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<PhotoReceiver> receiver;
  std::shared_ptr<CameraViewController> camera;
  std::shared_ptr<CameraPreviewVC> preview;
};

}  // namespace ftq::testing
