#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/foundation/error.h"
#include "platform/media/image.h"
#include "platform/media/photo_library.h"
#include "platform/ui/geometry.h"

namespace platform::media {

// How the image fills the target size: inside it (fit) or covering it (fill).
enum class ImageContentMode { aspectFit, aspectFill };
// Opportunistic: asynchronous requests get a quick, lower-quality image first, then the final one.
// High quality and fast: one image each.
enum class ImageDeliveryMode { opportunistic, highQualityFormat, fastFormat };
// Whether the delivered image is scaled down towards the target size (none: as stored).
enum class ImageResizeMode { none, fast, exact };

struct ImageRequestOptions {
  ImageDeliveryMode deliveryMode = ImageDeliveryMode::opportunistic;
  ImageResizeMode resizeMode = ImageResizeMode::fast;
  // Synchronous requests deliver one image before requestImage returns, on the calling thread.
  bool synchronous = false;
};

// What comes with a delivered image.
struct ImageResultInfo {
  // A quick image that a better one follows.
  bool degraded = false;
  // Set when no image could be made (the handler then gets nothing).
  std::optional<Error> error;
};

// Makes images of the photo library's photos at a size the caller asks for. A target that the library's
// thumbnail covers (in the content mode asked for) is served from the thumbnail, as is every fast
// request; any other from the original. The
// manager must outlive its asynchronous requests (the default manager always does).
class ImageManager {
 public:
  using ResultHandler = std::function<void(std::optional<Image> image, const ImageResultInfo& info)>;

  explicit ImageManager(const PhotoLibrary& library = PhotoLibrary::shared()) : library_(library) {}
  virtual ~ImageManager() = default;

  // The manager of the shared library.
  static ImageManager& defaultManager();

  // Delivers the photo's image to `handler`: at once when the options say synchronous; otherwise on later
  // turns of the main queue (options absent: opportunistic, so a large target first gets the thumbnail,
  // marked degraded, then the original). A photo that is gone or whose file does not decode is delivered
  // as nothing, with an error. Returns the request's number.
  int requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode contentMode,
                   const std::optional<ImageRequestOptions>& options, ResultHandler handler);

 protected:
  // The image for one delivery: thumbnail or original, scaled as the options say.
  virtual std::optional<Image> makeImage(const Asset& asset, bool fromThumbnail, ui::Size targetSize,
                                         ImageContentMode contentMode, ImageResizeMode resizeMode);

 private:
  const PhotoLibrary& library_;
  int lastRequest_ = 0;
};

// An image manager that keeps the images it made, so that asking again for the same photo at the same
// size and mode does not decode it again. Lives as long as its owner wants the images kept.
class CachingImageManager : public ImageManager {
 public:
  using ImageManager::ImageManager;
  void stopCachingImagesForAllAssets() { cache_.clear(); }

 protected:
  std::optional<Image> makeImage(const Asset& asset, bool fromThumbnail, ui::Size targetSize,
                                 ImageContentMode contentMode, ImageResizeMode resizeMode) override;

 private:
  using Key = std::tuple<std::string, bool, double, double, ImageContentMode, ImageResizeMode>;
  std::map<Key, Image> cache_;
};

}  // namespace platform::media
