#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/worker_queue.h"
#include "platform/media/image.h"
#include "platform/media/privacy.h"
#include "platform/ui/view.h"

namespace platform::media {

enum class MediaType { video, audio };

// The orientation a connection delivers its picture in (the platform's numbers).
enum class VideoOrientation { portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };

// The person's camera in the browser page, lent by the browser host.
class PageCamera {
 public:
  virtual ~PageCamera() = default;
  // Asks the page for one picture, from its camera or, with `filePicker` (or when it has no camera),
  // through a file picker. `done` gets the JPEG, or nothing when the person cancelled; on any thread.
  virtual void takePicture(bool filePicker, std::function<void(std::optional<Bytes>)> done) = 0;
};
// The host lends the page's camera while it serves; nothing takes it back but another call.
void setPageCamera(std::weak_ptr<PageCamera> camera);

// An asymmetric picture for tests and machines without a camera: red, green, blue and yellow quarters
// (top-left, top-right, bottom-left, bottom-right), upright at this size.
Image testPatternImage(int pixelWidth, int pixelHeight);

// A camera of the device. Which one the device has comes from the device profile ("cameraSource").
class CaptureDevice {
 public:
  enum class Source { browser, filePicker, testPattern };

  static AuthorizationStatus authorizationStatus(MediaType type);
  // The system's prompt when the person has not answered; `handler` gets the answer on a system queue.
  static void requestAccess(MediaType type, std::function<void(bool granted)> handler);
  // The default video camera; nothing for other media or when the profile names no camera.
  static std::shared_ptr<CaptureDevice> defaultDevice(MediaType type);

  explicit CaptureDevice(Source source) : source_(source) {}
  Source source() const { return source_; }
  std::string sourceName() const;

 private:
  Source source_;
};

// A camera as the input of a session. Making one needs the person's permission.
class CaptureDeviceInput {
 public:
  // Nothing, with the error, when access to the camera is not authorised.
  static std::shared_ptr<CaptureDeviceInput> make(std::shared_ptr<CaptureDevice> device, Error* error);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}

 private:
  std::shared_ptr<CaptureDevice> device_;
};

// One taken photo.
class CapturePhoto {
 public:
  explicit CapturePhoto(std::optional<Bytes> jpeg) : jpeg_(std::move(jpeg)) {}
  // The photo as a JPEG file; nothing when no picture came.
  const std::optional<Bytes>& fileDataRepresentation() const { return jpeg_; }

 private:
  std::optional<Bytes> jpeg_;
};

class CapturePhotoOutput;

// Told when a photo has been taken and processed, on the camera's queue.
class CapturePhotoCaptureDelegate {
 public:
  virtual ~CapturePhotoCaptureDelegate() = default;
  virtual void photoOutputDidFinishProcessingPhoto(CapturePhotoOutput& output, const CapturePhoto& photo,
                                                   const std::optional<Error>& error) = 0;
};

struct CapturePhotoSettings {
  std::string codec = "jpeg";
};

// The link between a session's camera and one of its outputs or its preview.
struct CaptureConnection {
  VideoOrientation videoOrientation = VideoOrientation::landscapeRight;
};

class CaptureSession;

// Takes still photos from the camera of its session.
class CapturePhotoOutput : public std::enable_shared_from_this<CapturePhotoOutput> {
 public:
  // The video connection, when the output belongs to a session with a camera input.
  std::optional<CaptureConnection> connection(MediaType type) const;
  // Takes one photo; the delegate (held weakly) hears of it on the camera's queue. Without a connection
  // nothing is taken.
  void capturePhoto(const CapturePhotoSettings& settings,
                    std::weak_ptr<CapturePhotoCaptureDelegate> delegate);

 private:
  friend class CaptureSession;
  std::weak_ptr<CaptureSession> session_;
};

// Joins a camera input and photo outputs; runs between startRunning and stopRunning.
class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  static std::shared_ptr<CaptureSession> make() { return std::make_shared<CaptureSession>(); }

  std::string sessionPreset = "photo";

  // One camera input per session.
  bool canAddInput(const CaptureDeviceInput& input) const;
  void addInput(std::shared_ptr<CaptureDeviceInput> input);
  // An output belongs to one session.
  bool canAddOutput(const CapturePhotoOutput& output) const;
  void addOutput(std::shared_ptr<CapturePhotoOutput> output);
  const std::shared_ptr<CaptureDeviceInput>& input() const { return input_; }

  void startRunning();
  void stopRunning();
  bool isRunning() const;

  // The orientation of pictures the outputs deliver (set through the preview's connection).
  VideoOrientation videoOrientation() const;
  void setVideoOrientation(VideoOrientation orientation);

  // The serial queue on which captures are processed and delegates told.
  static WorkerQueue& captureQueue();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<CaptureDeviceInput> input_;
  std::vector<std::shared_ptr<CapturePhotoOutput>> outputs_;
  bool running_ = false;
  VideoOrientation orientation_ = VideoOrientation::landscapeRight;
};

// The live picture of a session, shown as a view. The page draws the browser's camera in it (or the test
// pattern, or a hint to pick a file) while the session runs.
class CaptureVideoPreviewView : public ui::View {
 public:
  enum class Gravity { resizeAspect, resizeAspectFill, resize };

  explicit CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session);
  std::string_view platformClassName() const override { return "CaptureVideoPreviewView"; }
  std::string_view kind() const override { return "cameraPreview"; }

  const std::shared_ptr<CaptureSession>& session() const { return session_; }
  Gravity videoGravity() const { return gravity_; }
  void setVideoGravity(Gravity gravity) { gravity_ = gravity; }
  // The orientation of the preview's connection; the outputs of the session follow it.
  VideoOrientation videoOrientation() const { return session_->videoOrientation(); }
  void setVideoOrientation(VideoOrientation orientation) { session_->setVideoOrientation(orientation); }

  void describeContent(std::vector<ui::ViewProperty>& out) const override;

 private:
  std::shared_ptr<CaptureSession> session_;
  Gravity gravity_ = Gravity::resizeAspect;
  mutable std::optional<Image> pattern_;
};

}  // namespace platform::media
