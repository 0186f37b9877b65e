#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
// size and mode does not decode and scale it again. What it keeps is bounded in bytes (the least recently
// asked for goes first) and tied to the state of the photo's file: a photo whose file was written since,
// or that is gone, is made afresh (or delivered as nothing), never served from what was kept.
class CachingImageManager : public ImageManager {
 public:
  static constexpr std::size_t kDefaultByteLimit = 32u << 20;

  explicit CachingImageManager(const PhotoLibrary& library = PhotoLibrary::shared(),
                               std::size_t byteLimit = kDefaultByteLimit)
      : ImageManager(library), library_(library), byteLimit_(byteLimit) {}

  void stopCachingImagesForAllAssets();
  // Drops what was kept of every photo but these (the ones still worth keeping, e.g. an album's).
  void keepCachingImagesOnlyFor(const std::vector<Asset>& assets);
  // The pixel bytes of the images kept.
  std::size_t cachedBytes() const;

 protected:
  std::optional<Image> makeImage(const Asset& asset, bool fromThumbnail, ui::Size targetSize,
                                 ImageContentMode contentMode, ImageResizeMode resizeMode) override;

 private:
  // Photo, state of its file, thumbnail or original, target size, content and resize mode.
  using Key = std::tuple<std::string, std::string, bool, double, double, ImageContentMode, ImageResizeMode>;
  struct Kept {
    Key key;
    Image image;
    std::size_t bytes = 0;
  };
  using Recency = std::list<Kept>;

  // The caller holds the mutex.
  void drop(Recency::iterator kept);
  // Drops what was kept of the photo, but of the file's state `butVersion` when one is given.
  void dropAllOf(const std::string& localIdentifier, const std::string& butVersion = {});

  const PhotoLibrary& library_;
  const std::size_t byteLimit_;
  mutable std::mutex mutex_;
  // Most recently asked for first.
  Recency recency_;
  std::map<Key, Recency::iterator> kept_;
  std::size_t bytes_ = 0;
};

}  // namespace platform::media
