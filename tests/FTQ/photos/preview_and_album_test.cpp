// The captured-photo preview (caption, Save and Cancel) and the application's album behind it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "photos_fixture.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"

namespace ftq::testing {
namespace {

// Each test works on a 640×480 test pattern whose quarters read red, green, blue and yellow.
class PreviewTest : public PhotosTest {
 protected:
  media::Image photo = media::testPatternImage(640, 480);

  // Locks the preview's weak image view and converts what it holds back into an image; gives
  // nullopt once the view is gone, and the empty-photo test expects nothing back either.
  std::optional<media::Image> shownImage() {
    auto view = preview->uiImageview.lock();
    return view ? media::Image::fromContent(view->image()) : std::nullopt;
  }
};

// The caption ends in the plot number and, in brackets, the plot's current photo number, here
// 4(2); saving is what raises the number.
TEST_F(PreviewTest, ShowsThePhotoStampedWithItsCaptionAndKeepsTheOriginal) {
  plot->setPlotNo("4");
  plot->setPhotoNumber(2);
  openPreview(photo);
  EXPECT_EQ(preview->caption(), "T1_T13_05/03/2021_4(2)");
  auto shown = shownImage();
  ASSERT_TRUE(shown);
  // The screen shows a stamped copy, while cameraPhoto keeps the unstamped original, so its four
  // quarters still read as the pattern's colours.
  EXPECT_NE(shown->bitmap(), preview->cameraPhoto.bitmap());
  EXPECT_EQ(quarters(preview->cameraPhoto), (std::vector<std::string>{"red", "green", "blue", "yellow"}));
  // The band 150 points above the bottom.
  const CaptionLine line = WaterMarkManager::shared().layOut(preview->caption(), photo.size(), 480 - 150);
  // Samples 2 points right of the text start and 2 below the line at y = 330; an r+g+b sum under
  // 0.6 shows that the dark band was drawn there.
  const auto band = shown->pixelAt(static_cast<int>(line.textOrigin.x) + 2, 480 - 150 + 2);
  EXPECT_LT(band.r + band.g + band.b, 0.6);
  auto save = preview->uiSaveBtn.lock();
  EXPECT_EQ(save->layer().borderWidth, 3.0);
  EXPECT_EQ(save->layer().cornerRadius, 3.0);
}

// Save fires twice, once by tap and once by a direct call, yet the count rises only from 1 to 2,
// one photo lands in one FTQ album at its full 640-pixel width, and the preview closes.
TEST_F(PreviewTest, SaveCountsThePhotoKeepsItInTheAlbumAndClosesOnceHoweverOftenPressed) {
  openPreview(photo);
  ASSERT_TRUE(driver.tap("savePhoto"));
  preview->savePhotoToAlbum(nullptr);
  drain();
  EXPECT_EQ(plot->photoNumber(), 2);                           // (1) in the caption, 2 stored
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());  // stored, not only pending
  auto photos = albumPhotos();
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
  auto kept = media::PhotoLibrary::shared().image(photos[0], false);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixelWidth(), 640);
  EXPECT_FALSE(driver.isOnScreen(preview->view()));

  // A second photo goes into the same album.
  openPreview(photo);
  // Reopening and saving again raises the count to 3 and adds a second photo without making a
  // second album.
  preview->savePhotoToAlbum(nullptr);
  drain();
  EXPECT_EQ(plot->photoNumber(), 3);
  EXPECT_EQ(albumPhotos().size(), 2u);
  EXPECT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
}

// The count follows the album: a photo the library cannot write (a full disk refuses it) is not counted.
TEST_F(PreviewTest, APhotoTheAlbumCannotWriteIsNotCounted) {
  // Creates the parent, clears the Originals path, then puts an ordinary file there, so the
  // library cannot make that folder and its write fails.
  const auto originals = media::PhotoLibrary::shared().folder() / "Originals";
  std::filesystem::create_directories(originals.parent_path());
  std::filesystem::remove_all(originals);
  { std::ofstream blocker(originals); }  // a file where the photos' folder belongs
  openPreview(photo);
  preview->savePhotoToAlbum(nullptr);
  drain();
  EXPECT_TRUE(albumPhotos().empty());
  EXPECT_EQ(plot->photoNumber(), 1);
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
}

// A plot with no number is captioned 1(1) and then stores 2, just as a plot that started at 1
// would.
TEST_F(PreviewTest, APhotoOfAPlotWithoutANumberCountsAsTheFirst) {
  plot->setPhotoNumber(std::nullopt);
  openPreview(photo);
  EXPECT_EQ(preview->caption(), "T1_T13_05/03/2021_1(1)");
  preview->savePhotoToAlbum(nullptr);
  drain();
  EXPECT_EQ(plot->photoNumber(), 2);
}

// An empty image shows nothing; Save then leaves the count at 1, writes no photo and keeps the
// preview open.
TEST_F(PreviewTest, WithoutAPhotoSaveDoesNothing) {
  openPreview(media::Image());
  EXPECT_FALSE(shownImage());
  preview->savePhotoToAlbum(nullptr);
  drain();
  EXPECT_EQ(plot->photoNumber(), 1);
  EXPECT_TRUE(albumPhotos().empty());
  EXPECT_TRUE(driver.isOnScreen(preview->view()));
}

