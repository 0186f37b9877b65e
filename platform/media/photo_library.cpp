#include "platform/media/photo_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>

#include <sys/stat.h>

#include "platform/foundation/container.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/system_text.h"
#include "platform/ui/system_prompt.h"

namespace platform::media {
namespace {

using nlohmann::json;
using ui::applicationDisplayName;
using ui::SystemPrompt;

constexpr const char* kIndexFile = "index.json";
// The same index once more, written after it: what an index that can no longer be read knew of the albums.
constexpr const char* kIndexCopyFile = "index-copy.json";
constexpr const char* kOriginals = "Originals";
constexpr const char* kThumbnails = "Thumbnails";
constexpr const char* kErrorDomain = "PHPhotosErrorDomain";

// The system's words when the application deletes photos.
constexpr SystemText kDeleteOnePhoto{"Allow \u201C%@\u201D to delete this photo?",
                                     "\u201E%@\u201C erlauben, dieses Foto zu l\u00F6schen?"};
constexpr SystemText kDeletePhotos{"Allow \u201C%@\u201D to delete %@ photos?",
                                   "\u201E%@\u201C erlauben, %@ Fotos zu l\u00F6schen?"};
constexpr SystemText kDelete{"Delete", "L\u00F6schen"};

// What the index holds: photos (with the files of each) and albums (with their photos' identifiers).
struct StoredAsset {
  Asset asset;
  std::string original;
  std::string thumbnail;
  // The longer side the thumbnail was made for; 0 when not known.
  int thumbnailPixels = 0;
};

// What the library's thumbnails were made for before the index recorded it.
constexpr int kFormerThumbnailPixels = 256;

// A thumbnail made for a smaller side than today's, of a photo larger than that side: asking for it at
// today's size would mean decoding the original.
bool hasSmallThumbnail(const StoredAsset& stored) {
  return stored.thumbnailPixels < PhotoLibrary::kThumbnailPixels &&
         std::max(stored.asset.pixelWidth, stored.asset.pixelHeight) > stored.thumbnailPixels;
}

std::optional<Bytes> thumbnailJPEG(const Image& photo) {
  return photo.scaledToFit(PhotoLibrary::kThumbnailPixels).jpegData(0.8);
}

struct StoredAlbum {
  AssetCollection album;
  std::vector<std::string> assets;
};

struct Index {
  std::vector<StoredAsset> assets;
  std::vector<StoredAlbum> albums;
};

std::string newIdentifier() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  char text[64];
  const auto a = generator();
  const auto b = generator();
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX/L0/001", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

// File names come from identifiers: keep only what is safe in a name.
std::string fileStem(const std::string& identifier) {
  return identifier.substr(0, identifier.find('/'));
}

// The index the text holds; nothing when it is no index (damaged, cut off, not JSON).
std::optional<Index> parseIndex(const std::string& text) {
  Index index;
  json root = json::parse(text, nullptr, false);
  if (!root.is_object() || !root.value("assets", json::array()).is_array() ||
      !root.value("albums", json::array()).is_array()) {
    return std::nullopt;
  }
  for (const auto& entry : root.value("assets", json::array())) {
    if (!entry.is_object()) continue;
    StoredAsset stored;
    stored.asset.localIdentifier = entry.value("localIdentifier", "");
    stored.asset.creationDate = Date{entry.value("creationDate", 0.0)};
    stored.asset.pixelWidth = entry.value("pixelWidth", 0);
    stored.asset.pixelHeight = entry.value("pixelHeight", 0);
    stored.original = entry.value("original", "");
    stored.thumbnail = entry.value("thumbnail", "");
    stored.thumbnailPixels = entry.value("thumbnailPixels", kFormerThumbnailPixels);
    if (!stored.asset.localIdentifier.empty()) index.assets.push_back(std::move(stored));
  }
  for (const auto& entry : root.value("albums", json::array())) {
    if (!entry.is_object()) continue;
    StoredAlbum stored;
    stored.album.localIdentifier = entry.value("localIdentifier", "");
    stored.album.title = entry.value("title", "");
    stored.album.creationDate = Date{entry.value("creationDate", 0.0)};
    for (const auto& id : entry.value("assets", json::array()))
      if (id.is_string()) stored.assets.push_back(id.get<std::string>());
    if (!stored.album.localIdentifier.empty()) index.albums.push_back(std::move(stored));
  }
  return index;
}

std::string serialize(const Index& index) {
  json assets = json::array();
  for (const auto& stored : index.assets) {
    assets.push_back({{"localIdentifier", stored.asset.localIdentifier},
                      {"creationDate", stored.asset.creationDate.secondsSince1970},
                      {"pixelWidth", stored.asset.pixelWidth},
                      {"pixelHeight", stored.asset.pixelHeight},
                      {"original", stored.original},
                      {"thumbnail", stored.thumbnail},
                      {"thumbnailPixels", stored.thumbnailPixels}});
  }
  json albums = json::array();
  for (const auto& stored : index.albums) {
    albums.push_back({{"localIdentifier", stored.album.localIdentifier},
                      {"title", stored.album.title},
                      {"creationDate", stored.album.creationDate.secondsSince1970},
                      {"assets", stored.assets}});
  }
  return json{{"version", 1}, {"assets", assets}, {"albums", albums}}.dump(2) + "\n";
}

std::optional<Index> readIndex(const std::filesystem::path& file) {
  auto text = readFile(file);
  return text ? parseIndex(*text) : std::nullopt;
}

std::string thumbnailNameOf(const std::string& stem) {
  return std::string(kThumbnails) + "/" + stem + ".jpg";
}

// Names a file of the library's folders by its stem ("Originals/ABC.jpg" gives "ABC").
std::string stemOf(const std::string& relative) {
  return std::filesystem::path(relative).stem().string();
}

// The library as its originals show it, when its index cannot be read: every original a photo, dated by
// its file, with its thumbnail (made again when it is missing; one the copy does not know is made again
// later, see PhotoLibrary::Impl::current); the albums as the copy of the index knew them, holding the
// photos that are still there.
Index rebuiltFromOriginals(const std::filesystem::path& folder) {
  Index index;
  std::map<std::string, StoredAsset> known;
  std::vector<StoredAlbum> albums;
  if (auto copy = readIndex(folder / kIndexCopyFile)) {
    for (auto& stored : copy->assets) known.emplace(stemOf(stored.original), stored);
    albums = std::move(copy->albums);
  }
  std::error_code error;
  std::vector<std::filesystem::path> originals;
  for (const auto& entry : std::filesystem::directory_iterator(folder / kOriginals, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".jpg" && !isTemporaryWriteName(name)) originals.push_back(entry.path());
  }
  std::sort(originals.begin(), originals.end());
  for (const auto& path : originals) {
    const std::string stem = path.stem().string();
    const std::string thumbnail = thumbnailNameOf(stem);
    std::optional<int> thumbnailMade;
    if (!std::filesystem::exists(folder / thumbnail, error)) {
      auto image = Image::fromFile(path);
      auto bytes = image ? thumbnailJPEG(*image) : std::nullopt;
      if (!bytes || !writeFileDurably(folder / thumbnail, *bytes)) continue;
      thumbnailMade = PhotoLibrary::kThumbnailPixels;
    }
    if (auto found = known.find(stem); found != known.end()) {
      index.assets.push_back(found->second);
      if (thumbnailMade) index.assets.back().thumbnailPixels = *thumbnailMade;
      continue;
    }
    auto image = Image::fromFile(path);
    if (!image) continue;
    StoredAsset stored;
    stored.asset.localIdentifier = stem + "/L0/001";
    const auto modified = std::filesystem::last_write_time(path, error);
    stored.asset.creationDate = Date{
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch()).count()};
    stored.asset.pixelWidth = image->pixelWidth();
    stored.asset.pixelHeight = image->pixelHeight();
    stored.original = std::string(kOriginals) + "/" + stem + ".jpg";
    stored.thumbnail = thumbnail;
    stored.thumbnailPixels = thumbnailMade.value_or(0);
    index.assets.push_back(std::move(stored));
  }
  for (auto& album : albums) {
    std::erase_if(album.assets, [&](const std::string& id) {
      return std::none_of(index.assets.begin(), index.assets.end(),
                          [&](const StoredAsset& stored) { return stored.asset.localIdentifier == id; });
    });
    index.albums.push_back(std::move(album));
  }
  return index;
}

// What a save cut off left behind: temporary files, and originals and thumbnails the index does not name
// (a save writes them before the index, which makes them part of the library).
void removeLeftovers(const std::filesystem::path& folder, const Index& index) {
  std::set<std::string> named;
  for (const auto& stored : index.assets) {
    named.insert(stored.original);
    named.insert(stored.thumbnail);
  }
  std::error_code error;
  for (const char* files : {"", kOriginals, kThumbnails}) {
    const auto directory = *files ? folder / files : folder;
    std::vector<std::filesystem::path> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      const std::string name = entry.path().filename().string();
      const bool temporary = isTemporaryWriteName(name);
      const bool unnamed =
          *files && entry.is_regular_file(error) && !named.contains(std::string(files) + "/" + name);
      if (temporary || unnamed) leftovers.push_back(entry.path());
    }
    for (const auto& path : leftovers) std::filesystem::remove(path, error);
    if (!leftovers.empty()) syncFolder(directory);
  }
}

