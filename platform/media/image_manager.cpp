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

bool fitsThumbnail(ui::Size target) {
  return target.width > 0 && target.height > 0 && target.width <= PhotoLibrary::kThumbnailPixels &&
         target.height <= PhotoLibrary::kThumbnailPixels;
}

// The longer side, in pixels, at which the image fits into (or covers) the target.
int longerSideFor(const Image& image, ui::Size target, ImageContentMode contentMode) {
  const double width = image.pixelWidth();
  const double height = image.pixelHeight();
  const double widthFactor = target.width / width;
  const double heightFactor = target.height / height;
  const double factor = contentMode == ImageContentMode::aspectFill ? std::max(widthFactor, heightFactor)
                                                                    : std::min(widthFactor, heightFactor);
  return static_cast<int>(std::ceil(std::max(width, height) * factor));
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
  return image->scaledToFit(longerSideFor(*image, targetSize, contentMode));
}

int ImageManager::requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode contentMode,
                               const std::optional<ImageRequestOptions>& options, ResultHandler handler) {
  const ImageRequestOptions settings = options.value_or(ImageRequestOptions{});
  const bool small = fitsThumbnail(targetSize);
  auto deliver = [this, asset, targetSize, contentMode, settings](bool fromThumbnail, bool degraded,
                                                                  const ResultHandler& handler) {
    auto image = makeImage(asset, fromThumbnail, targetSize, contentMode, settings.resizeMode);
    ImageResultInfo info;
    info.degraded = degraded && image.has_value();
    if (!image) info.error = noImageError(asset);
    handler(std::move(image), info);
  };

  if (settings.synchronous) {
    deliver(small, false, handler);
    return ++lastRequest_;
  }
  auto shared = std::make_shared<ResultHandler>(std::move(handler));
  const bool quickFirst = !small && settings.deliveryMode == ImageDeliveryMode::opportunistic;
  if (quickFirst) {
    MainQueue::shared().async([deliver, shared] { deliver(true, true, *shared); });
  }
  const bool fromThumbnail = small || settings.deliveryMode == ImageDeliveryMode::fastFormat;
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
