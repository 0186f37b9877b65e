/*
 * Imitates a camera capture stack on a browser page. A session holds one device input and photo
 * outputs. An output's capturePhoto reads the session's orientation and the device's source. Test
 * pattern pictures are drawn here; other pictures come from a PageCamera the host lends through
 * setPageCamera, held weakly in a mutex-guarded slot. Pictures are turned to how a landscape
 * sensor stores them and encoded as JPEG. The delegate is told on the shared serial capture queue.
 */
#include "platform/media/camera.h"

#include <utility>

#include "platform/foundation/device_profile.h"
#include "platform/media/exif.h"
#include "platform/media/image_context.h"

namespace platform::media {
namespace {

// The camera is held weakly, so only the host's ownership decides how long it lives.
struct PageCameraSlot {
  std::mutex mutex;
  std::weak_ptr<PageCamera> camera;
};

PageCameraSlot& pageCameraSlot() {
  // A function-local static is constructed once, on first use, even under concurrent callers.
  static PageCameraSlot slot;
  return slot;
}

std::shared_ptr<PageCamera> pageCamera() {
  std::lock_guard lock(pageCameraSlot().mutex);
  // This returns an owning pointer, or null once the host's camera is gone or none was lent.
  return pageCameraSlot().camera.lock();
}

// A camera's sensor is landscape: a picture taken upright in portrait is stored turned a quarter
// anticlockwise, and the taker turns it back. Landscape pictures are stored as they are.
Image asStoredBySensor(const Image& upright, VideoOrientation orientation) {
  switch (orientation) {
    case VideoOrientation::portrait:
      return upright.applyingOrientation(ExifOrientation::left);
    case VideoOrientation::portraitUpsideDown:
      return upright.applyingOrientation(ExifOrientation::right);
    case VideoOrientation::landscapeLeft:
      return upright.applyingOrientation(ExifOrientation::down);
    // landscapeRight falls through to here and is returned unchanged.
    default:
      return upright;
  }
}

// The page's picture as this sensor stores it. A picked file may carry its orientation as a tag: the
// sensor's picture stands upright. Each step lets go of the pixels before it, so that a large picture is
// held at most twice at a time.
std::optional<Bytes> pictureAsStoredBySensor(const Bytes& jpeg, VideoOrientation orientation) {
  // An undecodable JPEG yields nothing, and the delegate then receives a photo without data.
  std::optional<Image> picture = Image::decodeJPEG(jpeg);
  if (!picture) return std::nullopt;
  *picture = picture->applyingOrientation(jpegOrientation(jpeg));
  *picture = asStoredBySensor(*picture, orientation);
  return picture->jpegData(0.9);
}

bool isPortrait(VideoOrientation orientation) {
  return orientation == VideoOrientation::portrait || orientation == VideoOrientation::portraitUpsideDown;
}

void tell(const std::weak_ptr<CapturePhotoCaptureDelegate>& delegate, CapturePhotoOutput& output,
          std::optional<Bytes> jpeg) {
  // If the delegate is gone, no one is told. The output itself stays alive through the captured
  // pointer.
  if (auto receiver = delegate.lock())
    receiver->photoOutputDidFinishProcessingPhoto(output, CapturePhoto(std::move(jpeg)), std::nullopt);
}

}  // namespace

void setPageCamera(std::weak_ptr<PageCamera> camera) {
  std::lock_guard lock(pageCameraSlot().mutex);
  // The new camera replaces any earlier one.
  pageCameraSlot().camera = std::move(camera);
}

Image testPatternImage(int pixelWidth, int pixelHeight) {
  ImageContext context(ui::Size{static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)}, 1, true);
  // Halves are fractional, so an odd width such as 641 splits into two quarters of 320.5 with no
  // gap.
  const double halfWidth = pixelWidth / 2.0;
  const double halfHeight = pixelHeight / 2.0;
  context.fillRect(ui::Rect(0, 0, halfWidth, halfHeight), ui::Color::red());
  context.fillRect(ui::Rect(halfWidth, 0, halfWidth, halfHeight), ui::Color::green());
  context.fillRect(ui::Rect(0, halfHeight, halfWidth, halfHeight), ui::Color::blue());
  context.fillRect(ui::Rect(halfWidth, halfHeight, halfWidth, halfHeight), ui::Color::yellow());
  return std::move(context).takeImage();
}

// CaptureDevice

AuthorizationStatus CaptureDevice::authorizationStatus(MediaType type) {
  // The media type is ignored; every type reports the camera's status.
  return Privacy::status(PrivacyResource::camera);
}