// The library's index as the folder holds it, after a cut-off save was cleaned up or a damaged index was
// set aside and the library rebuilt from its originals.
Index openLibrary(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return Index{};
  const bool hasIndex = std::filesystem::exists(folder / kIndexFile, error);
  if (auto index = hasIndex ? readIndex(folder / kIndexFile) : std::nullopt) {
    removeLeftovers(folder, *index);
    return std::move(*index);
  }
  // No index, or one that cannot be read: the originals are the library. The rebuilt index is written at
  // once, so the damaged one is set aside only once.
  // Set aside, so that nothing ever writes over it and it can be looked at.
  if (hasIndex) setDamagedFileAside(folder / kIndexFile);
  Index index = rebuiltFromOriginals(folder);
  removeLeftovers(folder, index);
  if (!index.assets.empty() || !index.albums.empty()) {
    const auto text = serialize(index);
    writeFileDurably(folder / kIndexFile, text);
    writeFileDurably(folder / kIndexCopyFile, text);
  }
  return index;
}

Error libraryError(int code, const std::string& description) {
  return Error{kErrorDomain, code, {{Error::kLocalizedDescriptionKey, description}}, {}};
}

// Oldest first; among albums of one moment, in the order they were made.
std::vector<AssetCollection> albumsOf(const Index& index, const std::optional<std::string>& title) {
  std::vector<AssetCollection> found;
  for (const auto& stored : index.albums) {
    if (!title || stored.album.title == *title) found.push_back(stored.album);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.creationDate < b.creationDate; });
  return found;
}

}  // namespace