// Only denied shows the photoAlert/noPhotoLibrary alert, while restricted and limited refuse
// silently; in every case nothing is counted or stored and the preview stays on screen.
TEST_F(PreviewTest, AccessAnswersDecideWhatSaveDoes) {
  struct Case {
    const char* access;
    bool alert;
  };
  for (const Case& c : {Case{"denied", true}, Case{"restricted", false}, Case{"limited", false}}) {
    useDevice("phone", "authorized", c.access);
    openPreview(photo);
    preview->savePhotoToAlbum(nullptr);
    drain();
    EXPECT_EQ(plot->photoNumber(), 1) << c.access;
    EXPECT_TRUE(albumPhotos().empty()) << c.access;
    auto* alert = dynamic_cast<platform::ui::AlertController*>(driver.visibleViewController());
    EXPECT_EQ(alert != nullptr, c.alert) << c.access;
    if (alert) {
      EXPECT_EQ(alert->title(), platform::ui::localizedText("photoAlert"));
      EXPECT_EQ(alert->message(), platform::ui::localizedText("noPhotoLibrary"));
      // OK dismisses the alert so it is gone before the preview check and the next case.
      ASSERT_TRUE(driver.tapText("OK"));
      drain();
    }
    EXPECT_TRUE(driver.isOnScreen(preview->view())) << c.access;
  }
}

// Records that the preview finished.
class PreviewOpener : public PreviewPhotoDelegate {
 public:
  void previewDidFinish() override { ++finished; }
  int finished = 0;
};

// Cancel fires twice, by tap and by deletePhoto, yet the opener is told once, nothing is counted
// or stored, and the preview closes.
TEST_F(PreviewTest, CancelClosesWithoutSavingAndTellsItsOpener) {
  auto opener = std::make_shared<PreviewOpener>();
  openPreview(photo);
  preview->previewphotoDelegate = opener;
  ASSERT_TRUE(driver.tap("cancelPhoto"));
  preview->deletePhoto(nullptr);
  drain();
  EXPECT_EQ(opener->finished, 1);
  EXPECT_EQ(plot->photoNumber(), 1);
  EXPECT_TRUE(albumPhotos().empty());
  EXPECT_FALSE(driver.isOnScreen(preview->view()));
}

class AlbumManagerTest : public PhotosTest {};

// After the access answer is reset to notDetermined, the second manager finds the first one's
// collection before any drain, and draining afterwards raises no system prompt.
TEST_F(AlbumManagerTest, AnExistingAlbumIsUsedWithoutAskingForAccess) {
  auto first = CustomPhotoAlbumManager::make();
  drain();
  ASSERT_TRUE(first->assetCollection());
  useDevice("phone", "authorized", "notDetermined");
  auto second = CustomPhotoAlbumManager::make();
  EXPECT_EQ(second->assetCollection(), first->assetCollection());
  drain();
  EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
}

// Both managers exist before any drain, so the first saves with no collection yet; after draining,
// the photo is kept and both managers point at the single album.
TEST_F(AlbumManagerTest, APhotoSavedBeforeTheAlbumExistsIsKeptAndTwoManagersMakeOneAlbum) {
  auto first = CustomPhotoAlbumManager::make();
  auto second = CustomPhotoAlbumManager::make();
  EXPECT_FALSE(first->assetCollection());  // asked for, not there yet
  bool kept = false;
  first->saveImage(media::testPatternImage(64, 48), [&](bool ok) { kept = ok; });
  drain();
  EXPECT_TRUE(kept);
  EXPECT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
  EXPECT_EQ(albumPhotos().size(), 1u);
  EXPECT_EQ(first->assetCollection(), second->assetCollection());
  // The photo is in the library's index, with its original and its thumbnail.
  auto index = platform::readFile(media::PhotoLibrary::shared().folder() / "index.json");
  ASSERT_TRUE(index);
  EXPECT_NE(index->find(albumPhotos()[0].localIdentifier), std::string::npos);
  EXPECT_TRUE(media::PhotoLibrary::shared().image(albumPhotos()[0], true));
}

// A device whose person has never been asked: one prompt, then the album only when access is allowed.
class FirstRunTest : public AlbumManagerTest {
 protected:
  // Sets the library answer to notDetermined, shows a plain screen for the prompt, builds the
  // manager while capturing the console, taps the answer and returns the printed lines. EXPECT is
  // used because gtest's ASSERT only works in void functions.
  std::vector<std::string> answerThePrompt(const std::string& answer) {
    media::Privacy::setStatus(media::PrivacyResource::photoLibrary,
                              media::AuthorizationStatus::notDetermined);
    driver.show(std::make_shared<platform::ui::ViewController>());
    platform::console::beginCapture();
    manager = CustomPhotoAlbumManager::make();
    drain();
    const bool prompted = driver.findByAccessibilityId("systemPrompt") != nullptr;
    EXPECT_TRUE(prompted);
    if (prompted) {
      EXPECT_TRUE(driver.tap(answer));
    }
    drain();
    EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
    return platform::console::endCapture();
  }
  static bool says(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Kept as a member so tests can use the manager after the helper returns.
  std::shared_ptr<CustomPhotoAlbumManager> manager;
};

TEST_F(FirstRunTest, AllowingAccessCreatesTheAlbum) {
  const auto lines = answerThePrompt("systemPrompt.allow");
  EXPECT_TRUE(says(lines, "trying again to create the album"));
  EXPECT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
  EXPECT_TRUE(manager->assetCollection());
}

TEST_F(FirstRunTest, RefusingAccessCreatesNothingAndSavesNothing) {
  const auto lines = answerThePrompt("systemPrompt.deny");
  EXPECT_TRUE(says(lines, "should really prompt the user to let them know it's failed"));
  // Starts true so the callback must actively report false; afterwards no album of any name
  // exists.
  bool kept = true;
  manager->saveImage(media::testPatternImage(64, 48), [&](bool ok) { kept = ok; });
  drain();
  EXPECT_FALSE(kept);
  EXPECT_TRUE(media::PhotoLibrary::shared().fetchAlbums().empty());
}

}  // namespace
}  // namespace ftq::testing
