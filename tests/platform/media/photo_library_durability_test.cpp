#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>

#include "media_fixture.h"
#include "platform/foundation/file_io.h"
#include "platform/media/generated_photos.h"
#include "support/child_process.h"

namespace platform::media::testing {
namespace {

namespace fs = std::filesystem;

// A temporary file of an atomic write (".index.json.tmp-<pid>-<n>"), which a cut-off write leaves behind.
bool isTemporaryFile(const std::string& name) {
  return name.starts_with(".") && name.find(".tmp-") != std::string::npos;
}

std::string stemOf(const Asset& asset) {
  return asset.localIdentifier.substr(0, asset.localIdentifier.find('/'));
}

class PhotoLibraryDurability : public MediaTest {
 protected:
  fs::path folder() const { return PhotoLibrary::shared().folder(); }

  // The stems of the files in one of the library's folders.
  std::set<std::string> stemsIn(const char* files) const {
    std::set<std::string> stems;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder() / files, ignored))
      stems.insert(entry.path().stem().string());
    return stems;
  }

  // Files a cut-off write left behind, anywhere in the library.
  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder(), ignored)) {
      if (isTemporaryFile(entry.path().filename().string())) found.push_back(entry.path().string());
    }
    return found;
  }
};

// An index that cannot be read is set aside, never written over, and the library is rebuilt from the
// originals on disk, in their albums as far as the copy of the index knew them.
TEST_F(PhotoLibraryDurability, ADamagedIndexIsSetAsideAndEveryPhotoStaysListed) {
  ASSERT_TRUE(addGeneratedPhotos(PhotoLibrary::shared(), "FTQ", 5, Date::now()));
  const std::string damaged = R"({"version": 1, "assets": [{"localIdentifier": )";
  ASSERT_TRUE(writeFileAtomically(folder() / "index.json", damaged));
  {
    PhotoLibrary reopened;
    auto albums = reopened.fetchAlbums("FTQ");
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(reopened.fetchAssets(albums[0], false).size(), 5u);
    EXPECT_EQ(readFile(folder() / "index.damaged-1.json"), damaged) << "the damaged index is kept aside";
  }

  // Both the index and its copy damaged: the originals still make the library.
  ASSERT_TRUE(writeFileAtomically(folder() / "index.json", damaged));
  ASSERT_TRUE(writeFileAtomically(folder() / "index-copy.json", "{"));
  {
    PhotoLibrary reopened;
    auto assets = reopened.fetchAllAssets();
    ASSERT_EQ(assets.size(), 5u);
    for (const auto& asset : assets) {
      EXPECT_TRUE(reopened.image(asset, false)) << asset.localIdentifier;
      EXPECT_TRUE(reopened.image(asset, true)) << asset.localIdentifier;
      EXPECT_EQ(asset.pixelWidth, 1200);
    }
    // Thumbnails nothing knew the size of are made again at today's size, off the reading thread.
    reopened.queue().waitUntilIdle();
    const auto rebuilt = nlohmann::json::parse(*readFile(folder() / "index.json"));
    ASSERT_EQ(rebuilt["assets"].size(), 5u);
    for (const auto& stored : rebuilt["assets"])
      EXPECT_EQ(stored.value("thumbnailPixels", 0), PhotoLibrary::kThumbnailPixels);
    // A save after that writes a whole index again and leaves what was set aside alone.
    ASSERT_TRUE(reopened.addPhotosAsSystem("FTQ", {{generatedPhoto(6, 96, 72), Date::now()}}));
    EXPECT_EQ(readFile(folder() / "index.damaged-1.json"), damaged);
    EXPECT_EQ(readFile(folder() / "index.damaged-2.json"), damaged);
  }
  PhotoLibrary reopened;
  EXPECT_EQ(reopened.fetchAllAssets().size(), 6u);
}