// The index as a change makes it, and the files it will write.
struct PhotoLibraryChanges::State {
  Index index;
  struct NewPhoto {
    std::string stem;
    Image image;
  };
  std::vector<NewPhoto> photos;
  // Files of the deleted photos, relative to the library's folder.
  std::vector<std::string> deletedFiles;
  int deletedCount = 0;
  std::optional<Error> error;
};

ObjectPlaceholder PhotoLibraryChanges::creationRequestForAsset(const Image& image) {
  StoredAsset stored;
  stored.asset.localIdentifier = newIdentifier();
  stored.asset.creationDate = Date::now();
  stored.asset.pixelWidth = image.pixelWidth();
  stored.asset.pixelHeight = image.pixelHeight();
  const std::string stem = fileStem(stored.asset.localIdentifier);
  stored.original = "Originals/" + stem + ".jpg";
  stored.thumbnail = "Thumbnails/" + stem + ".jpg";
  stored.thumbnailPixels = PhotoLibrary::kThumbnailPixels;
  if (image.isEmpty()) fail(libraryError(3300, "An empty image cannot become a photo."));
  state_.photos.push_back({stem, image});
  state_.index.assets.push_back(stored);
  return {stored.asset.localIdentifier};
}

ObjectPlaceholder PhotoLibraryChanges::creationRequestForAssetCollection(const std::string& title) {
  StoredAlbum stored;
  stored.album.localIdentifier = newIdentifier();
  stored.album.title = title;
  stored.album.creationDate = Date::now();
  state_.index.albums.push_back(stored);
  return {stored.album.localIdentifier};
}

