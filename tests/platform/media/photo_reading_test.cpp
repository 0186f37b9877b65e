// Reading the photo library: photos by creation date, images at the sizes asked for, deleting with the
// person's confirmation, and generated photos added as the system would.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/media/generated_photos.h"
#include "platform/media/image_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/test_driver.h"

namespace platform::media {
namespace {

using testing::MediaTest;

// The album seed() adds to and album() looks up; album() expects exactly one album with this name.
constexpr const char* kAlbum = "Trial photos";

class PhotoReadingTest : public MediaTest {
 protected:
  // `count` generated photos, the newest made at `newest`.
  std::vector<Asset> seed(int count, double newest = 1'700'000'000) {
    // A failed add marks the test failed but still returns what the album holds. The result is the
    // whole album, not just the new photos, newest first: seed(4) and then seed(2, ...) returns
    // six.
    EXPECT_TRUE(addGeneratedPhotos(library(), kAlbum, count, Date{newest}));
    return library().fetchAssets(album(), true);
  }

  static PhotoLibrary& library() { return PhotoLibrary::shared(); }
  // Returns an empty AssetCollection when no album is found, so callers never index an empty
  // vector.
  AssetCollection album() const {
    auto albums = library().fetchAlbums(kAlbum);
    EXPECT_EQ(albums.size(), 1u);
    return albums.empty() ? AssetCollection{} : albums.front();
  }

  // One call of the result handler; the image can be absent, in which case info carries the error.
  struct Delivery {
    std::optional<Image> image;
    ImageResultInfo info;
  };
  // Captures the vector by reference, so it must outlive any asynchronous delivery that drain()
  // runs. Its size is the number of times the handler was called.
  ImageManager::ResultHandler recordInto(std::vector<Delivery>& deliveries) {
    return [&deliveries](std::optional<Image> image, const ImageResultInfo& info) {
      deliveries.push_back({std::move(image), info});
    };
  }

  // Deletes the photos; `outcome` hears the completion.
  void deletePhotos(const std::vector<Asset>& photos, std::optional<std::pair<bool, int>>& outcome) {
    // The change block holds its own copy of the photos. `outcome` is captured by reference and
    // stays empty until the completion runs, which for a deletion that needs confirmation is only
    // after the prompt is tapped and the queue drained. An error code of 0 stands for no error.
    library().performChanges([photos](PhotoLibraryChanges& changes) { changes.deleteAssets(photos); },
                             [&outcome](bool success, const std::optional<Error>& error) {
                               outcome = {success, error ? error->code : 0};
                             });
    drain();
  }

  // Returns the text of the first Label met in the prompt's tree; the empty check keeps later
  // labels from overwriting it. The result is empty when no prompt is shown.
  std::string promptTitle() const {
    auto* prompt = driver.findByAccessibilityId("systemPrompt");
    std::string title;
    if (prompt == nullptr) return title;
    prompt->forEachInTree([&](ui::View& view) {
      if (auto* label = dynamic_cast<ui::Label*>(&view); label && title.empty()) title = label->text();
    });
    return title;
  }

