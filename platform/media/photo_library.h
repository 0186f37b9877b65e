#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "platform/foundation/worker_queue.h"
#include "platform/media/image.h"
#include "platform/media/privacy.h"

namespace platform::media {

// A photo of the library.
struct Asset {
  std::string localIdentifier;
  Date creationDate;
  int pixelWidth = 0;
  int pixelHeight = 0;
  friend bool operator==(const Asset&, const Asset&) = default;
};

// An album of the library: a title and the photos added to it.
struct AssetCollection {
  std::string localIdentifier;
  std::string title;
  Date creationDate;
  friend bool operator==(const AssetCollection&, const AssetCollection&) = default;
};

// Stands for an asset or album that a change creates; its identifier is the created object's.
struct ObjectPlaceholder {
  std::string localIdentifier;
};

// The requests of one change. Lookups see the library as the change has made it so far. Nothing is
// written until the change block has returned; then all of it is, or none.
class PhotoLibraryChanges {
 public:
  ObjectPlaceholder creationRequestForAsset(const Image& image);
  ObjectPlaceholder creationRequestForAssetCollection(const std::string& title);
  // False, and the whole change fails, when there is no such album or asset.
  bool addAssets(const std::string& collectionIdentifier, const std::vector<ObjectPlaceholder>& assets);
  // Removes the photos from the library and from every album. The system asks the person to confirm
  // before the change is written (see PhotoLibrary::performChanges). False, and the whole change fails,
  // when one of them is not in the library.
  bool deleteAssets(const std::vector<Asset>& assets);
  // The creation date of a photo this change creates (by default the moment of the request).
  void setCreationDate(const ObjectPlaceholder& asset, Date date);
  // The albums with this title, oldest first.
  std::vector<AssetCollection> albumsTitled(const std::string& title) const;
  // Makes the change fail: nothing of it is kept.
  void fail(Error error);

 private:
  friend class PhotoLibrary;
  struct State;
  explicit PhotoLibraryChanges(State& state) : state_(state) {}
  State& state_;
};

// The device's photo library in the container ("Media/PhotoLibrary"): each photo as a JPEG original and
// a JPEG thumbnail, made when the photo is saved, and an index of photos and albums ("index.json",
// written atomically after the files it names). Reading needs no queue; every change runs on the
// library's one serial queue. Thumbnails a library kept from a time they were smaller are made again
// once, on that queue, after the library is first read; until then the smaller ones are delivered.
class PhotoLibrary {
 public:
  using Completion = std::function<void(bool success, const std::optional<Error>& error)>;

  // The library of the current container.
  static PhotoLibrary& shared();

  static AuthorizationStatus authorizationStatus();
  // The system's prompt when the person has not answered; `handler` gets the answer on a system queue.
  static void requestAuthorization(std::function<void(AuthorizationStatus)> handler);

  // Runs `changes` on the library's queue and then `completion` there. Without access, or when a request
  // fails, nothing is written and the completion hears of the error.
  //
  // A change that deletes photos is first shown to the person: the system's prompt ("Allow ... to delete
  // 2 photos?", Don't Allow or Delete) appears on the main queue and the library's queue stays free while
  // it waits. Don't Allow ends the change with kUserCancelledError and nothing written. Delete runs
  // `changes` once more on the library's queue, against the library as it is by then, and writes it
  // without asking again. Originals and thumbnails of deleted photos are removed after the index.
  void performChanges(std::function<void(PhotoLibraryChanges&)> changes, Completion completion = {});

  // Puts photos into the album titled `albumTitle` (made when missing), as the system does when photos
  // are synced to the device: no access is needed and nobody is asked. Blocks until written, on any
  // thread but the library's queue; false when nothing could be written.
  bool addPhotosAsSystem(const std::string& albumTitle, const std::vector<std::pair<Image, Date>>& photos);

  // Albums, oldest first; with a title, only those carrying it.
  std::vector<AssetCollection> fetchAlbums(const std::optional<std::string>& title = std::nullopt) const;
  // The photos of an album by creation date.
  std::vector<Asset> fetchAssets(const AssetCollection& album, bool newestFirst) const;
  std::vector<Asset> fetchAllAssets() const;
  // The photo's original, or its thumbnail (at most kThumbnailPixels on its longer side).
  std::optional<Image> image(const Asset& asset, bool thumbnail) const;
  // What tells one state of the photo's original or thumbnail file from any other: its path, inode, size
  // and change times. Changes whenever the file is written or replaced; nothing when the photo is gone.
  std::optional<std::string> fileVersion(const Asset& asset, bool thumbnail) const;

  // Large enough that a grid of photos, even a few to a row on a dense screen, is served by thumbnails
  // alone: a 4:3 photo's thumbnail covers a square of 384 pixels.
  static constexpr int kThumbnailPixels = 512;
  // The error code of a change the person refused.
  static constexpr int kUserCancelledError = 3072;

  WorkerQueue& queue();
  std::filesystem::path folder() const;

  PhotoLibrary();
  ~PhotoLibrary();

 private:
  void applyChanges(const std::function<void(PhotoLibraryChanges&)>& changes, const Completion& completion,
                    bool deletionConfirmed, bool asSystem = false);
  void askToDelete(int count, const std::function<void(PhotoLibraryChanges&)>& changes,
                   const Completion& completion);

  // Where the photo's original or thumbnail lies; nothing when the photo is not in the library.
  std::optional<std::filesystem::path> fileOf(const Asset& asset, bool thumbnail) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::media