bool PhotoLibraryChanges::addAssets(const std::string& collectionIdentifier,
                                    const std::vector<ObjectPlaceholder>& assets) {
  auto album = std::find_if(state_.index.albums.begin(), state_.index.albums.end(), [&](const auto& stored) {
    return stored.album.localIdentifier == collectionIdentifier;
  });
  if (album == state_.index.albums.end()) {
    fail(libraryError(3201, "There is no album " + collectionIdentifier + "."));
    return false;
  }
  for (const auto& placeholder : assets) {
    const bool exists = std::any_of(
        state_.index.assets.begin(), state_.index.assets.end(),
        [&](const auto& stored) { return stored.asset.localIdentifier == placeholder.localIdentifier; });
    if (!exists) {
      fail(libraryError(3201, "There is no photo " + placeholder.localIdentifier + "."));
      return false;
    }
    if (std::find(album->assets.begin(), album->assets.end(), placeholder.localIdentifier) ==
        album->assets.end())
      album->assets.push_back(placeholder.localIdentifier);
  }
  return true;
}

bool PhotoLibraryChanges::deleteAssets(const std::vector<Asset>& assets) {
  auto& stored = state_.index.assets;
  for (const auto& asset : assets) {
    auto found = std::find_if(stored.begin(), stored.end(), [&](const auto& candidate) {
      return candidate.asset.localIdentifier == asset.localIdentifier;
    });
    if (found == stored.end()) {
      fail(libraryError(3201, "There is no photo " + asset.localIdentifier + "."));
      return false;
    }
    state_.deletedFiles.push_back(found->original);
    state_.deletedFiles.push_back(found->thumbnail);
    ++state_.deletedCount;
    stored.erase(found);
    for (auto& album : state_.index.albums) std::erase(album.assets, asset.localIdentifier);
  }
  return true;
}

void PhotoLibraryChanges::setCreationDate(const ObjectPlaceholder& asset, Date date) {
  for (auto& stored : state_.index.assets) {
    if (stored.asset.localIdentifier == asset.localIdentifier) stored.asset.creationDate = date;
  }
}

std::vector<AssetCollection> PhotoLibraryChanges::albumsTitled(const std::string& title) const {
  return albumsOf(state_.index, title);
}

void PhotoLibraryChanges::fail(Error error) {
  if (!state_.error) state_.error = std::move(error);
}

struct PhotoLibrary::Impl {
  mutable std::mutex mutex;
  mutable std::filesystem::path loadedFolder;
  mutable Index index;
  mutable WorkerQueue queue{"photo-library"};

  // The index of the current container's library; the caller holds the mutex. A library whose
  // thumbnails are smaller than today's has them made again once, on the library's queue, so that
  // reading never waits for it.
  const Index& current() const {
    const auto folder = Container::current().root() / "Media" / "PhotoLibrary";
    if (folder != loadedFolder) {
      loadedFolder = folder;
      index = openLibrary(folder);
      if (std::any_of(index.assets.begin(), index.assets.end(), hasSmallThumbnail))
        queue.submit([this, folder] { remakeSmallThumbnails(folder); });
    }
    return index;
  }

  // On the library's queue, where no change runs meanwhile. Each thumbnail is replaced whole; the index
  // (and its copy) record the new ones last, so a library cut off in between makes the rest next time.
  void remakeSmallThumbnails(const std::filesystem::path& folder) const {
    std::vector<StoredAsset> small;
    {
      std::lock_guard lock(mutex);
      if (folder != loadedFolder) return;
      std::copy_if(index.assets.begin(), index.assets.end(), std::back_inserter(small), hasSmallThumbnail);
    }
    std::set<std::string> remade;
    for (const auto& stored : small) {
      auto original = Image::fromFile(folder / stored.original);
      auto bytes = original ? thumbnailJPEG(*original) : std::nullopt;
      if (bytes && writeFileDurably(folder / stored.thumbnail, *bytes)) remade.insert(stored.asset.localIdentifier);
    }
    std::lock_guard lock(mutex);
    if (remade.empty() || folder != loadedFolder) return;
    for (auto& stored : index.assets)
      if (remade.contains(stored.asset.localIdentifier)) stored.thumbnailPixels = PhotoLibrary::kThumbnailPixels;
    const auto text = serialize(index);
    if (writeFileDurably(folder / kIndexFile, text)) writeFileDurably(folder / kIndexCopyFile, text);
  }
};

