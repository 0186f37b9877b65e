#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/photos/CustomPhotoAlbumManager.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/property_list.h"
#include "platform/media/image.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

namespace ftq {

// What the captured-photo preview tells the screen that opened it.
class PreviewPhotoDelegate {
 public:
  virtual ~PreviewPhotoDelegate() = default;
  // The preview has dismissed itself (only when it was not in a navigation stack).
  virtual void previewDidFinish() = 0;
};

// The system alert that says photos cannot be kept without access to the photo library.
std::shared_ptr<platform::ui::AlertController> noPhotoAccessAlert();
// The alert that says a photo could not be written into the album (the device full).
std::shared_ptr<platform::ui::AlertController> photoNotSavedAlert();

// Shows one captured plot photo with its caption stamped 150 points above the bottom edge; Save keeps it
// in the application's album and counts it on the plot, Cancel discards it. Either closes the preview,
// once.
class CameraPreviewVC : public ScreenBase, public SpeechControllerDelegate {
 public:
  static void registerClass();

  static constexpr double kCaptionDistanceFromBottom = 150;

  CameraPreviewVC();

  std::weak_ptr<platform::ui::ImageView> uiImageview;
  std::weak_ptr<platform::ui::Button> uiCancelBtn;
  std::weak_ptr<platform::ui::Button> uiSaveBtn;
  // The application's delegate, taken when needed (scenes are also made before the application starts).
  AppDelegate& appDelegate() const { return AppDelegate::shared(); }
  platform::media::Image cameraPhoto;
  std::shared_ptr<CustomPhotoAlbumManager> customPhotoAlbumManager;
  std::map<std::string, platform::PropertyList> cameraInfo;
  std::shared_ptr<Assessment> selectedAssessment;
  std::shared_ptr<Treatment> selectedTreatment;
  std::weak_ptr<PreviewPhotoDelegate> previewphotoDelegate;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The caption: trial, "_", assessment identifier, "_", date, "_", plot number and the plot's photo
  // number in brackets (1 when it has none).
  std::string caption() const;
  void applyWatermark();
  void savePhotoToAlbum(platform::ui::Object* sender);
  void deletePhoto(platform::ui::Object* sender);
  void saveToAlbum();
  void showNoPhotoAccessAlert();

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

 private:
  void close();

  bool saving_ = false;
  bool closing_ = false;
};

}  // namespace ftq
