#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FTQ/app/entities.h"
#include "FTQ/photos/CameraPreviewVC.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/media/camera.h"
#include "platform/media/image.h"
#include "platform/ui/view.h"

namespace ftq {

// What the camera tells the screen that opened it.
class CapturePhotoDelegate {
 public:
  virtual ~CapturePhotoDelegate() = default;
  // Once per photo taken, with the stamped photo, on the main queue before the camera leaves.
  virtual void didCapturePhoto(const platform::media::Image& photo) = 0;
  // The person left the camera without a photo, before it leaves.
  virtual void didCloseCamera() = 0;
};

// The plot camera: a live preview of the device's camera, one photo per press of its button, turned
// upright, stamped with the plot's caption and handed to the screen that opened it; then it leaves.
//
// The opener hands over, on the main queue, `capturePhotoDelegate` (held weakly), `selectedAssessment`
// and `selectedTreatment`; without them the camera takes no photo. Camera access is the opener's to
// settle: without it the screen shows no preview, and `startCaptureSession()` starts the camera once
// access has been given while the screen is shown.
class CameraViewController : public ScreenBase,
                             public platform::media::CapturePhotoCaptureDelegate,
                             public SpeechControllerDelegate,
                             public PreviewPhotoDelegate {
 public:
  static void registerClass();

  // The caption line's top, this far above the photo's bottom edge.
  static constexpr double kCaptionDistanceFromBottom = 330;

  std::optional<platform::media::Image> imageFromCamera;
  std::shared_ptr<platform::media::CaptureSession> session;
  std::shared_ptr<platform::media::CapturePhotoOutput> stillImageOutput;
  std::shared_ptr<platform::media::CaptureVideoPreviewView> videoPreviewLayer;
  std::weak_ptr<CapturePhotoDelegate> capturePhotoDelegate;
  std::string voiceTaskName;
  std::shared_ptr<Assessment> selectedAssessment;
  std::shared_ptr<Treatment> selectedTreatment;
  std::weak_ptr<platform::ui::View> cameraView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  std::uint32_t supportedInterfaceOrientations() const override;
  void viewWillTransitionToSize(platform::ui::Size size) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  void btnTakePhoto(platform::ui::Object* sender);
  void clickBack(platform::ui::Object* sender);
  // A new session with the default camera, its photo output and the preview in `cameraView`; nothing
  // (and no preview) when there is no camera or no access to it.
  void startCaptureSession();

  // The caption of the handed-over plot: trial, "_ASS  ", order, "_", DAA, "DAA_", date, "_", plot code,
  // and the plot's photo number in brackets (1 when it has none).
  std::string caption() const;
  // The taken picture as the camera stores it, made to stand upright as this idiom's camera needs.
  static platform::media::Image uprightPhoto(const platform::media::Image& captured);

  void photoOutputDidFinishProcessingPhoto(platform::media::CapturePhotoOutput& output,
                                           const platform::media::CapturePhoto& photo,
                                           const std::optional<platform::Error>& error) override;
  void previewDidFinish() override;
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override;

  bool isCapturing() const { return capturing_; }
  // Pops the camera (or dismisses it outside a navigation stack), once.
  void leave();

 private:
  void handOverPhoto(const platform::media::Image& upright, const platform::media::Image& stamped);

  bool capturing_ = false;
  bool leaving_ = false;
  // Read on the capture queue: the caption made on the main queue when the photo was asked for.
  std::mutex captionMutex_;
  std::string pendingCaption_;
};

}  // namespace ftq
