// Plot photos from value entry: camera access when the camera opens, the photo handed back, its count on
// the plot and its place in the application's album.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../app/sqlite_reader.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "photos_fixture.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"

namespace ftq::testing {
namespace {

class ValueEntryPhotosTest : public PhotosTest {
 protected:
  // Value entry for the plot 101 on top of a navigation stack, as the plot table opens it.
  std::shared_ptr<TargetFillDataVC> openValueEntry() {
    // The plain root stands beneath value entry, so the camera is pushed onto a two-screen stack;
    // navigation and entry are kept for later checks.
    auto board = storyboard();
    navigation = std::make_shared<platform::ui::NavigationController>();
    entry = makeValueEntry(board);
    navigation->setViewControllers({std::make_shared<platform::ui::ViewController>(), entry}, false);
    driver.show(navigation);
    drain();
    return entry;
  }

  // Builds an unshown value entry screen from the storyboard; static_pointer_cast relies on that
  // identifier yielding a TargetFillDataVC. The screen gets the fixture's assessment and plot,
  // with one target and one subsample.
  std::shared_ptr<TargetFillDataVC> makeValueEntry(const std::shared_ptr<platform::ui::Storyboard>& board) {
    auto screen =
        std::static_pointer_cast<TargetFillDataVC>(board->instantiateViewController("TargetFillDataVC"));
    screen->selectedAssessment = assessment;
    screen->selectedTreatment = plot;
    screen->targetNames = targetNamesInOrder(*assessment);
    screen->targetCount = 1;
    screen->subSampleCount = 1;
    return screen;
  }

  // Taps the camera button; gives what the console said meanwhile.
  std::vector<std::string> tapCamera() {
    // The capture spans the tap and the drain, so lines printed by work queued from the tap are
    // included.
    platform::console::beginCapture();
    EXPECT_TRUE(driver.tap("cameraButton"));
    drain();
    return platform::console::endCapture();
  }

  // Null unless the controller on top is a camera screen.
  CameraViewController* shownCamera() const { return driver.visibleAs<CameraViewController>(); }

  // True only while a camera screen is on top, its camera view still exists and one of that view's
  // subviews is a capture video preview; the tests read this as the camera having started.
  bool cameraHasPreview() const {
    auto* shown = shownCamera();
    auto host = shown ? shown->cameraView.lock() : nullptr;
    if (!host) return false;
    return std::any_of(host->subviews().begin(), host->subviews().end(), [](const auto& child) {
      return dynamic_cast<media::CaptureVideoPreviewView*>(child.get()) != nullptr;
    });
  }

  void takePhoto() {
    ASSERT_TRUE(driver.tap("takePhoto"));
    drain();
  }

  platform::ui::AlertController* shownAlert() const {
    return dynamic_cast<platform::ui::AlertController*>(driver.visibleViewController());
  }

  // The plot's photo number as the store file holds it, through a second connection.
  std::string storedPhotoNumber() const {
    // Reads through a separate SQLite connection, so it sees only what was written to the store
    // file, not changes still pending in the context.
    SqliteReader reader(storeFile());
    return reader.column("SELECT ZPHOTONUMBER FROM ZTREATMENT WHERE ZTREATMENTNUMBER = '101'").at(0);
  }

  // Matches the name against each status's printed name; "denied" gives denied, while
  // "notDetermined" or any unknown name falls through to notDetermined.
  static media::AuthorizationStatus statusNamed(const std::string& name) {
    for (auto status : {media::AuthorizationStatus::restricted, media::AuthorizationStatus::denied,
                        media::AuthorizationStatus::authorized}) {
      if (name == media::authorizationStatusName(status)) return status;
    }
    return media::AuthorizationStatus::notDetermined;
  }

