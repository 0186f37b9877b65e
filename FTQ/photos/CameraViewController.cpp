#include "FTQ/photos/CameraViewController.h"

#include "FTQ/photos/PlotPhotoNumber.h"
#include "FTQ/photos/WaterMarkManager.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ftq {

namespace media = platform::media;
using platform::ui::Object;

namespace {

constexpr double kVoiceLatchDelay = 1.0;

bool isPad() {
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::pad;
}

}  // namespace

void CameraViewController::registerClass() {
  platform::ui::registerClass<CameraViewController>("CameraViewController", "ScreenBase")
      .outlet("cameraView", &CameraViewController::cameraView)
      .action("btnTakePhoto:", &CameraViewController::btnTakePhoto)
      .action("clickBack:", &CameraViewController::clickBack);
}

// The camera's picture stands upright on a tablet held upright and on a phone held in landscape with the
// home button on the right: the device is asked to turn so.
void CameraViewController::viewDidLoad() {
  ScreenBase::viewDidLoad();
  platform::ui::Application::shared().setDeviceOrientation(isPad() ? platform::ui::DeviceOrientation::portrait
                                                                   : platform::ui::DeviceOrientation::landscapeLeft);
}

void CameraViewController::viewWillAppear(bool animated) {
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
  ScreenBase::viewWillAppear(animated);
  startCaptureSession();
}

void CameraViewController::startCaptureSession() {
  if (session && session->isRunning() && session->input()) return;
  auto newSession = media::CaptureSession::make();
  newSession->sessionPreset = "photo";
  session = newSession;
  auto device = media::CaptureDevice::defaultDevice(media::MediaType::video);
  platform::Error error;
  auto input = media::CaptureDeviceInput::make(device, &error);
  if (!input) {
    platform::console::writeLine(error.localizedDescription());
    return;
  }
  if (!newSession->canAddInput(*input)) return;
  newSession->addInput(input);
  auto output = std::make_shared<media::CapturePhotoOutput>();
  if (!newSession->canAddOutput(*output)) return;
  newSession->addOutput(output);
  stillImageOutput = output;

  // A new picture replaces the one of an earlier appearance.
  if (videoPreviewLayer) videoPreviewLayer->removeFromSuperview();
  videoPreviewLayer = std::make_shared<media::CaptureVideoPreviewView>(newSession);
  videoPreviewLayer->setVideoGravity(media::CaptureVideoPreviewView::Gravity::resizeAspect);
  videoPreviewLayer->setFrame(view().bounds());
  videoPreviewLayer->setVideoOrientation(isPad() ? media::VideoOrientation::portrait
                                                 : media::VideoOrientation::landscapeRight);
  if (auto host = cameraView.lock()) {
    videoPreviewLayer->setFrame(host->bounds());
    videoPreviewLayer->setAutoresizingMask(platform::ui::kFlexibleWidth | platform::ui::kFlexibleHeight);
    host->insertSubview(videoPreviewLayer, 0);
  }
  newSession->startRunning();
}

void CameraViewController::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  auto host = cameraView.lock();
  if (videoPreviewLayer && host) videoPreviewLayer->setFrame(host->bounds());
}

void CameraViewController::viewDidDisappear(bool animated) {
  ScreenBase::viewDidDisappear(animated);
  // The camera is not kept running under other screens.
  if (session) session->stopRunning();
}

std::uint32_t CameraViewController::supportedInterfaceOrientations() const {
  return isPad() ? platform::ui::kOrientationPortrait : platform::ui::kOrientationLandscapeRight;
}

void CameraViewController::viewWillTransitionToSize(platform::ui::Size size) {
  ScreenBase::viewWillTransitionToSize(size);
  const auto device = platform::ui::Application::shared().deviceOrientation();
  const bool landscape = device == platform::ui::DeviceOrientation::landscapeLeft ||
                         device == platform::ui::DeviceOrientation::landscapeRight;
  platform::console::writeLine(landscape ? "landscape" : "portrait");
}

void CameraViewController::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  auto* preview = segue.destinationAs<CameraPreviewVC>();
  if (!preview) return;
  if (imageFromCamera) preview->cameraPhoto = *imageFromCamera;
  preview->previewphotoDelegate = std::dynamic_pointer_cast<PreviewPhotoDelegate>(shared_from_this());
  preview->selectedAssessment = selectedAssessment;
  preview->selectedTreatment = selectedTreatment;
}