  ui::TestDriver driver;
};

TEST_F(PhotoReadingTest, GeneratedPhotosComeBackByCreationDateEitherWay) {
  auto newestFirst = seed(4);
  ASSERT_EQ(newestFirst.size(), 4u);
  for (std::size_t i = 1; i < newestFirst.size(); ++i) {
    EXPECT_GT(newestFirst[i - 1].creationDate, newestFirst[i].creationDate);
  }
  // The newest photo carries exactly the date seeded, at 1200 × 900.
  EXPECT_EQ(newestFirst.front().creationDate, Date{1'700'000'000});
  EXPECT_EQ(newestFirst.front().pixelWidth, 1200);
  EXPECT_EQ(newestFirst.front().pixelHeight, 900);
  auto oldestFirst = library().fetchAssets(album(), false);
  // Asking oldest first gives exactly the reverse of newest first.
  EXPECT_EQ(std::vector(oldestFirst.rbegin(), oldestFirst.rend()), newestFirst);
  // Seeding again adds to the same album; the new photos are newer still.
  auto more = seed(2, 1'700'000'600);
  EXPECT_EQ(more.size(), 6u);
  // The new photos are newer still, so the newest of all now carries the second seeding's date.
  EXPECT_EQ(more.front().creationDate, Date{1'700'000'600});
}

TEST_F(PhotoReadingTest, GeneratedPhotosTellApart) {
  const Image one = generatedPhoto(1, 120, 90);
  const Image two = generatedPhoto(2, 120, 90);
  EXPECT_EQ(one.pixelWidth(), 120);
  EXPECT_EQ(one.pixelHeight(), 90);
  // Different first arguments give photos of the same size that differ in their pixels.
  EXPECT_NE(one.pixelAt(5, 80), two.pixelAt(5, 80));
}

TEST_F(PhotoReadingTest, SynchronousRequestsAnswerBeforeReturningAtTheSizeAskedFor) {
  // Synchronous requests must call the handler once, before requestImage returns, with an image
  // that is not degraded; no drain runs in between.
  const Asset photo = seed(1).front();
  struct Case {
    const char* name;
    ui::Size target;
    ImageDeliveryMode delivery;
    ImageResizeMode resize;
    int width;  // of the image delivered
    int height;
  };
  // The thumbnail is 512 × 384. Covering 50 × 50 scales it by 50 / 384, so 512 becomes 66.7 and is
  // delivered as 67. With ImageResizeMode::none the thumbnail comes back as stored.
  const std::vector<Case> cases = {
      // Covering 50 × 50 from the thumbnail: the shorter side becomes 50.
      {"thumbnail, fill, fast", {50, 50}, ImageDeliveryMode::fastFormat, ImageResizeMode::fast, 67, 50},
      {"thumbnail as stored", {50, 50}, ImageDeliveryMode::fastFormat, ImageResizeMode::none, 512, 384},
      // Fast delivery never waits for the original, whatever the size asked for.
      {"fast beyond the thumbnail", {1200, 900}, ImageDeliveryMode::fastFormat, ImageResizeMode::none, 512, 384},
      {"full size", {1200, 900}, ImageDeliveryMode::opportunistic, ImageResizeMode::fast, 1200, 900},
  };
  for (const auto& c : cases) {
    std::vector<Delivery> deliveries;
    ImageRequestOptions options;
    options.synchronous = true;
    options.deliveryMode = c.delivery;
    options.resizeMode = c.resize;
    ImageManager::defaultManager().requestImage(photo, c.target, ImageContentMode::aspectFill, options,
                                                recordInto(deliveries));
    ASSERT_EQ(deliveries.size(), 1u) << c.name;
    ASSERT_TRUE(deliveries[0].image) << c.name;
    EXPECT_FALSE(deliveries[0].info.degraded) << c.name;
    EXPECT_EQ(deliveries[0].image->pixelWidth(), c.width) << c.name;
    EXPECT_EQ(deliveries[0].image->pixelHeight(), c.height) << c.name;
  }
}

// The 1200 × 900 photo's thumbnail is 512 × 384. A target it does not cover in the mode asked for gets a
// quick image, then the original; one it covers gets the thumbnail alone. All on the main queue.
TEST_F(PhotoReadingTest, AnAsynchronousRequestTheThumbnailDoesNotCoverGetsAQuickImageThenTheOriginal) {
  // Nothing is delivered before drain(), so each delivery goes through the queue. Covering 500 ×
  // 500 needs 667 × 500, taller than the thumbnail's 384, so the thumbnail comes first as degraded
  // and then the original resized. Fitting gives 500 × 375 and covering 300 × 300 gives 400 × 300;
  // both lie within the thumbnail, which then comes alone.
  const Asset photo = seed(1).front();
  struct Case {
    const char* name;
    ui::Size target;
    ImageContentMode mode;
    std::vector<std::pair<bool, int>> delivered;  // degraded, width
  };
  const Case cases[] = {
      {"full size", {1200, 900}, ImageContentMode::aspectFill, {{true, 512}, {false, 1200}}},
      // 500 × 500 lies between the thumbnail's fit (500 × 375) and its cover (667 × 500).
      {"filled beyond the thumbnail", {500, 500}, ImageContentMode::aspectFill, {{true, 512}, {false, 667}}},
      {"fitted within the thumbnail", {500, 500}, ImageContentMode::aspectFit, {{false, 500}}},
      {"filled within the thumbnail", {300, 300}, ImageContentMode::aspectFill, {{false, 400}}},
  };
  for (const auto& c : cases) {
    // Names the case on every failure within this iteration.
    SCOPED_TRACE(c.name);
    std::vector<Delivery> deliveries;
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::opportunistic;
    ImageManager::defaultManager().requestImage(photo, c.target, c.mode, options, recordInto(deliveries));
    EXPECT_TRUE(deliveries.empty());
    drain();
    std::vector<std::pair<bool, int>> delivered;
    for (const auto& delivery : deliveries) {
      ASSERT_TRUE(delivery.image);
      delivered.emplace_back(delivery.info.degraded, delivery.image->pixelWidth());
    }
    EXPECT_EQ(delivered, c.delivered);
  }
}

TEST_F(PhotoReadingTest, APhotoThatIsGoneIsDeliveredAsNothingWithAnError) {
  // An identifier that names nothing in the library. A new manager for each mode keeps one run
  // from answering the other from its cache.
  Asset gone{"NOT-THERE/L0/001", Date{}, 100, 100};
  for (bool synchronous : {true, false}) {
    std::vector<Delivery> deliveries;
    ImageRequestOptions options;
    options.synchronous = synchronous;
    CachingImageManager manager;
    manager.requestImage(gone, {50, 50}, ImageContentMode::aspectFill, options, recordInto(deliveries));
    // Draining even after the synchronous request makes sure no second delivery follows the first.
    drain();
    ASSERT_EQ(deliveries.size(), 1u) << synchronous;
    EXPECT_FALSE(deliveries[0].image);
    EXPECT_TRUE(deliveries[0].info.error);
  }
}

// What a caching manager keeps stays within its bound, least recently asked for going first, and a photo
// whose file was replaced or that was deleted is never delivered from it.
TEST_F(PhotoReadingTest, ACachingManagerKeepsWithinItsBoundAndNeverDeliversAStalePicture) {
  auto photos = seed(5);
  ImageRequestOptions options;
  options.synchronous = true;
  auto request = [&](CachingImageManager& manager, const Asset& photo) {
    std::vector<Delivery> deliveries;
    manager.requestImage(photo, {50, 50}, ImageContentMode::aspectFill, options, recordInto(deliveries));
    EXPECT_EQ(deliveries.size(), 1u);
    return deliveries.empty() ? std::nullopt : deliveries[0].image;
  };
  CachingImageManager sizing;
  const auto one = request(sizing, photos[0]);
  ASSERT_TRUE(one);
  // A separate manager measures what one 50 × 50 image costs, so the bound below holds exactly
  // three images.
  const std::size_t bytesOfOne = sizing.cachedBytes();
  ASSERT_GT(bytesOfOne, 0u);

  CachingImageManager manager(library(), 3 * bytesOfOne);
  // Photos 0, 1 and 2 fill the cache, 3 evicts 0 and 4 evicts 1. The next request for 4 is a hit,
  // and asking for 0 again evicts 2, the least recently asked for.
  for (const auto& photo : photos) request(manager, photo);
  EXPECT_EQ(manager.cachedBytes(), 3 * bytesOfOne);
  const auto kept = request(manager, photos[4]);
  ASSERT_TRUE(kept);
  EXPECT_EQ(request(manager, photos[4])->bitmap(), kept->bitmap()) << "the latest photo is kept";
  EXPECT_NE(request(manager, photos[0])->bitmap(), one->bitmap()) << "the oldest was dropped";
  EXPECT_EQ(manager.cachedBytes(), 3 * bytesOfOne);

  // A replaced thumbnail is delivered anew; a deleted photo as nothing, and nothing of it stays kept.
  const auto thumbnail = library().folder() / "Thumbnails";
  const auto red = ui::Color{1, 0, 0, 1};
  // Every thumbnail file is overwritten atomically with a solid red 512 × 384 JPEG. A replaced
  // file must be read anew, and JPEG loss is why red is checked against thresholds rather than
  // exact values.
  for (const auto& entry : std::filesystem::directory_iterator(thumbnail)) {
    ASSERT_TRUE(writeFileAtomically(entry.path(), *Image::filled(512, 384, red).jpegData(0.9)));
  }
  const auto replaced = request(manager, photos[4]);
  ASSERT_TRUE(replaced);
  EXPECT_GT(replaced->pixelAt(10, 10).r, 0.9);
  EXPECT_LT(replaced->pixelAt(10, 10).g, 0.1);
  // The cached size is unchanged, so the new picture replaced the stale one rather than being
  // added beside it.
  EXPECT_EQ(manager.cachedBytes(), 3 * bytesOfOne) << "the picture before the change was dropped";

  std::optional<std::pair<bool, int>> outcome;
  deletePhotos({photos[4]}, outcome);
  ASSERT_TRUE(driver.tap("systemPrompt.allow"));
  drain();
  ASSERT_TRUE(outcome && outcome->first);
  // A deleted photo is delivered as nothing, and its cached image is gone, leaving two of the
  // three.
  EXPECT_FALSE(request(manager, photos[4]));
  EXPECT_EQ(manager.cachedBytes(), 2 * bytesOfOne);
}

TEST_F(PhotoReadingTest, DeletingAsksThePersonAndARefusalChangesNothing) {
  auto photos = seed(3);
  std::optional<std::pair<bool, int>> outcome;
  deletePhotos({photos[0], photos[2]}, outcome);
  // The completion has not run yet: it waits for the person's answer.
  EXPECT_FALSE(outcome);
  EXPECT_NE(promptTitle().find("to delete 2 photos?"), std::string::npos) << promptTitle();
  ASSERT_TRUE(driver.tap("systemPrompt.deny"));
  drain();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, std::pair(false, PhotoLibrary::kUserCancelledError));
  // A refusal leaves the album as it was and the image still readable.
  EXPECT_EQ(library().fetchAssets(album(), true), photos);
  EXPECT_TRUE(library().image(photos[0], false));
}

TEST_F(PhotoReadingTest, TheDeletionQuestionSpeaksTheDevicesLanguage) {
  auto profile = DeviceProfile::forTestContainer();
  profile.language = "de";
  // The language is set before seeding and deleting, so the prompt is built in it.
  DeviceProfile::setForTesting(profile);
  auto photos = seed(3);
  std::optional<std::pair<bool, int>> outcome;
  deletePhotos({photos[0], photos[2]}, outcome);
  EXPECT_EQ(promptTitle(), "\u201EFTQ\u201C erlauben, 2 Fotos zu l\u00F6schen?");
  const auto title = [this](const char* identifier) {
    auto* button = dynamic_cast<ui::Button*>(driver.findByAccessibilityId(identifier));
    return button ? button->currentTitle() : std::string();
  };
  EXPECT_EQ(title("systemPrompt.deny"), "Nicht erlauben");
  EXPECT_EQ(title("systemPrompt.allow"), "L\u00F6schen");
  ASSERT_TRUE(driver.tap("systemPrompt.deny"));
  drain();
  // `outcome` is reused; one photo instead of two switches the question to its singular wording.
  deletePhotos({photos[1]}, outcome);
  EXPECT_EQ(promptTitle(), "\u201EFTQ\u201C erlauben, dieses Foto zu l\u00F6schen?");
  ASSERT_TRUE(driver.tap("systemPrompt.deny"));
  drain();
}

TEST_F(PhotoReadingTest, ConfirmedDeletionRemovesThePhotosTheirFilesAndTheirPlaceInAlbums) {
  auto photos = seed(3);
  const auto files = std::filesystem::directory_iterator(library().folder() / "Originals");
  // A directory_iterator can be walked only once, so a new one counts the files after the
  // deletion.
  const auto originalsBefore = std::distance(std::filesystem::begin(files), std::filesystem::end(files));
  std::optional<std::pair<bool, int>> outcome;
  deletePhotos({photos[1]}, outcome);
  EXPECT_NE(promptTitle().find("to delete this photo?"), std::string::npos) << promptTitle();
  ASSERT_TRUE(driver.tap("systemPrompt.allow"));
  drain();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, std::pair(true, 0));
  // The remaining photos keep their order, newest first.
  EXPECT_EQ(library().fetchAssets(album(), true), (std::vector{photos[0], photos[2]}));
  EXPECT_EQ(library().fetchAllAssets().size(), 2u);
  EXPECT_FALSE(library().image(photos[1], false));
  const auto after = std::filesystem::directory_iterator(library().folder() / "Originals");
  EXPECT_EQ(std::distance(std::filesystem::begin(after), std::filesystem::end(after)), originalsBefore - 1);
}

TEST_F(PhotoReadingTest, DeletingAPhotoThatIsNotThereFailsWithoutAsking) {
  seed(1);
  std::optional<std::pair<bool, int>> outcome;
  deletePhotos({Asset{"NOT-THERE/L0/001", Date{}, 1, 1}}, outcome);
  // No prompt is shown for a photo that is not in the library; the failure arrives from drain()
  // alone, and the one real photo is left.
  EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->first);
  EXPECT_EQ(library().fetchAllAssets().size(), 1u);
}

}  // namespace
}  // namespace platform::media