PhotoLibrary::PhotoLibrary() : impl_(std::make_unique<Impl>()) {}
PhotoLibrary::~PhotoLibrary() = default;

PhotoLibrary& PhotoLibrary::shared() {
  static PhotoLibrary library;
  return library;
}

AuthorizationStatus PhotoLibrary::authorizationStatus() {
  return Privacy::status(PrivacyResource::photoLibrary);
}

void PhotoLibrary::requestAuthorization(std::function<void(AuthorizationStatus)> handler) {
  Privacy::request(PrivacyResource::photoLibrary, std::move(handler));
}

WorkerQueue& PhotoLibrary::queue() {
  return impl_->queue;
}

std::filesystem::path PhotoLibrary::folder() const {
  return Container::current().root() / "Media" / "PhotoLibrary";
}

void PhotoLibrary::performChanges(std::function<void(PhotoLibraryChanges&)> changes, Completion completion) {
  impl_->queue.submit([this, changes = std::move(changes), completion = std::move(completion)] {
    applyChanges(changes, completion, false);
  });
}

// On the library's queue.
void PhotoLibrary::applyChanges(const std::function<void(PhotoLibraryChanges&)>& changes,
                                const Completion& completion, bool deletionConfirmed, bool asSystem) {
  auto finish = [&](bool success, std::optional<Error> error) {
    if (completion) completion(success, error);
  };
  if (!asSystem && authorizationStatus() != AuthorizationStatus::authorized)
    return finish(false, libraryError(3311, "The application is not allowed to change the photo library."));

  PhotoLibraryChanges::State state;
  std::filesystem::path folder;
  {
    std::lock_guard lock(impl_->mutex);
    state.index = impl_->current();
    folder = impl_->loadedFolder;
  }
  PhotoLibraryChanges requests(state);
  try {
    changes(requests);
  } catch (const std::exception& error) {
    requests.fail(libraryError(-1, error.what()));
  }
  if (state.error) return finish(false, state.error);
  if (state.deletedCount > 0 && !deletionConfirmed)
    return askToDelete(state.deletedCount, changes, completion);

  // The files first, the index last: a crash in between leaves files no index names (removed when the
  // library opens next), never an index naming files that are missing. Each is on disk, file and folder,
  // before the change is reported done.
  std::vector<std::filesystem::path> written;
  auto undo = [&] {
    std::error_code ignored;
    for (const auto& path : written) std::filesystem::remove(path, ignored);
  };
  for (const char* files : {"Originals", "Thumbnails"}) {
    Container::current().existingDirectory(std::filesystem::path("Media") / "PhotoLibrary" / files);
  }
  for (const auto& photo : state.photos) {
    auto original = photo.image.jpegData(0.9);
    auto thumbnail = thumbnailJPEG(photo.image);
    for (auto [bytes, path] : {std::pair{&original, folder / "Originals" / (photo.stem + ".jpg")},
                               std::pair{&thumbnail, folder / "Thumbnails" / (photo.stem + ".jpg")}}) {
      if (!*bytes || !writeFileDurably(path, **bytes)) {
        undo();
        return finish(false, libraryError(3305, "The photo could not be written."));
      }
      written.push_back(path);
    }
  }
  {
    std::lock_guard lock(impl_->mutex);
    const auto text = serialize(state.index);
    if (!writeFileDurably(folder / kIndexFile, text)) {
      undo();
      return finish(false, libraryError(3305, "The photo library's index could not be written."));
    }
    // The copy only serves a later rebuild; the change is made once the index is written.
    writeFileDurably(folder / kIndexCopyFile, text);
    impl_->index = std::move(state.index);
  }
  // Deleted photos' files go once the index no longer names them.
  for (const auto& file : state.deletedFiles) {
    std::error_code ignored;
    if (!file.empty()) std::filesystem::remove(folder / file, ignored);
  }
  if (!state.deletedFiles.empty()) {
    for (const char* files : {kOriginals, kThumbnails}) syncFolder(folder / files);
  }
  finish(true, std::nullopt);
}