void CaptureDevice::requestAccess(MediaType type, std::function<void(bool granted)> handler) {
  Privacy::request(PrivacyResource::camera, [handler = std::move(handler)](AuthorizationStatus status) {
    // Only authorized counts as granted. Any other status gives false.
    handler(status == AuthorizationStatus::authorized);
  });
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(MediaType type) {
  if (type != MediaType::video) return nullptr;
  // A profile value other than the three names below yields no device.
  const std::string source = DeviceProfile::current().cameraSource;
  if (source == "browser") return std::make_shared<CaptureDevice>(Source::browser);
  if (source == "filePicker") return std::make_shared<CaptureDevice>(Source::filePicker);
  if (source == "testPattern") return std::make_shared<CaptureDevice>(Source::testPattern);
  return nullptr;
}

std::string CaptureDevice::sourceName() const {
  switch (source_) {
    case Source::browser:
      return "browser";
    case Source::filePicker:
      return "filePicker";
    // The default covers testPattern.
    default:
      return "testPattern";
  }
}

// CaptureDeviceInput

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::make(std::shared_ptr<CaptureDevice> device,
                                                             Error* error) {
  // The error is filled only when the caller passed one; the result is always null.
  auto fail = [&](int code, const std::string& description) -> std::shared_ptr<CaptureDeviceInput> {
    if (error)
      *error = Error{"AVFoundationErrorDomain", code, {{Error::kLocalizedDescriptionKey, description}}, {}};
    return nullptr;
  };
  // A missing device is reported before the permission check, so it wins when both apply.
  if (!device) return fail(-11814, "Cannot Record");
  if (CaptureDevice::authorizationStatus(MediaType::video) != AuthorizationStatus::authorized)
    return fail(-11852, "Cannot use the camera: the application is not allowed to.");
  return std::make_shared<CaptureDeviceInput>(std::move(device));
}

// CaptureSession

bool CaptureSession::canAddInput(const CaptureDeviceInput& input) const {
  std::lock_guard lock(mutex_);
  // This is true only while the session has no input and the offered input holds a device.
  return input_ == nullptr && input.device() != nullptr;
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
  // canAddInput takes mutex_ itself. std::mutex is not recursive, so the lock here is taken only
  // after it returns.
  if (!input || !canAddInput(*input)) return;
  std::lock_guard lock(mutex_);
  input_ = std::move(input);
}

bool CaptureSession::canAddOutput(const CapturePhotoOutput& output) const {
  // An output is free when its weak session link is empty: either never added, or its session
  // destroyed.
  return output.session_.expired();
}

void CaptureSession::addOutput(std::shared_ptr<CapturePhotoOutput> output) {
  if (!output || !canAddOutput(*output)) return;
  // The output links back weakly, so it never keeps its session alive; the session owns its
  // outputs in outputs_.
  output->session_ = weak_from_this();
  std::lock_guard lock(mutex_);
  outputs_.push_back(std::move(output));
}

void CaptureSession::startRunning() {
  std::lock_guard lock(mutex_);
  running_ = true;
}

void CaptureSession::stopRunning() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

bool CaptureSession::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

VideoOrientation CaptureSession::videoOrientation() const {
  std::lock_guard lock(mutex_);
  return orientation_;
}

void CaptureSession::setVideoOrientation(VideoOrientation orientation) {
  std::lock_guard lock(mutex_);
  orientation_ = orientation;
}

WorkerQueue& CaptureSession::captureQueue() {
  // One queue is shared by every session, so captures and delegate calls run one at a time.
  static WorkerQueue queue("camera-capture");
  return queue;
}

// CapturePhotoOutput

std::optional<CaptureConnection> CapturePhotoOutput::connection(MediaType type) const {
  auto session = session_.lock();
  // A connection exists only for video, and only while the session is alive and has an input.
  if (type != MediaType::video || !session || !session->input()) return std::nullopt;
  return CaptureConnection{session->videoOrientation()};
}

void CapturePhotoOutput::capturePhoto(const CapturePhotoSettings&,
                                      std::weak_ptr<CapturePhotoCaptureDelegate> delegate) {
  auto session = session_.lock();
  auto link = connection(MediaType::video);
  // In these cases the call returns without telling the delegate at all.
  if (!session || !link || !session->isRunning()) return;
  // The captured self keeps this output alive until the queued work has run.
  auto self = shared_from_this();
  // The orientation is captured now; later changes do not affect this photo.
  const VideoOrientation orientation = link->videoOrientation;
  const CaptureDevice::Source source = session->input()->device()->source();
  if (source == CaptureDevice::Source::testPattern) {
    CaptureSession::captureQueue().submit([self, delegate, orientation] {
      // The pattern is drawn upright, as 480×640 for portrait, then turned as the sensor would
      // store it.
      const Image upright = isPortrait(orientation) ? testPatternImage(480, 640) : testPatternImage(640, 480);
      tell(delegate, *self, asStoredBySensor(upright, orientation).jpegData(0.9));
    });
    return;
  }
  auto camera = pageCamera();
  if (!camera) {
    // With no page camera, the delegate is still told, with no picture, on the capture queue.
    CaptureSession::captureQueue().submit([self, delegate] { tell(delegate, *self, std::nullopt); });
    return;
  }
  camera->takePicture(
      source == CaptureDevice::Source::filePicker, [self, delegate, orientation](std::optional<Bytes> jpeg) {
        // The page may answer on any thread, so the work is moved to the capture queue before
        // decoding and telling.
        CaptureSession::captureQueue().submit([self, delegate, orientation, jpeg = std::move(jpeg)] {
          // If the person cancelled, the delegate gets no picture.
          tell(delegate, *self, jpeg ? pictureAsStoredBySensor(*jpeg, orientation) : std::nullopt);
        });
      });
}

// CaptureVideoPreviewView

CaptureVideoPreviewView::CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session)
    : session_(std::move(session)) {
  setUserInteractionEnabled(false);
  setBackgroundColor(ui::Color::black());
}

void CaptureVideoPreviewView::describeContent(std::vector<ui::ViewProperty>& out) const {
  // Running also requires an input, so a session without a camera shows as stopped.
  const bool running = session_->isRunning() && session_->input();
  out.emplace_back("running", running);
  // The source name is empty whenever the preview is not running.
  out.emplace_back("source", running ? session_->input()->device()->sourceName() : std::string());
  // Enums are reported as their numbers, for example portrait as 1.
  out.emplace_back("videoOrientation", static_cast<double>(session_->videoOrientation()));
  out.emplace_back("videoGravity", static_cast<double>(gravity_));
  if (running && session_->input()->device()->source() == CaptureDevice::Source::testPattern) {
    // The pattern is drawn once and kept in the mutable member, so later calls reuse the same
    // image.
    if (!pattern_) pattern_ = testPatternImage(640, 480);
    out.emplace_back("imageURL", pattern_->content()->address());
  }
}

}  // namespace platform::media
