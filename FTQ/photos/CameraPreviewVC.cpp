/*
 * Previews a camera photo stamped with a caption built from the chosen assessment and plot. Save
 * asks for photo-library access and, once it is granted, saves the stamped image shown and closes.
 * Cancel closes without saving. The saving_ and closing_ flags let Save and close each take effect
 * once. Spoken "save" and "cancel" call the same two actions.
 */
#include "FTQ/photos/CameraPreviewVC.h"

#include "FTQ/photos/PlotPhotoNumber.h"
#include "FTQ/photos/WaterMarkManager.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/media/photo_library.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"

namespace ftq {

namespace media = platform::media;
using platform::ui::Object;

void CameraPreviewVC::registerClass() {
  platform::ui::registerClass<CameraPreviewVC>("CameraPreviewVC", "ScreenBase")
      .outlet("uiImageview", &CameraPreviewVC::uiImageview)
      .outlet("uiCancelBtn", &CameraPreviewVC::uiCancelBtn)
      .outlet("uiSaveBtn", &CameraPreviewVC::uiSaveBtn)
      .action("savePhotoToAlbum:", &CameraPreviewVC::savePhotoToAlbum)
      .action("deletePhoto:", &CameraPreviewVC::deletePhoto);
}

// One album manager per preview screen.
CameraPreviewVC::CameraPreviewVC() : customPhotoAlbumManager(CustomPhotoAlbumManager::make()) {}

void CameraPreviewVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // The caption is stamped once, at load: cameraPhoto, selectedAssessment and selectedTreatment
  // must be set before the view loads.
  applyWatermark();
  for (const auto* outlet : {&uiCancelBtn, &uiSaveBtn}) {
    if (auto button = outlet->lock()) {
      button->layer().borderColor = platform::ui::Color::white();
      button->layer().borderWidth = 3.0;
      button->layer().cornerRadius = 3.0;
    }
  }
}

void CameraPreviewVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

std::string CameraPreviewVC::caption() const {
  std::string text;
  if (selectedAssessment) {
    // For trial "T1", assessment "A2" and plot "101" with 3 photos, this gives
    // "T1_A2_<date>_101(3)". Missing values leave empty text between the underscores, and without
    // an assessment the text begins "_101(3)".
    text += selectedAssessment->trialNumber().value_or("") + "_" +
            selectedAssessment->assessmentID().value_or("");
    text += "_" + captionDate(selectedAssessment->date());
  }
  if (selectedTreatment) {
    text += "_" + selectedTreatment->plotNo().value_or("") + "(" +
            std::to_string(currentPhotoNumber(*selectedTreatment)) + ")";
  }
  return text;
}

void CameraPreviewVC::applyWatermark() {
  const media::Image stamped = WaterMarkManager::shared().addWatermark(
      caption(), cameraPhoto, cameraPhoto.size().height - kCaptionDistanceFromBottom);
  if (auto imageView = uiImageview.lock())
    imageView->setImage(stamped.isEmpty() ? nullptr : stamped.content());
}

void CameraPreviewVC::savePhotoToAlbum(Object*) {
  // Nothing to keep without a photo; and one Save is enough.
  if (cameraPhoto.isEmpty() || saving_ || closing_) return;
  std::weak_ptr<Object> weakSelf = weak_from_this();
  media::PhotoLibrary::requestAuthorization([weakSelf](media::AuthorizationStatus status) {
    platform::async([weakSelf, status] {
      auto self = std::static_pointer_cast<CameraPreviewVC>(weakSelf.lock());
      if (!self) return;
      // Restricted, limited or undetermined access brings neither an alert nor a save.
      if (status == media::AuthorizationStatus::denied) self->showNoPhotoAccessAlert();
      if (status == media::AuthorizationStatus::authorized) self->saveToAlbum();
    });
  });
}

void CameraPreviewVC::saveToAlbum() {
  // Checked again here: two quick presses can both pass the earlier check before either answer
  // arrives.
  if (saving_ || closing_) return;
  saving_ = true;
  auto imageView = uiImageview.lock();
  // What gets saved is the stamped image in the view, not cameraPhoto; with no image shown,
  // nothing is saved but the screen still closes.
  auto shown = imageView ? media::Image::fromContent(imageView->image()) : std::nullopt;
  if (shown) {
    // The plot is held, not this screen: the count follows the album after the preview has closed.
    customPhotoAlbumManager->saveImage(*shown, [plot = selectedTreatment](bool kept) {
      if (!kept || !plot) return;
      // The count changes only for a photo the manager kept and a chosen plot, and it does so on
      // the main queue.
      platform::async([plot] { countKeptPhoto(*plot); });
    });
  }
  // Closes at once, without waiting for the save to finish.
  close();
}

void CameraPreviewVC::deletePhoto(Object*) {
  close();
}

void CameraPreviewVC::close() {
  if (closing_) return;
  closing_ = true;
  // A pushed preview is popped. A presented one is dismissed, and only then is
  // previewphotoDelegate told.
  if (auto* navigation = navigationController()) {
    navigation->popViewController(true);
    return;
  }
  dismiss(true);
  if (auto opener = previewphotoDelegate.lock()) opener->previewDidFinish();
}

namespace {

// The photo library's alert with the text of `messageKey` and an OK button.
std::shared_ptr<platform::ui::AlertController> photoLibraryAlert(const std::string& messageKey) {
  auto alert = platform::ui::AlertController::make(platform::ui::localizedText("photoAlert"),
                                                   platform::ui::localizedText(messageKey));
  alert->addAction(
      std::make_shared<platform::ui::AlertAction>("OK", platform::ui::AlertAction::Style::defaultStyle));
  return alert;
}

}  // namespace

std::shared_ptr<platform::ui::AlertController> noPhotoAccessAlert() {
  return photoLibraryAlert("noPhotoLibrary");
}

std::shared_ptr<platform::ui::AlertController> photoNotSavedAlert() {
  return photoLibraryAlert("photoNotSaved");
}

void CameraPreviewVC::showNoPhotoAccessAlert() {
  present(noPhotoAccessAlert(), true);
}

bool CameraPreviewVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  // Returns true after acting; the screen registered with AfterAcceptedCommand::nothing.
  if (heard->is("save")) {
    savePhotoToAlbum(nullptr);
    return true;
  }
  if (heard->is("cancel")) {
    deletePhoto(nullptr);
    return true;
  }
  // The switchVoiceGate result is not used; the method returns false either way.
  switchVoiceGate(*heard);
  return false;
}

}  // namespace ftq
