#include "platform/media/image_manager.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/foundation/main_queue.h"

namespace platform::media {
namespace {

Error noImageError(const Asset& asset) {
  return Error{"PHPhotosErrorDomain",
               3303,
               {{Error::kLocalizedDescriptionKey, "No image of the photo " + asset.localIdentifier + "."}},
               {}};
}

// The longer side, in pixels, at which a picture of this size fits into (or covers) the target.
int longerSideFor(double width, double height, ui::Size target, ImageContentMode contentMode) {
  const double widthFactor = target.width / width;
  const double heightFactor = target.height / height;
  const double factor = contentMode == ImageContentMode::aspectFill ? std::max(widthFactor, heightFactor)
                                                                    : std::min(widthFactor, heightFactor);
  return static_cast<int>(std::ceil(std::max(width, height) * factor));
}

// Whether the library's thumbnail of the photo is as large as the target asks, so that its original
// need not be decoded.
bool thumbnailServes(const Asset& asset, ui::Size target, ImageContentMode contentMode) {
  const int longer = std::max(asset.pixelWidth, asset.pixelHeight);
  if (target.width <= 0 || target.height <= 0 || longer <= 0) return false;
  return longerSideFor(asset.pixelWidth, asset.pixelHeight, target, contentMode) <=
         std::min(longer, PhotoLibrary::kThumbnailPixels);
}

}  // namespace

ImageManager& ImageManager::defaultManager() {
  static ImageManager manager;
  return manager;
}

std::optional<Image> ImageManager::makeImage(const Asset& asset, bool fromThumbnail, ui::Size targetSize,
                                             ImageContentMode contentMode, ImageResizeMode resizeMode) {
  auto image = library_.image(asset, fromThumbnail);
  if (!image || image->isEmpty()) return std::nullopt;
  if (resizeMode == ImageResizeMode::none || targetSize.width <= 0 || targetSize.height <= 0) return image;
  // Fast resizing serves grids of thumbnails, which shrink the library's thumbnails only a little.
  const auto scaling = resizeMode == ImageResizeMode::fast ? Image::Scaling::fast : Image::Scaling::good;
  return image->scaledToFit(longerSideFor(image->pixelWidth(), image->pixelHeight(), targetSize, contentMode),
                            scaling);
}

int ImageManager::requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode contentMode,
                               const std::optional<ImageRequestOptions>& options, ResultHandler handler) {
  const ImageRequestOptions settings = options.value_or(ImageRequestOptions{});
  const bool small = thumbnailServes(asset, targetSize, contentMode);
  // Fast delivery takes the thumbnail whatever its size: never the wait for an original.
  const bool fromThumbnail = small || settings.deliveryMode == ImageDeliveryMode::fastFormat;
  auto deliver = [this, asset, targetSize, contentMode, settings](bool fromThumbnail, bool degraded,
                                                                  const ResultHandler& handler) {
    auto image = makeImage(asset, fromThumbnail, targetSize, contentMode, settings.resizeMode);
    ImageResultInfo info;
    info.degraded = degraded && image.has_value();
    if (!image) info.error = noImageError(asset);
    handler(std::move(image), info);
  };

  if (settings.synchronous) {
    deliver(fromThumbnail, false, handler);
    return ++lastRequest_;
  }
  auto shared = std::make_shared<ResultHandler>(std::move(handler));
  const bool quickFirst = !small && settings.deliveryMode == ImageDeliveryMode::opportunistic;
  if (quickFirst) {
    MainQueue::shared().async([deliver, shared] { deliver(true, true, *shared); });
  }
  MainQueue::shared().async([deliver, shared, fromThumbnail] { deliver(fromThumbnail, false, *shared); });
  return ++lastRequest_;
}

std::optional<Image> CachingImageManager::makeImage(const Asset& asset, bool fromThumbnail,
                                                    ui::Size targetSize, ImageContentMode contentMode,
                                                    ImageResizeMode resizeMode) {
  Key key{asset.localIdentifier, fromThumbnail, targetSize.width, targetSize.height, contentMode, resizeMode};
  if (auto found = cache_.find(key); found != cache_.end()) return found->second;
  auto image = ImageManager::makeImage(asset, fromThumbnail, targetSize, contentMode, resizeMode);
  if (image) cache_.emplace(std::move(key), *image);
  return image;
}

}  // namespace platform::media