// A library kept from when its thumbnails were 256 pixels (an index that does not say their size): each
// is made again at today's size once, on the library's queue, so that reading never waits for it; the
// index and its copy then record the size, and a later opening leaves the thumbnails alone.
TEST_F(PhotoLibraryDurability, AnOlderLibrarysSmallThumbnailsAreMadeAgainOnceOnTheLibrarysQueue) {
  ASSERT_TRUE(addGeneratedPhotos(PhotoLibrary::shared(), "FTQ", 3, Date::now()));
  auto index = nlohmann::json::parse(*readFile(folder() / "index.json"));
  for (auto& stored : index["assets"]) {
    stored.erase("thumbnailPixels");
    auto original = Image::fromFile(folder() / stored["original"].get<std::string>());
    ASSERT_TRUE(original);
    ASSERT_TRUE(writeFileAtomically(folder() / stored["thumbnail"].get<std::string>(),
                                    *original->scaledToFit(256).jpegData(0.8)));
  }
  for (const char* file : {"index.json", "index-copy.json"})
    ASSERT_TRUE(writeFileAtomically(folder() / file, index.dump()));
  auto thumbnailWidths = [](const PhotoLibrary& library) {
    std::vector<int> widths;
    for (const auto& asset : library.fetchAllAssets()) {
      auto thumbnail = library.image(asset, true);
      widths.push_back(thumbnail ? thumbnail->pixelWidth() : 0);
    }
    return widths;
  };

  fs::file_time_type remadeAt;
  {
    PhotoLibrary reopened;
    std::promise<void> release;
    reopened.queue().submit([held = release.get_future().share()] { held.wait(); });
    EXPECT_EQ(thumbnailWidths(reopened), std::vector<int>(3, 256)) << "the reading waited for the queue";
    release.set_value();
    reopened.queue().waitUntilIdle();
    EXPECT_EQ(thumbnailWidths(reopened), std::vector<int>(3, PhotoLibrary::kThumbnailPixels));
    for (const char* file : {"index.json", "index-copy.json"}) {
      const auto written = nlohmann::json::parse(*readFile(folder() / file));
      ASSERT_EQ(written["assets"].size(), 3u) << file;
      for (const auto& stored : written["assets"])
        EXPECT_EQ(stored.value("thumbnailPixels", 0), PhotoLibrary::kThumbnailPixels) << file;
    }
    remadeAt = fs::last_write_time(folder() / index["assets"][0]["thumbnail"].get<std::string>());
  }
  PhotoLibrary reopened;
  EXPECT_EQ(thumbnailWidths(reopened), std::vector<int>(3, PhotoLibrary::kThumbnailPixels));
  reopened.queue().waitUntilIdle();
  EXPECT_EQ(fs::last_write_time(folder() / index["assets"][0]["thumbnail"].get<std::string>()), remadeAt);
}

// A saving process killed at any point leaves a library whose index and files agree once it opens again:
// every photo whose save was reported done is there with its files, and nothing else is. The saver stops
// before a file step (a write, a rename) chosen at random and is killed there.
TEST_F(PhotoLibraryDurability, ASaveKilledAnywhereLeavesIndexAndFilesInAgreement) {
  long stepsOfThreeSaves = 0;
  {
    ftq::testing::ChildProcess saver(PHOTO_LIBRARY_SAVER, {"0"});
    std::optional<std::string> line;
    while ((line = saver.readLine()) && line->rfind("done ", 0) != 0) {
    }
    ASSERT_TRUE(line) << "the saver did not get through";
    stepsOfThreeSaves = std::stol(line->substr(5));
    ASSERT_EQ(saver.wait(), 0);
  }
  ASSERT_GT(stepsOfThreeSaves, 0);

  constexpr int kRounds = 12;
  std::mt19937 random(7);
  std::size_t reported = PhotoLibrary().fetchAllAssets().size();
  int interrupted = 0;
  for (int round = 0; round < kRounds; ++round) {
    const long stopAt = 1 + static_cast<long>(random() % stepsOfThreeSaves);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed before step " + std::to_string(stopAt));
    {
      ftq::testing::ChildProcess saver(PHOTO_LIBRARY_SAVER, {std::to_string(stopAt)});
      while (auto line = saver.readLine()) {
        if (*line == "saved") ++reported;
        if (*line == "stopped") {
          ++interrupted;
          break;
        }
      }
      saver.kill();
    }
    PhotoLibrary reopened;
    const auto assets = reopened.fetchAllAssets();
    EXPECT_GE(assets.size(), reported);
    std::set<std::string> named;
    for (const auto& asset : assets) named.insert(stemOf(asset));
    EXPECT_EQ(stemsIn("Originals"), named);
    EXPECT_EQ(stemsIn("Thumbnails"), named);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    reported = assets.size();
  }
  EXPECT_GE(interrupted, kRounds / 2);
}

}  // namespace
}  // namespace platform::media::testing
