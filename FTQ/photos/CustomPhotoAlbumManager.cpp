/*
 * Finds or creates the photo library album named by kAlbumName and saves images into it. make()
 * looks the album up at once and, when it is missing, creates it now or from an authorization
 * callback. createAlbum() and saveImage() both end, on success, with a fresh lookup stored through
 * keepOnMainQueue(), so assetCollection_ is written only on the main queue. Saving does not wait
 * for that field, because addImageToAlbum() finds or creates the album inside the same change.
 */
#include "FTQ/photos/CustomPhotoAlbumManager.h"

#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"

namespace ftq {

using platform::media::AuthorizationStatus;
using platform::media::PhotoLibrary;

std::optional<platform::media::AssetCollection> CustomPhotoAlbumManager::fetchAlbum() {
  auto albums = PhotoLibrary::shared().fetchAlbums(std::string(kAlbumName));
  // Several albums may share the title; the first one the library returns is taken, and none gives
  // nullopt.
  if (albums.empty()) return std::nullopt;
  return albums.front();
}

std::shared_ptr<CustomPhotoAlbumManager> CustomPhotoAlbumManager::make() {
  auto manager = std::make_shared<CustomPhotoAlbumManager>();
  manager->assetCollection_ = fetchAlbum();
  if (manager->assetCollection_) return manager;

  if (PhotoLibrary::authorizationStatus() != AuthorizationStatus::authorized) {
    PhotoLibrary::requestAuthorization([](AuthorizationStatus) {});
  }
  // The status is read again after asking; when access is now authorized, the album is created
  // here and the manager is returned without waiting for any callback.
  if (PhotoLibrary::authorizationStatus() == AuthorizationStatus::authorized) {
    manager->createAlbum();
    return manager;
  }
  std::weak_ptr<CustomPhotoAlbumManager> weak = manager;
  // The callback holds the manager weakly: if every owner has let it go before access is answered,
  // no album is created.
  PhotoLibrary::requestAuthorization([weak](AuthorizationStatus) {
    if (PhotoLibrary::authorizationStatus() == AuthorizationStatus::authorized) {
      platform::console::writeLine("trying again to create the album");
      if (auto self = weak.lock()) self->createAlbum();
    } else {
      platform::console::writeLine("should really prompt the user to let them know it's failed");
    }
  });
  return manager;
}

void CustomPhotoAlbumManager::createAlbum() {
  std::weak_ptr<CustomPhotoAlbumManager> weak = weak_from_this();
  PhotoLibrary::shared().performChanges(
      [](platform::media::PhotoLibraryChanges& changes) {
        // This is checked again inside the change, so an album made meanwhile by another change is
        // not made a second time.
        if (changes.albumsTitled(kAlbumName).empty()) changes.creationRequestForAssetCollection(kAlbumName);
      },
      [weak](bool success, const std::optional<platform::Error>& error) {
        if (!success) {
          platform::console::writeLine("error " + (error ? error->description() : std::string("nil")));
          return;
        }
        // The completion runs on the library's queue, so the refreshed lookup is handed to
        // keepOnMainQueue instead of being stored here.
        if (auto self = weak.lock()) self->keepOnMainQueue(fetchAlbum());
      });
}

void CustomPhotoAlbumManager::keepOnMainQueue(std::optional<platform::media::AssetCollection> album) {
  std::weak_ptr<CustomPhotoAlbumManager> weak = weak_from_this();
  platform::async([weak, album = std::move(album)] {
    if (auto self = weak.lock()) self->assetCollection_ = album;
  });
}

void CustomPhotoAlbumManager::addImageToAlbum(platform::media::PhotoLibraryChanges& changes,
                                              const platform::media::Image& image) const {
  auto albums = changes.albumsTitled(kAlbumName);
  // For a missing album, the creation request's local identifier is used, so the photo joins the
  // album being made in this same change.
  const std::string album = albums.empty()
                                ? changes.creationRequestForAssetCollection(kAlbumName).localIdentifier
                                : albums.front().localIdentifier;
  changes.addAssets(album, {changes.creationRequestForAsset(image)});
}

void CustomPhotoAlbumManager::saveImage(const platform::media::Image& image,
                                        std::function<void(bool kept)> done) {
  auto self = shared_from_this();
  std::weak_ptr<CustomPhotoAlbumManager> weak = self;
  // The change holds the manager strongly, so the photo is still added if every owner lets go
  // meanwhile. The completion holds it weakly, and `done` hears the result even when the manager
  // is gone.
  PhotoLibrary::shared().performChanges(
      [self, image](platform::media::PhotoLibraryChanges& changes) { self->addImageToAlbum(changes, image); },
      [weak, done = std::move(done)](bool success, const std::optional<platform::Error>&) {
        if (success) {
          if (auto manager = weak.lock()) manager->keepOnMainQueue(fetchAlbum());
        }
        if (done) done(success);
      });
}

}  // namespace ftq
