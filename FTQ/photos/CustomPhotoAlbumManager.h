#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/image.h"
#include "platform/media/photo_library.h"

namespace ftq {

// The application's album "FTQ" in the photo library: found, created when missing (after asking for
// access), and the change that puts a photo into it. Every screen that keeps photos owns one manager.
//
// A photo is saved in one change on the library's serial queue that looks the album up (the oldest of that
// title) and creates it there when it is missing, so that a photo taken before the album exists is kept
// and two managers never make two albums.
class CustomPhotoAlbumManager : public std::enable_shared_from_this<CustomPhotoAlbumManager> {
 public:
  static constexpr const char* kAlbumName = "FTQ";

  // Looks the album up; when it is missing, asks for access and creates it. Returns at once; the album may
  // appear later (its lookup result is stored on the main queue).
  static std::shared_ptr<CustomPhotoAlbumManager> make();

  // The album, once found or created. Main thread.
  const std::optional<platform::media::AssetCollection>& assetCollection() const { return assetCollection_; }

  // Asks the library to create the album unless it exists; on success the album is looked up again.
  void createAlbum();
  // Inside a change: the album (created when missing), a new photo from the image, the photo added.
  void addImageToAlbum(platform::media::PhotoLibraryChanges& changes,
                       const platform::media::Image& image) const;
  // Saves the image into the album with one library change; `done` (optional) hears on the library's
  // queue whether it was kept. Nothing is reported to the person either way.
  void saveImage(const platform::media::Image& image, std::function<void(bool kept)> done = {});

  // The oldest album titled "FTQ", if any.
  static std::optional<platform::media::AssetCollection> fetchAlbum();

 private:
  void keepOnMainQueue(std::optional<platform::media::AssetCollection> album);

  std::optional<platform::media::AssetCollection> assetCollection_;
};

}  // namespace ftq