std::string CameraViewController::caption() const {
  std::string text;
  if (selectedAssessment) {
    text += selectedAssessment->trialNumber().value_or("") + "_ASS  " +
            selectedAssessment->assessmentOrder().value_or("") + "_" +
            selectedAssessment->daaNumber().value_or("") + "DAA" + "_" +
            captionDate(selectedAssessment->date());
  }
  if (selectedTreatment) {
    text += "_" + selectedTreatment->treatmentNumber().value_or("") + "(" +
            std::to_string(currentPhotoNumber(*selectedTreatment)) + ")";
  }
  return text;
}

void CameraViewController::btnTakePhoto(Object*) {
  // One photo at a time, and only for a plot that was handed over: a second press while the first photo
  // is on its way, or a press on a camera nobody opened for a plot, takes nothing.
  if (capturing_ || leaving_ || !selectedAssessment || !selectedTreatment) return;
  if (!stillImageOutput || !stillImageOutput->connection(media::MediaType::video)) return;
  {
    std::lock_guard lock(captionMutex_);
    pendingCaption_ = caption();
  }
  capturing_ = true;
  media::CapturePhotoSettings settings;
  settings.codec = "jpeg";
  stillImageOutput->capturePhoto(
      settings, std::dynamic_pointer_cast<media::CapturePhotoCaptureDelegate>(shared_from_this()));
}

media::Image CameraViewController::uprightPhoto(const media::Image& captured) {
  // The sensor's picture is turned as the idiom's camera connection says, mirrored, then mirrored once
  // more; taken together in one step (a phone's two mirrors undo each other, a tablet's mirrored quarter
  // turn and mirror are one quarter turn clockwise), so that a large photo is never held three times.
  return isPad() ? captured.applyingOrientation(media::ExifOrientation::right) : captured;
}

// On the capture queue: decoding, turning and stamping happen here; the hand-over on the main queue.
void CameraViewController::photoOutputDidFinishProcessingPhoto(media::CapturePhotoOutput&,
                                                               const media::CapturePhoto& photo,
                                                               const std::optional<platform::Error>&) {
  std::weak_ptr<Object> weakSelf = weak_from_this();
  auto captured = photo.fileDataRepresentation() ? media::Image::decodeJPEG(*photo.fileDataRepresentation())
                                                 : std::nullopt;
  if (!captured) {
    // Nothing came: the screen stays open and the button takes photos again.
    platform::async([weakSelf] {
      if (auto self = std::static_pointer_cast<CameraViewController>(weakSelf.lock()))
        self->capturing_ = false;
    });
    return;
  }
  const media::Image upright = uprightPhoto(*captured);
  captured.reset();
  std::string text;
  {
    std::lock_guard lock(captionMutex_);
    text = pendingCaption_;
  }
  const media::Image stamped = WaterMarkManager::shared().addWatermark(
      text, upright, upright.size().height - kCaptionDistanceFromBottom);
  platform::async([weakSelf, upright, stamped] {
    if (auto self = std::static_pointer_cast<CameraViewController>(weakSelf.lock()))
      self->handOverPhoto(upright, stamped);
  });
}

void CameraViewController::handOverPhoto(const media::Image& upright, const media::Image& stamped) {
  capturing_ = false;
  // Left with the back button while the photo was on its way: the photo goes to nobody.
  if (leaving_) return;
  imageFromCamera = upright;
  if (auto receiver = capturePhotoDelegate.lock()) receiver->didCapturePhoto(stamped);
  leave();
}

void CameraViewController::clickBack(Object*) {
  if (leaving_) return;
  if (auto receiver = capturePhotoDelegate.lock()) receiver->didCloseCamera();
  leave();
}

void CameraViewController::previewDidFinish() {
  leave();
}

void CameraViewController::leave() {
  if (leaving_) return;
  leaving_ = true;
  leaveScreen(*this);
}

bool CameraViewController::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  if (heard->is("done", "cancel")) {
    voiceTaskName = heard->spoken();
    return true;
  }
  switchVoiceGate(*heard);
  return false;
}

void CameraViewController::handleVoiceCommand() {
  const auto keys = loadSpeechKeys();
  if (keys) {
    const std::string task = platform::uppercased(voiceTaskName);
    if (task == speechWord(*keys, "done")) btnTakePhoto(nullptr);
    if (task == speechWord(*keys, "cancel")) clickBack(nullptr);
  }
  platform::asyncAfter(kVoiceLatchDelay, [] { sharedSpeechController().matchCount = 0; });
}

}  // namespace ftq