void PhotoLibrary::askToDelete(int count, const std::function<void(PhotoLibraryChanges&)>& changes,
                               const Completion& completion) {
  const std::string question =
      count == 1 ? inDeviceLanguage(kDeleteOnePhoto, {applicationDisplayName()})
                 : inDeviceLanguage(kDeletePhotos, {applicationDisplayName(), std::to_string(count)});
  MainQueue::shared().async([this, question, changes, completion] {
    SystemPrompt::show(
        question, "", {inDeviceLanguage(kDontAllowText), inDeviceLanguage(kDelete)},
        [this, changes, completion](bool allowed) {
          impl_->queue.submit([this, allowed, changes, completion] {
            if (allowed) return applyChanges(changes, completion, true);
            if (completion)
              completion(false, libraryError(kUserCancelledError, "The user cancelled the deletion."));
          });
        });
  });
}

bool PhotoLibrary::addPhotosAsSystem(const std::string& albumTitle,
                                     const std::vector<std::pair<Image, Date>>& photos) {
  auto kept = std::make_shared<bool>(false);
  impl_->queue.submit([this, albumTitle, photos, kept] {
    auto changes = [&](PhotoLibraryChanges& requests) {
      auto albums = requests.albumsTitled(albumTitle);
      const std::string album = albums.empty()
                                    ? requests.creationRequestForAssetCollection(albumTitle).localIdentifier
                                    : albums.front().localIdentifier;
      std::vector<ObjectPlaceholder> added;
      for (const auto& [image, date] : photos) {
        added.push_back(requests.creationRequestForAsset(image));
        requests.setCreationDate(added.back(), date);
      }
      requests.addAssets(album, added);
    };
    applyChanges(
        changes, [kept](bool success, const std::optional<Error>&) { *kept = success; }, true, true);
  });
  impl_->queue.waitUntilIdle();
  return *kept;
}

std::vector<AssetCollection> PhotoLibrary::fetchAlbums(const std::optional<std::string>& title) const {
  std::lock_guard lock(impl_->mutex);
  return albumsOf(impl_->current(), title);
}

std::vector<Asset> PhotoLibrary::fetchAssets(const AssetCollection& album, bool newestFirst) const {
  std::lock_guard lock(impl_->mutex);
  const Index& index = impl_->current();
  std::vector<Asset> found;
  for (const auto& stored : index.albums) {
    if (stored.album.localIdentifier != album.localIdentifier) continue;
    for (const auto& id : stored.assets) {
      for (const auto& asset : index.assets)
        if (asset.asset.localIdentifier == id) found.push_back(asset.asset);
    }
  }
  std::stable_sort(found.begin(), found.end(), [newestFirst](const Asset& a, const Asset& b) {
    return newestFirst ? b.creationDate < a.creationDate : a.creationDate < b.creationDate;
  });
  return found;
}

std::vector<Asset> PhotoLibrary::fetchAllAssets() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Asset> found;
  for (const auto& stored : impl_->current().assets) found.push_back(stored.asset);
  return found;
}

std::optional<std::filesystem::path> PhotoLibrary::fileOf(const Asset& asset, bool thumbnail) const {
  std::lock_guard lock(impl_->mutex);
  const Index& index = impl_->current();
  auto found = std::find_if(index.assets.begin(), index.assets.end(), [&](const auto& stored) {
    return stored.asset.localIdentifier == asset.localIdentifier;
  });
  if (found == index.assets.end()) return std::nullopt;
  return impl_->loadedFolder / (thumbnail ? found->thumbnail : found->original);
}

std::optional<Image> PhotoLibrary::image(const Asset& asset, bool thumbnail) const {
  const auto path = fileOf(asset, thumbnail);
  if (!path) return std::nullopt;
  return Image::fromFile(*path);
}

std::optional<std::string> PhotoLibrary::fileVersion(const Asset& asset, bool thumbnail) const {
  const auto path = fileOf(asset, thumbnail);
  struct stat status {};
  if (!path || ::stat(path->c_str(), &status) != 0) return std::nullopt;
  return path->string() + "|" + std::to_string(status.st_ino) + "|" + std::to_string(status.st_size) + "|" +
         std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + "|" +
         std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec);
}

}  // namespace platform::media
