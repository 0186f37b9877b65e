/*
 * Serves photo images at a requested size. requestImage chooses between thumbnail and original and
 * delivers through makeImage, either at once or as one or two main-queue tasks that share one
 * handler. CachingImageManager overrides makeImage to look up a key built from the photo, its
 * file's version string and the request's parameters. Results sit in a recency list, indexed by a
 * map, under one mutex. Decoding runs outside the mutex, so two callers can make the same image;
 * whichever locks second finds the key already there and does not insert it again.
 */
#include "platform/media/image_manager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>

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
  // Example: a 4000×3000 photo for a 200×200 target has factors 0.05 and 0.0667. Fit takes 0.05,
  // giving ceil(200) = 200; fill takes 0.0667, giving ceil(266.67) = 267.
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
  // A non-positive target or an unknown photo size always sends the request to the original.
  if (target.width <= 0 || target.height <= 0 || longer <= 0) return false;
  // The thumbnail's longer side is taken as the smaller of the photo's longer side and
  // kThumbnailPixels.
  return longerSideFor(asset.pixelWidth, asset.pixelHeight, target, contentMode) <=
         std::min(longer, PhotoLibrary::kThumbnailPixels);
}

}  // namespace

ImageManager& ImageManager::defaultManager() {
  // A function-local static, built once on first call.
  static ImageManager manager;
  return manager;
}

std::optional<Image> ImageManager::makeImage(const Asset& asset, bool fromThumbnail, ui::Size targetSize,
                                             ImageContentMode contentMode, ImageResizeMode resizeMode) {
  auto image = library_.image(asset, fromThumbnail);
  if (!image || image->isEmpty()) return std::nullopt;
  // With no resizing or no positive target, the image comes back as decoded.
  if (resizeMode == ImageResizeMode::none || targetSize.width <= 0 || targetSize.height <= 0) return image;
  // Fast resizing serves grids of thumbnails, which shrink the library's thumbnails only a little.
  const auto scaling = resizeMode == ImageResizeMode::fast ? Image::Scaling::fast : Image::Scaling::good;
  // The longer side is computed from the decoded image's own pixels, so a thumbnail and an
  // original scale to the same target side.
  return image->scaledToFit(longerSideFor(image->pixelWidth(), image->pixelHeight(), targetSize, contentMode),
                            scaling);
}

int ImageManager::requestImage(const Asset& asset, ui::Size targetSize, ImageContentMode contentMode,
                               const std::optional<ImageRequestOptions>& options, ResultHandler handler) {
  const ImageRequestOptions settings = options.value_or(ImageRequestOptions{});
  const bool small = thumbnailServes(asset, targetSize, contentMode);
  // Fast delivery takes the thumbnail whatever its size: never the wait for an original.
  const bool fromThumbnail = small || settings.deliveryMode == ImageDeliveryMode::fastFormat;
  // Captures asset, target and settings by value so the queued tasks keep them; captures this,
  // hence the lifetime rule on the manager.
  auto deliver = [this, asset, targetSize, contentMode, settings](bool fromThumbnail, bool degraded,
                                                                  const ResultHandler& handler) {
    auto image = makeImage(asset, fromThumbnail, targetSize, contentMode, settings.resizeMode);
    ImageResultInfo info;
    // Degraded is reported only when an image actually comes with it.
    info.degraded = degraded && image.has_value();
    if (!image) info.error = noImageError(asset);
    handler(std::move(image), info);
  };

  if (settings.synchronous) {
    deliver(fromThumbnail, false, handler);
    return ++lastRequest_;
  }
  // Shared so that both queued deliveries call one handler object.
  auto shared = std::make_shared<ResultHandler>(std::move(handler));
  // When the thumbnail already serves, there is no degraded pass, only the single delivery below.
  const bool quickFirst = !small && settings.deliveryMode == ImageDeliveryMode::opportunistic;
  if (quickFirst) {
    MainQueue::shared().async([deliver, shared] { deliver(true, true, *shared); });
  }
  // For opportunistic requests that are not small, fromThumbnail is false here, so this final
  // delivery decodes the original.
  MainQueue::shared().async([deliver, shared, fromThumbnail] { deliver(fromThumbnail, false, *shared); });
  return ++lastRequest_;
}

std::optional<Image> CachingImageManager::makeImage(const Asset& asset, bool fromThumbnail,
                                                    ui::Size targetSize, ImageContentMode contentMode,
                                                    ImageResizeMode resizeMode) {
  // Read before locking. No version means the photo is gone or its file cannot be stat-ed, and all
  // that was kept of it is dropped.
  auto version = library_.fileVersion(asset, fromThumbnail);
  std::unique_lock lock(mutex_);
  if (!version) {
    dropAllOf(asset.localIdentifier);
    return std::nullopt;
  }
  // Target sizes are part of the key as doubles, so 200×200 and 200.5×200 are separate entries.
  Key key{asset.localIdentifier, *version, fromThumbnail, targetSize.width, targetSize.height,
          contentMode, resizeMode};
  if (auto found = kept_.find(key); found != kept_.end()) {
    // A hit moves to the front; splice keeps the map's iterator valid.
    recency_.splice(recency_.begin(), recency_, found->second);
    return found->second->image;
  }
  lock.unlock();
  auto image = ImageManager::makeImage(asset, fromThumbnail, targetSize, contentMode, resizeMode);
  if (!image) return image;
  // The file may have been written while the image was made from it: keep the image only when the file is
  // still the one the key names.
  if (library_.fileVersion(asset, fromThumbnail) != version) return image;
  // Four bytes per pixel, e.g. a 200×150 image counts 120000.
  const std::size_t bytes = static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight() * 4;
  lock.lock();
  // What was kept of an earlier state of the file can never be asked for again.
  dropAllOf(asset.localIdentifier, *version);
  // An image larger than the whole limit is never kept.
  if (bytes > byteLimit_ || kept_.contains(key)) return image;
  while (!recency_.empty() && bytes_ + bytes > byteLimit_) drop(std::prev(recency_.end()));
  recency_.push_front(Kept{key, *image, bytes});
  kept_.emplace(std::move(key), recency_.begin());
  bytes_ += bytes;
  return image;
}

void CachingImageManager::drop(Recency::iterator kept) {
  bytes_ -= kept->bytes;
  // The map entry goes first, because its key lives in the list node erased next.
  kept_.erase(kept->key);
  recency_.erase(kept);
}

void CachingImageManager::dropAllOf(const std::string& localIdentifier, const std::string& butVersion) {
  for (auto kept = recency_.begin(); kept != recency_.end();) {
    // Taken before drop, which invalidates kept.
    const auto next = std::next(kept);
    if (std::get<0>(kept->key) == localIdentifier && std::get<1>(kept->key) != butVersion) drop(kept);
    kept = next;
  }
}

void CachingImageManager::stopCachingImagesForAllAssets() {
  std::lock_guard lock(mutex_);
  recency_.clear();
  kept_.clear();
  bytes_ = 0;
}

void CachingImageManager::keepCachingImagesOnlyFor(const std::vector<Asset>& assets) {
  // Built before locking, so the mutex is held only for the sweep.
  std::set<std::string> wanted;
  for (const auto& asset : assets) wanted.insert(asset.localIdentifier);
  std::lock_guard lock(mutex_);
  for (auto kept = recency_.begin(); kept != recency_.end();) {
    const auto next = std::next(kept);
    if (!wanted.contains(std::get<0>(kept->key))) drop(kept);
    kept = next;
  }
}

std::size_t CachingImageManager::cachedBytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace platform::media
