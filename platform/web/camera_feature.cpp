// The person's camera in the page, lent to the platform's still camera. The screen's
// "browser.cameraPicture" names the picture the camera waits for, by an unguessable id:
//
//   POST /api/camera/picture?request=ID[&cancel]
//                               the page's answer (image/jpeg, also to cancel) to the camera's picture
//                               request ID: a whole JPEG of at most 12 MB and 50 megapixels, or with cancel
//                               no picture. A refused picture (422) answers the request with none

#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/text.h"
#include "platform/media/camera.h"
#include "platform/media/image.h"
#include "platform/web/device_feature.h"
#include "platform/web/host_answers.h"

namespace platform::web {
namespace {

// A camera picture of the page: a 4K frame at high quality stays well below this.
constexpr std::size_t kMaxPictureBody = 12 << 20;

// A picture the camera asks for waits here until the page sends it (or says it has none); the page learns
// of it from the screen.
class BrowserCamera : public platform::media::PageCamera {
 public:
  using Done = std::function<void(std::optional<platform::media::Bytes>)>;

  explicit BrowserCamera(std::function<void()> changed) : changed_(std::move(changed)) {}

  void takePicture(bool filePicker, Done done) override {
    {
      std::lock_guard lock(mutex_);
      // One picture at a time: an older request the page never answered gets nothing.
      if (pending_) pending_->done(std::nullopt);
      pending_ = Request{platform::unguessableHex(), filePicker, std::move(done)};
    }
    changed_();
  }

  // {"id", "filePicker"} of the waiting request, or null.
  nlohmann::json request() const {
    std::lock_guard lock(mutex_);
    if (!pending_) return nullptr;
    return {{"id", pending_->id}, {"filePicker", pending_->filePicker}};
  }

  // Whether the request of that id waits for its picture.
  bool waitsFor(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return pending_ && pending_->id == id;
  }

  // Takes the waiting request of that id, so that no other answer reaches it, and gives what answers it
  // (with a picture or with none); nothing when no such request waits.
  std::optional<Done> claim(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (!pending_ || pending_->id != id) return std::nullopt;
    Done done = std::move(pending_->done);
    pending_.reset();
    return [done = std::move(done), changed = changed_](std::optional<platform::media::Bytes> picture) {
      done(std::move(picture));
      changed();
    };
  }

 private:
  struct Request {
    std::string id;
    bool filePicker;
    Done done;
  };
  std::function<void()> changed_;
  mutable std::mutex mutex_;
  std::optional<Request> pending_;
};

// Why a picture the page sent cannot be taken, or nothing: an answer with status 422, its reason named
// for the page.
std::optional<RequestError> pictureFault(const platform::media::Bytes& jpeg) {
  // The header's size is checked before any decoding: a small file may claim a picture that takes
  // gigabytes to decode.
  const auto size = platform::media::Image::jpegPixelSize(jpeg);
  if (!size) return RequestError{422, "the picture is not a JPEG image", "pictureNotJPEG", {}};
  const long long pixels = static_cast<long long>(size->first) * size->second;
  if (pixels > platform::media::Image::kMaxDecodedPixels) {
    const std::string megapixels = std::to_string(pixels / 1'000'000);
    const std::string most = std::to_string(platform::media::Image::kMaxDecodedPixels / 1'000'000);
    return RequestError{422,
                        "the picture has " + megapixels + " megapixels; the camera takes at most " + most,
                        "pictureTooManyPixels",
                        {megapixels, most}};
  }
  if (platform::media::Image::jpegScanCount(jpeg) > platform::media::Image::kMaxJPEGScans) {
    const std::string most = std::to_string(platform::media::Image::kMaxJPEGScans);
    return RequestError{
        422,
        "the picture is written in more than " + most + " scans and would take too long to decode",
        "pictureTooManyScans",
        {most}};
  }
  if (!platform::media::Image::isIntactJPEG(jpeg))
    return RequestError{422, "the picture is damaged or cut off", "pictureDamaged", {}};
  return std::nullopt;
}

class CameraFeature : public DeviceFeature {
 public:
  explicit CameraFeature(FeatureHost& host)
      : camera_(std::make_shared<BrowserCamera>([&host] { host.lookAtTheScreenNow(); })) {}

  std::vector<HttpRoute> routes() override { return {pictureRoute()}; }

  void describe(nlohmann::json& browser, BrowserPage& page) override {
    browser["cameraPicture"] = camera_->request();
    if (!browser["cameraPicture"].is_null()) page.askThePage();
  }

  // The platform's still camera takes its pictures from the page while the host serves.
  void lend() override { platform::media::setPageCamera(camera_); }

 private:
  // A picture for the camera's waiting request: looked at from the head before its body is read, so that a
  // picture nobody asked for costs nothing.
  HttpRoute pictureRoute() {
    HttpRoute route{
        "POST", "/api/camera/picture", false, kMaxPictureBody,
        guarded([camera = camera_](const HttpRequest& request) { return takePicture(*camera, request); })};
    route.tooLarge = errorAnswer(RequestError{413, "the picture is too large", "pictureTooLarge", {}});
    route.admit = [camera = camera_](const HttpRequest& head) -> std::optional<HttpResponse> {
      // Like JSON, a JPEG body cannot come from another site's page without the browser asking first.
      if (head.header("Content-Type") != "image/jpeg")
        return errorAnswer(RequestError{415, "send the picture as image/jpeg"});
      const std::string id = head.param("request");
      if (id.empty()) return errorAnswer(RequestError{400, "name the picture request as ?request=ID"});
      if (!camera->waitsFor(id))
        return errorAnswer(RequestError{409, "no picture request " + id + " is waiting"});
      return std::nullopt;
    };
    return route;
  }

  // The page's answer to the camera's request: a whole JPEG of bounded size and pixel count, read only once
  // the request is taken, so that nothing is decoded that nobody asked for. A refused picture answers the
  // request with none: the camera's shutter takes the next one.
  static HttpResponse takePicture(BrowserCamera& camera, const HttpRequest& request) {
    const std::string id = request.param("request");
    auto answer = camera.claim(id);
    if (!answer) throw RequestError{409, "no picture request " + id + " is waiting"};
    if (request.hasParam("cancel")) {
      (*answer)(std::nullopt);
    } else {
      platform::media::Bytes picture(request.body.begin(), request.body.end());
      if (auto fault = pictureFault(picture)) {
        (*answer)(std::nullopt);
        throw *fault;
      }
      (*answer)(std::move(picture));
    }
    return done();
  }

  std::shared_ptr<BrowserCamera> camera_;
};

}  // namespace

std::shared_ptr<DeviceFeature> makeCameraFeature(FeatureHost& host) {
  return std::make_shared<CameraFeature>(host);
}

}  // namespace platform::web