  static bool says(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::shared_ptr<TargetFillDataVC> entry;
};

// Each case sets the camera answer, resets the count to 1 and taps the camera button. The camera
// is pushed every time, but only authorized hands it the plot, the assessment and value entry as
// receiver, and only denied shows an alert.
TEST_F(ValueEntryPhotosTest, CameraAccessDecidesWhetherTheCameraWorksForThePlot) {
  struct Case {
    const char* access;
    const char* console;
    bool handedOver;
    bool alert;
  };
  const Case cases[] = {
      {"authorized", "Authorized, proceed", true, false},
      {"restricted", "Restricted, device owner must approve", false, false},
      {"denied", "Denied, request permission from settings", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access);
    media::Privacy::setStatus(media::PrivacyResource::camera, statusNamed(c.access));
    plot->setPhotoNumber(1);
    openValueEntry();
    const auto lines = tapCamera();
    EXPECT_TRUE(says(lines, c.console));
    // The camera is opened in every case; only with access does it show the plot and know its receiver.
    auto camera = entry->camerViewControllerObject.lock();
    ASSERT_TRUE(camera);
    ASSERT_EQ(navigation->topViewController(), camera.get());
    EXPECT_EQ(camera->capturePhotoDelegate.lock().get(), c.handedOver ? entry.get() : nullptr);
    EXPECT_EQ(camera->selectedTreatment, c.handedOver ? plot : nullptr);
    EXPECT_EQ(camera->selectedAssessment, c.handedOver ? assessment : nullptr);
    EXPECT_EQ(shownAlert() != nullptr, c.alert);
    if (c.alert) {
      auto* alert = shownAlert();
      EXPECT_EQ(alert->title(), platform::ui::localizedText("CameraPermissionTitle"));
      EXPECT_EQ(alert->message(), platform::ui::localizedText("CameraPermissionDesc"));
      // The cancel text comes first in the default style and the settings text second in the
      // cancel style.
      ASSERT_EQ(alert->actions().size(), 2u);
      EXPECT_EQ(alert->actions()[0]->title(), platform::ui::localizedText("CameraPermissionCancel"));
      EXPECT_EQ(alert->actions()[0]->style(), platform::ui::AlertAction::Style::defaultStyle);
      EXPECT_EQ(alert->actions()[1]->title(), platform::ui::localizedText("CameraPermissionSetting"));
      EXPECT_EQ(alert->actions()[1]->style(), platform::ui::AlertAction::Style::cancel);
      // The settings action opens the system settings URL and leaves the camera screen on top.
      ASSERT_TRUE(driver.tapText(platform::ui::localizedText("CameraPermissionSetting")));
      drain();
      const auto& opened = platform::ui::Application::shared().openedURLs();
      ASSERT_FALSE(opened.empty());
      EXPECT_EQ(opened.back(), platform::ui::kOpenSettingsURLString);
      EXPECT_EQ(shownCamera(), camera.get());
    }
    EXPECT_EQ(cameraHasPreview(), c.handedOver);
    // The shutter is tapped in every case; the count reaches 2 only when the camera was handed the
    // plot.
    driver.tap("takePhoto");
    drain();
    EXPECT_EQ(plot->photoNumber(), c.handedOver ? 2 : 1);
  }
}

// An unanswered question opens the camera with no preview under the prompt. Allowing starts the
// preview with value entry as receiver, and a photo returns there with the count at 2; refusing
// closes the camera. The count is not reset between cases, and the allow case runs first.
TEST_F(ValueEntryPhotosTest, AFirstRequestAllowedStartsTheCameraAndRefusedClosesIt) {
  struct Case {
    const char* answer;
    const char* console;
    bool cameraStays;
  };
  for (const Case& c : {Case{"systemPrompt.allow", "Permission granted, proceed", true},
                        Case{"systemPrompt.deny", "Permission denied", false}}) {
    SCOPED_TRACE(c.answer);
    media::Privacy::setStatus(media::PrivacyResource::camera, media::AuthorizationStatus::notDetermined);
    openValueEntry();
    tapCamera();
    ASSERT_NE(shownCamera(), nullptr);
    EXPECT_FALSE(cameraHasPreview());
    ASSERT_TRUE(driver.findByAccessibilityId("systemPrompt"));
    platform::console::beginCapture();
    ASSERT_TRUE(driver.tap(c.answer));
    drain();
    EXPECT_TRUE(says(platform::console::endCapture(), c.console));
    EXPECT_EQ(shownCamera() != nullptr, c.cameraStays);
    if (!c.cameraStays) {
      EXPECT_EQ(driver.visibleViewController(), entry.get());
      continue;
    }
    EXPECT_TRUE(cameraHasPreview());
    EXPECT_EQ(shownCamera()->capturePhotoDelegate.lock().get(), entry.get());
    takePhoto();
    EXPECT_EQ(driver.visibleViewController(), entry.get());
    EXPECT_EQ(plot->photoNumber(), 2);
  }
}

// The person goes to the settings with the camera question still on screen and answers there: back in the
// application the question is gone and the camera goes on as if it had been answered so.
TEST_F(ValueEntryPhotosTest, ACameraQuestionAnsweredInTheSettingsEndsWithThatAnswer) {
  // The answer is set outside the app while the prompt is up; afterwards no prompt or alert
  // remains.
  struct Case {
    media::AuthorizationStatus settingsAnswer;
    bool cameraStays;
  };
  for (const Case& c : {Case{media::AuthorizationStatus::authorized, true},
                        Case{media::AuthorizationStatus::denied, false}}) {
    SCOPED_TRACE(media::authorizationStatusName(c.settingsAnswer));
    media::Privacy::setStatus(media::PrivacyResource::camera, media::AuthorizationStatus::notDetermined);
    plot->setPhotoNumber(1);
    openValueEntry();
    tapCamera();
    ASSERT_TRUE(driver.findByAccessibilityId("systemPrompt"));
    answerInSettings(media::PrivacyResource::camera, c.settingsAnswer);
    EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(shownCamera() != nullptr, c.cameraStays);
    if (!c.cameraStays) {
      EXPECT_EQ(driver.visibleViewController(), entry.get());
      continue;
    }
    EXPECT_TRUE(cameraHasPreview());
    takePhoto();
    EXPECT_EQ(driver.visibleViewController(), entry.get());
    EXPECT_EQ(plot->photoNumber(), 2);
  }
}

// Each case starts refused and chooses the alert's settings action, then allows in settings, keeps
// refusing, or first goes back to value entry and then allows.
TEST_F(ValueEntryPhotosTest, TheCameraLeftOpenAfterARefusalStartsOnceSettingsAllowIt) {
  struct Case {
    const char* name;
    media::AuthorizationStatus settingsAnswer;
    bool cameraLeftFirst;
    bool starts;
  };
  for (const Case& c : {Case{"allowed", media::AuthorizationStatus::authorized, false, true},
                        Case{"still refused", media::AuthorizationStatus::denied, false, false},
                        Case{"allowed, camera left", media::AuthorizationStatus::authorized, true, false}}) {
    SCOPED_TRACE(c.name);
    media::Privacy::setStatus(media::PrivacyResource::camera, media::AuthorizationStatus::denied);
    plot->setPhotoNumber(1);
    openValueEntry();
    tapCamera();
    ASSERT_TRUE(driver.tapText(platform::ui::localizedText("CameraPermissionSetting")));
    drain();
    ASSERT_NE(shownCamera(), nullptr);
    if (c.cameraLeftFirst) {
      ASSERT_TRUE(driver.tap("backButton"));
      drain();
    }
    answerInSettings(media::PrivacyResource::camera, c.settingsAnswer);
    // Nothing new is asked or shown on the way back.
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
    // Once left, the camera does not come back when access is allowed.
    if (c.cameraLeftFirst) {
      EXPECT_EQ(driver.visibleViewController(), entry.get());
      continue;
    }
    ASSERT_NE(shownCamera(), nullptr);
    // Only allowing starts the preview and hands over plot and receiver; after a refusal the
    // shutter counts nothing and the camera stays on top.
    EXPECT_EQ(cameraHasPreview(), c.starts);
    EXPECT_EQ(shownCamera()->capturePhotoDelegate.lock().get(), c.starts ? entry.get() : nullptr);
    EXPECT_EQ(shownCamera()->selectedTreatment.get(), c.starts ? plot.get() : nullptr);
    driver.tap("takePhoto");
    drain();
    EXPECT_EQ(plot->photoNumber(), c.starts ? 2 : 1);
    EXPECT_EQ(driver.visibleViewController() == entry.get(), c.starts);
  }
}

// The first photo creates the album and is counted in memory, in the per-assessment counter and in
// the store file, where the number becomes 2.
TEST_F(ValueEntryPhotosTest, APhotoIsCountedStoredAndKeptStampedInTheAlbum) {
  openValueEntry();
  // Kept so the test can check that the same grid object is still in place afterwards.
  auto grid = entry->backgroundView;
  const int photosBefore = delegate.photoCapturedPerAssesment;
  ASSERT_TRUE(media::PhotoLibrary::shared().fetchAlbums("FTQ").empty());
  tapCamera();
  const std::string caption = shownCamera()->caption();
  EXPECT_EQ(caption, "T1_ASS  2_14DAA_05/03/2021_101(1)");
  takePhoto();

  // Back on value entry, which takes the voice commands again and keeps its grid.
  EXPECT_EQ(driver.visibleViewController(), entry.get());
  EXPECT_EQ(sharedSpeechController().delegate.lock().get(),
            static_cast<SpeechControllerDelegate*>(entry.get()));
  EXPECT_EQ(entry->backgroundView, grid);
  EXPECT_EQ(delegate.photoCapturedPerAssesment, photosBefore + 1);
  EXPECT_EQ(plot->photoNumber(), 2);
  EXPECT_EQ(storedPhotoNumber(), "2");

  // The album was made for the first photo, which is in it with the caption's band 330 points above the
  // bottom edge.
  ASSERT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
  auto photos = albumPhotos();
  ASSERT_EQ(photos.size(), 1u);
  auto kept = media::PhotoLibrary::shared().image(photos[0], false);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(entry->imageFromCamera);
  // The album copy keeps the captured image's pixel width.
  EXPECT_EQ(kept->pixelWidth(), entry->imageFromCamera->pixelWidth());
  // Lays the caption out for the kept image 330 above its bottom and samples 2 right of the text
  // start and 2 below that line; an r+g+b sum under 0.6 shows the dark band.
  const CaptionLine line =
      WaterMarkManager::shared().layOut(caption, kept->size(), kept->size().height - 330);
  const auto band =
      kept->pixelAt(static_cast<int>(line.textOrigin.x) + 2, static_cast<int>(kept->size().height) - 330 + 2);
  EXPECT_LT(band.r + band.g + band.b, 0.6);
  auto index = platform::readFile(media::PhotoLibrary::shared().folder() / "index.json");
  ASSERT_TRUE(index);
  EXPECT_NE(index->find(photos[0].localIdentifier), std::string::npos);

  // The next photo carries the next number and goes into the same album.
  tapCamera();
  // The bracket follows the stored number, so the second photo reads (2) and saving stores 3.
  EXPECT_EQ(shownCamera()->caption(), "T1_ASS  2_14DAA_05/03/2021_101(2)");
  takePhoto();
  EXPECT_EQ(storedPhotoNumber(), "3");
  EXPECT_EQ(albumPhotos().size(), 2u);
  EXPECT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
}

TEST_F(ValueEntryPhotosTest, APlotWithoutAPhotoNumberTakesItsFirstPhoto) {
  // Saving first means memory and store file both start without a number; the caption reads (1)
  // and the store then holds 2.
  plot->setPhotoNumber(std::nullopt);
  EXPECT_TRUE(delegate.saveContext());
  openValueEntry();
  tapCamera();
  EXPECT_EQ(shownCamera()->caption(), "T1_ASS  2_14DAA_05/03/2021_101(1)");
  takePhoto();
  EXPECT_EQ(storedPhotoNumber(), "2");
}

// Two unshown screens receive the photo through didCapturePhoto before anything drains, so both
// saves begin before the album exists; both photos end in one album and the count goes from 1 to
// 3.
TEST_F(ValueEntryPhotosTest, PhotosOfTwoScreensBeforeTheAlbumExistsAreAllKeptInOneAlbum) {
  auto board = storyboard();
  auto first = makeValueEntry(board);
  auto second = makeValueEntry(board);
  const auto photo = media::testPatternImage(64, 48);
  first->didCapturePhoto(photo);
  second->didCapturePhoto(photo);
  drain();
  EXPECT_EQ(plot->photoNumber(), 3);
  EXPECT_EQ(media::PhotoLibrary::shared().fetchAlbums("FTQ").size(), 1u);
  EXPECT_EQ(albumPhotos().size(), 2u);
}

// For notDetermined, the prompt raised by the shutter is answered. Only allowing keeps and counts
// the photo; deny and denied show the noPhotoLibrary alert, restricted shows none, and value entry
// ends on top every time.
TEST_F(ValueEntryPhotosTest, PhotoLibraryAccessDecidesWhetherThePhotoIsKept) {
  struct Case {
    const char* access;
    const char* answer;  // to the prompt, when there is one
    bool kept;
    bool alert;
  };
  const Case cases[] = {
      {"notDetermined", "systemPrompt.allow", true, false},
      {"notDetermined", "systemPrompt.deny", false, true},
      {"denied", nullptr, false, true},
      {"restricted", nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.access) + (c.answer ? std::string(" ") + c.answer : ""));
    media::Privacy::setStatus(media::PrivacyResource::photoLibrary, statusNamed(c.access));
    plot->setPhotoNumber(1);
    // The album persists across cases, so each case compares against its own starting size.
    const auto photosBefore = albumPhotos().size();
    openValueEntry();
    tapCamera();
    platform::console::beginCapture();
    takePhoto();
    if (c.answer) {
      ASSERT_TRUE(driver.tap(c.answer));
      drain();
    }
    platform::console::endCapture();
    // Counted once the album holds it, and only then.
    EXPECT_EQ(plot->photoNumber(), c.kept ? 2 : 1);
    EXPECT_EQ(albumPhotos().size(), photosBefore + (c.kept ? 1 : 0));
    EXPECT_EQ(shownAlert() != nullptr, c.alert);
    if (c.alert) {
      EXPECT_EQ(shownAlert()->title(), platform::ui::localizedText("photoAlert"));
      EXPECT_EQ(shownAlert()->message(), platform::ui::localizedText("noPhotoLibrary"));
      ASSERT_TRUE(driver.tapText("OK"));
      drain();
    }
    EXPECT_EQ(driver.visibleViewController(), entry.get());
  }
}

// A photo the library cannot write (a full disk refuses it) is not lost without a word: value entry says
// so, and the next photo, once there is room, is kept.
TEST_F(ValueEntryPhotosTest, APhotoTheLibraryCannotWriteIsReported) {
  openValueEntry();
  const auto originals = media::PhotoLibrary::shared().folder() / "Originals";
  std::filesystem::create_directories(originals.parent_path());
  // Clears the Originals path, then puts an ordinary file there after value entry opens; the
  // shutter then gives no album photo, an unchanged count in memory and file, and a photoNotSaved
  // alert.
  std::filesystem::remove_all(originals);
  { std::ofstream blocker(originals); }  // a file where the photos' folder belongs
  tapCamera();
  takePhoto();
  EXPECT_TRUE(albumPhotos().empty());
  EXPECT_EQ(plot->photoNumber(), 1) << "a photo the album does not hold is not counted";
  EXPECT_EQ(storedPhotoNumber(), "1");
  ASSERT_NE(shownAlert(), nullptr);
  EXPECT_EQ(shownAlert()->title(), platform::ui::localizedText("photoAlert"));
  EXPECT_EQ(shownAlert()->message(), platform::ui::localizedText("photoNotSaved"));
  ASSERT_TRUE(driver.tapText("OK"));
  drain();
  EXPECT_EQ(driver.visibleViewController(), entry.get());

  // Removing the file lets the library write again; the next photo is kept and the stored number
  // becomes 2.
  std::filesystem::remove(originals);
  tapCamera();
  takePhoto();
  EXPECT_EQ(albumPhotos().size(), 1u);
  EXPECT_EQ(storedPhotoNumber(), "2");
  EXPECT_EQ(driver.visibleViewController(), entry.get());
}

// Going back returns value entry to the top with voice commands and counts or stores nothing; the
// expired weak reference shows that no shared owner of the camera screen remains.
TEST_F(ValueEntryPhotosTest, BackFromTheCameraCountsNothingAndReleasesTheCamera) {
  openValueEntry();
  tapCamera();
  ASSERT_NE(shownCamera(), nullptr);
  ASSERT_TRUE(driver.tap("backButton"));
  drain();
  EXPECT_EQ(driver.visibleViewController(), entry.get());
  EXPECT_EQ(sharedSpeechController().delegate.lock().get(),
            static_cast<SpeechControllerDelegate*>(entry.get()));
  EXPECT_EQ(plot->photoNumber(), 1);
  EXPECT_TRUE(albumPhotos().empty());
  EXPECT_TRUE(entry->camerViewControllerObject.expired());
}

// Both taps land before the queue drains, and only one camera screen ends up on the stack; the
// second tap's result is not asserted.
TEST_F(ValueEntryPhotosTest, TwoTapsOnTheCameraButtonOpenOneCamera) {
  openValueEntry();
  ASSERT_TRUE(driver.tap("cameraButton"));
  driver.tap("cameraButton");
  drain();
  const auto& stack = navigation->viewControllers();
  EXPECT_EQ(
      std::count_if(stack.begin(), stack.end(),
                    [](const auto& screen) { return dynamic_cast<CameraViewController*>(screen.get()); }),
      1);
  takePhoto();
  EXPECT_EQ(driver.visibleViewController(), entry.get());
  // Once it has gone, the button opens the camera again.
  tapCamera();
  EXPECT_NE(shownCamera(), nullptr);
}

TEST_F(ValueEntryPhotosTest, ALockedScreenOrAssessmentOpensNoCamera) {
  // Covers two cases: an unlocked assessment whose screen is locked with the lock button, and a
  // locked assessment. In both, the camera button leaves value entry on top.
  for (bool assessmentLocked : {false, true}) {
    SCOPED_TRACE(assessmentLocked);
    assessment->setAssessmentLocked(assessmentLocked);
    openValueEntry();
    if (!assessmentLocked) {
      ASSERT_TRUE(driver.tap("lockButton"));
    }
    driver.tap("cameraButton");
    drain();
    EXPECT_EQ(driver.visibleViewController(), entry.get());
  }
}

}  // namespace
}  // namespace ftq::testing
