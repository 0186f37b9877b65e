// Value entry's camera: access to the camera when it opens, and the photo it hands back.

#include "FTQ/photos/CameraPreviewVC.h"
#include "FTQ/photos/PlotPhotoNumber.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/media/camera.h"
#include "platform/media/photo_library.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/ui/resources.h"

namespace ftq {

namespace media = platform::media;
using platform::ui::AlertAction;

// Only an undecided permission asks the person. A denied permission shows the settings alert and
// waits for a return to the app. An authorized one hands the camera over at once. A restricted one
// only logs, and a limited one does nothing.
void TargetFillDataVC::checkCameraPermission(CameraViewController& camera) {
  switch (media::CaptureDevice::authorizationStatus(media::MediaType::video)) {
    case media::AuthorizationStatus::notDetermined: {
      // Weak pointers let the screen or camera close while the question is open; the answer is
      // then dropped.
      std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
      std::weak_ptr<CameraViewController> weakCamera = camera.sharedAs<CameraViewController>();
      media::CaptureDevice::requestAccess(media::MediaType::video, [weakSelf, weakCamera](bool granted) {
        platform::console::writeLine(granted ? "Permission granted, proceed" : "Permission denied");
        // The answer comes on a system queue; screens and the store are the main queue's.
        platform::async([weakSelf, weakCamera, granted] {
          auto self = weakSelf.lock();
          auto camera = weakCamera.lock();
          if (!self || !camera) return;
          if (granted) {
            self->handCameraOver(*camera);
            // Capture starts only if the camera screen is still the one on top, since the person
            // may have left it while answering.
            if (self->isCameraScreenVisible()) camera->startCaptureSession();
          } else if (self->isCameraScreenVisible()) {
            // A refusal closes the camera screen if it is still showing.
            camera->leave();
          }
        });
      });
      break;
    }
    case media::AuthorizationStatus::restricted:
      platform::console::writeLine("Restricted, device owner must approve");
      break;
    case media::AuthorizationStatus::denied:
      platform::console::writeLine("Denied, request permission from settings");
      // The observer is registered alongside the alert, so access granted in Settings is picked up
      // on return.
      showCameraPermissionAlert();
      handCameraOverOnceAllowedInSettings();
      break;
    case media::AuthorizationStatus::authorized:
      platform::console::writeLine("Authorized, proceed");
      handCameraOver(camera);
      break;
    case media::AuthorizationStatus::limited:
      break;
  }
}

// The camera reports its photo to this screen and gets the assessment and plot currently selected.
void TargetFillDataVC::handCameraOver(CameraViewController& camera) {
  camera.capturePhotoDelegate = sharedAs<CapturePhotoDelegate>();
  camera.selectedAssessment = selectedAssessment;
  camera.selectedTreatment = selectedTreatment;
}

void TargetFillDataVC::showCameraPermissionAlert() {
  auto alert = platform::ui::AlertController::make(platform::ui::localizedText("CameraPermissionTitle"),
                                                   platform::ui::localizedText("CameraPermissionDesc"));
  alert->addAction(std::make_shared<AlertAction>(platform::ui::localizedText("CameraPermissionCancel"),
                                                 AlertAction::Style::defaultStyle));
  alert->addAction(std::make_shared<AlertAction>(
      platform::ui::localizedText("CameraPermissionSetting"), AlertAction::Style::cancel, [](AlertAction&) {
        auto& application = platform::ui::Application::shared();
        if (application.canOpenURL(platform::ui::kOpenSettingsURLString))
          application.openURL(platform::ui::kOpenSettingsURLString);
      }));
  present(alert, true);
}

void TargetFillDataVC::handCameraOverOnceAllowedInSettings() {
  std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
  cameraAccessFromSettingsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidBecomeActiveNotification, [weakSelf](const platform::Notification&) {
        auto self = weakSelf.lock();
        if (!self) return;
        auto camera = self->camerViewControllerObject.lock();
        // Once the camera screen is gone there is nothing to hand over, so the observer is
        // dropped.
        if (!camera) return self->cameraAccessFromSettingsObserver_.reset();
        // While access is still not granted, the observer stays for the next return to the app.
        if (media::CaptureDevice::authorizationStatus(media::MediaType::video) !=
            media::AuthorizationStatus::authorized)
          return;
        // The observer is dropped before the handover, so it acts on only one return with access.
        self->cameraAccessFromSettingsObserver_.reset();
        self->handCameraOver(*camera);
        if (self->isCameraScreenVisible()) camera->startCaptureSession();
      });
}

// Looks only at the visible screen; a camera screen lower in the stack does not count.
bool TargetFillDataVC::isCameraScreenVisible() const {
  return dynamic_cast<CameraViewController*>(platform::ui::Application::shared().visibleViewController()) !=
         nullptr;
}

void TargetFillDataVC::didCloseCamera() {
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
}

void TargetFillDataVC::didCapturePhoto(const media::Image& photo) {
  // The photo is kept on the screen right away, before it is stored.
  imageFromCamera = photo;
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
  // The per-assessment count rises for every capture, even one that is never stored.
  appDelegate().photoCapturedPerAssesment += 1;
  // Stored once the camera has begun to close.
  std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
  platform::async([weakSelf, photo] {
    if (auto self = weakSelf.lock()) self->storeCapturedPhoto(photo);
  });
}

void TargetFillDataVC::storeCapturedPhoto(const media::Image& photo) {
  // A photo for no plot, or for a deleted one, is not stored at all.
  if (!selectedTreatment || selectedTreatment->isDeleted()) return;
  // The album manager is made on the first photo and reused for later ones.
  if (!customPhotoAlbumManager) customPhotoAlbumManager = CustomPhotoAlbumManager::make();
  // Kept once the library may be changed (the first photo is what asks the person), even when this screen
  // has gone by then. Without access, or when the library cannot write it (the device full), the person
  // hears why the photo is not in the album. It is counted on the plot it was taken for once the album
  // holds it.
  std::weak_ptr<TargetFillDataVC> weakSelf = sharedAs<TargetFillDataVC>();
  media::PhotoLibrary::requestAuthorization(
      [album = customPhotoAlbumManager, weakSelf, photo,
       plot = selectedTreatment](media::AuthorizationStatus status) {
        // Answers other than authorized and denied store nothing and show nothing.
        if (status == media::AuthorizationStatus::authorized) {
          album->saveImage(photo, [weakSelf, plot](bool kept) {
            if (kept) {
              // The plot is held strongly by the callback, so the photo is counted even if this
              // screen has closed.
              platform::async([plot] { countKeptPhoto(*plot); });
              return;
            }
            platform::async([weakSelf] {
              if (auto self = weakSelf.lock()) self->present(photoNotSavedAlert(), true);
            });
          });
        } else if (status == media::AuthorizationStatus::denied) {
          platform::async([weakSelf] {
            if (auto self = weakSelf.lock()) self->present(noPhotoAccessAlert(), true);
          });
        }
      });
}

}  // namespace ftq
