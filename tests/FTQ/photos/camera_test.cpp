// The plot camera through its screen: set-up per idiom, the caption, taking and handing over a photo, the
// access paths and the presses that must not count twice.

#include <gtest/gtest.h>

#include "photos_fixture.h"
#include "platform/foundation/console.h"
#include "platform/media/exif.h"

namespace ftq::testing {
namespace {

class CameraTest : public PhotosTest {
 protected:
  bool tapTakePhoto() { return driver.tap("takePhoto"); }

  media::CaptureVideoPreviewView* previewInCamera() {
    auto host = camera->cameraView.lock();
    if (!host) return nullptr;
    for (const auto& child : host->subviews()) {
      if (auto* preview = dynamic_cast<media::CaptureVideoPreviewView*>(child.get())) return preview;
    }
    return nullptr;
  }
};

TEST_F(CameraTest, CaptionNamesTrialOrderDaaDatePlotAndPhotoNumber) {
  openCamera();
  EXPECT_EQ(camera->caption(), "T1_ASS  2_14DAA_05/03/2021_101(1)");
  assessment->setDate(platform::Date{1638316800.0 + 3600});  // 1 December 2021
  plot->setPhotoNumber(7);
  EXPECT_EQ(camera->caption(), "T1_ASS  2_14DAA_01/12/2021_101(7)");
  // A plot of a plain duplicate has no photo number: it counts as a new plot's first photo.
  plot->setPhotoNumber(std::nullopt);
  assessment->setDate(std::nullopt);
  plot->setTreatmentNumber(std::nullopt);
  EXPECT_EQ(camera->caption(), "T1_ASS  2_14DAA__(1)");
}

// The camera asks the device to turn as its picture stands (a tablet upright, a phone with the home button
// on the right); where the interface turns with it, the camera says how the device is now held.
TEST_F(CameraTest, TheCameraTurnsTheDeviceAsItsPictureStandsAndSaysHowItIsHeldWhenTheScreenTurns) {
  using platform::ui::DeviceOrientation;
  using platform::ui::InterfaceOrientation;
  struct Case {
    std::string idiom;
    DeviceOrientation heldBefore;
    DeviceOrientation heldAfter;
    InterfaceOrientation interface;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"phone", DeviceOrientation::landscapeRight, DeviceOrientation::landscapeLeft,
       InterfaceOrientation::landscapeRight, {"landscape"}},
      {"phone", DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeLeft,
       InterfaceOrientation::landscapeRight, {}},
      {"pad", DeviceOrientation::landscapeLeft, DeviceOrientation::portrait, InterfaceOrientation::portrait,
       {"portrait"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idiom);
    useDevice(c.idiom);
    auto& application = platform::ui::Application::shared();
    application.setDeviceOrientation(c.heldBefore);
    platform::console::beginCapture();
    openCamera();
    auto lines = platform::console::endCapture();
    std::erase_if(lines, [](const std::string& line) { return line != "landscape" && line != "portrait"; });
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(application.deviceOrientation(), c.heldAfter);
    EXPECT_EQ(application.interfaceOrientation(), c.interface);
  }
}

// The test pattern is red, green, blue and yellow from the top left; whatever the idiom's camera does to
// store it, the photo handed over stands upright.
TEST_F(CameraTest, EachIdiomsCameraDeliversAnUprightPhotoWithTheCaptionAboveTheBottom) {
  struct Case {
    std::string idiom;
    std::uint32_t orientations;
    media::VideoOrientation preview;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {"phone", platform::ui::kOrientationLandscapeRight, media::VideoOrientation::landscapeRight, 640, 480},
      {"pad", platform::ui::kOrientationPortrait, media::VideoOrientation::portrait, 480, 640},
  };
  for (const auto& c : cases) {
    useDevice(c.idiom);
    openCamera();
    EXPECT_EQ(camera->supportedInterfaceOrientations(), c.orientations) << c.idiom;
    ASSERT_NE(previewInCamera(), nullptr) << c.idiom;
    EXPECT_EQ(previewInCamera()->videoOrientation(), c.preview) << c.idiom;
    EXPECT_TRUE(previewInCamera()->session()->isRunning());

    ASSERT_TRUE(tapTakePhoto()) << c.idiom;
    drain();
    ASSERT_EQ(receiver->photos.size(), 1u) << c.idiom;
    ASSERT_TRUE(camera->imageFromCamera);
    EXPECT_EQ(camera->imageFromCamera->pixelWidth(), c.width) << c.idiom;
    EXPECT_EQ(quarters(*camera->imageFromCamera),
              (std::vector<std::string>{"red", "green", "blue", "yellow"}))
        << c.idiom;
    const media::Image& stamped = receiver->photos[0];
    EXPECT_EQ(stamped.pixelWidth(), c.width);
    EXPECT_EQ(stamped.pixelHeight(), c.height);
    // The caption's band starts 330 points above the bottom edge, below the pattern's middle.
    const CaptionLine line =
        WaterMarkManager::shared().layOut(camera->caption(), stamped.size(), c.height - 330);
    const auto band = stamped.pixelAt(static_cast<int>(line.textOrigin.x) + 2, c.height - 330 + 2);
    EXPECT_LT(band.r + band.g + band.b, 0.6) << c.idiom;
    // The camera left; the receiver is what the person sees again, and the camera no longer runs.
    EXPECT_EQ(driver.visibleViewController(), receiver.get()) << c.idiom;
    EXPECT_FALSE(previewInCamera()->session()->isRunning());
  }
}

// Each idiom's camera turns the sensor's picture as its connection says, mirrors it, and mirrors it once
// more: the photo is exactly what those steps give, made in one step (a phone's two mirrors undo each other,
// so its photo keeps the picture's own pixels and no copy of them).
TEST_F(CameraTest, TheUprightPhotoIsTheTurnedTwiceMirroredPictureMadeInOneStep) {
  struct Case {
    std::string idiom;
    media::ExifOrientation turn;
    bool samePixels;
  };
  const media::Image captured = media::testPatternImage(64, 48);
  const auto bytesOf = [](const media::Image& image) {
    const auto& bitmap = *image.bitmap();
    return std::vector<std::uint8_t>(bitmap.data(),
                                     bitmap.data() + static_cast<std::size_t>(bitmap.stride()) * bitmap.height());
  };
  for (const auto& c : {Case{"phone", media::ExifOrientation::upMirrored, true},
                        Case{"pad", media::ExifOrientation::leftMirrored, false}}) {
    useDevice(c.idiom);
    const media::Image stepByStep = captured.applyingOrientation(c.turn).mirroredHorizontally();
    const media::Image upright = CameraViewController::uprightPhoto(captured);
    EXPECT_EQ(upright.pixelWidth(), stepByStep.pixelWidth()) << c.idiom;
    EXPECT_EQ(upright.pixelHeight(), stepByStep.pixelHeight()) << c.idiom;
    EXPECT_EQ(bytesOf(upright), bytesOf(stepByStep)) << c.idiom;
    EXPECT_EQ(upright.bitmap() == captured.bitmap(), c.samePixels) << c.idiom;
  }
}

// A picture file as cameras write them: the sensor's landscape pixels and an EXIF tag that says how they
// stand ("right": turned a quarter clockwise, a portrait photo).
media::Bytes jpegWithOrientationTag(const media::Image& stored, std::uint8_t orientation) {
  media::Bytes jpeg = *stored.jpegData(0.9);
  const media::Bytes exif = {
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,                // APP1, 34 bytes with its length
      'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,                    // big-endian TIFF, directory at 8
      0x00, 0x01,                                                      // one entry
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00,  // orientation, SHORT
      0x00, 0x00, 0x00, 0x00};                                         // no next directory
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  return jpeg;
}

// The page's camera, answering with one picture file.
struct PictureFile : media::PageCamera {
  media::Bytes jpeg;
  void takePicture(bool, std::function<void(std::optional<media::Bytes>)> done) override { done(jpeg); }
};

TEST_F(CameraTest, APickedPortraitFileStandsUprightWithTheCaptionAboveItsBottomOnEachIdiom) {
  auto file = std::make_shared<PictureFile>();
  // 4032 × 3024 stored, 3024 × 4032 as seen: the test pattern turned a quarter anticlockwise, so that the
  // tag's quarter turn clockwise stands it upright.
  file->jpeg = jpegWithOrientationTag(media::testPatternImage(3024, 4032).applyingOrientation(media::ExifOrientation::left), 6);
  EXPECT_EQ(media::jpegOrientation(file->jpeg), media::ExifOrientation::right);
  media::setPageCamera(file);
  for (const std::string idiom : {"phone", "pad"}) {
    useDevice(idiom);
    auto profile = platform::DeviceProfile::current();
    profile.cameraSource = "filePicker";
    platform::DeviceProfile::setForTesting(profile);
    openCamera();
    ASSERT_TRUE(tapTakePhoto()) << idiom;
    drain();
    ASSERT_EQ(receiver->photos.size(), 1u) << idiom;
    const media::Image& stamped = receiver->photos[0];
    EXPECT_EQ(stamped.pixelWidth(), 3024) << idiom;
    EXPECT_EQ(stamped.pixelHeight(), 4032) << idiom;
    EXPECT_EQ(quarters(*camera->imageFromCamera), (std::vector<std::string>{"red", "green", "blue", "yellow"}))
        << idiom;
    const CaptionLine line = WaterMarkManager::shared().layOut(camera->caption(), stamped.size(), 4032 - 330);
    const auto band = stamped.pixelAt(static_cast<int>(line.textOrigin.x) + 2, 4032 - 330 + 2);
    EXPECT_LT(band.r + band.g + band.b, 0.6) << idiom << ": the band is 330 points above the bottom";
  }
  media::setPageCamera({});
}

TEST(JpegOrientation, ReadsTheTagAndTakesDamagedOrMissingBlocksAsUpright) {
  const media::Image pattern = media::testPatternImage(8, 8);
  for (std::uint8_t tag = 1; tag <= 8; ++tag)
    EXPECT_EQ(media::jpegOrientation(jpegWithOrientationTag(pattern, tag)), static_cast<media::ExifOrientation>(tag));
  EXPECT_EQ(media::jpegOrientation(*pattern.jpegData(0.9)), media::ExifOrientation::up) << "no tag";
  EXPECT_EQ(media::jpegOrientation(jpegWithOrientationTag(pattern, 9)), media::ExifOrientation::up) << "no such orientation";
  media::Bytes cut = jpegWithOrientationTag(pattern, 6);
  cut.resize(30);
  EXPECT_EQ(media::jpegOrientation(cut), media::ExifOrientation::up) << "cut in the middle of its block";
  media::Bytes wrongDirectory = jpegWithOrientationTag(pattern, 6);
  wrongDirectory[2 + 4 + 6 + 7] = 0xF0;  // the directory's offset far past the block
  EXPECT_EQ(media::jpegOrientation(wrongDirectory), media::ExifOrientation::up);
  EXPECT_EQ(media::jpegOrientation({}), media::ExifOrientation::up);
  // A marker may follow any number of fill bytes (0xFF), before its block as before the next one.
  media::Bytes filled = jpegWithOrientationTag(pattern, 6);
  filled.insert(filled.begin() + 2, {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(media::jpegOrientation(filled), media::ExifOrientation::right) << "fill before the block";
  media::Bytes exifLater = jpegWithOrientationTag(pattern, 8);
  const media::Bytes comment = {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF};
  exifLater.insert(exifLater.begin() + 2, comment.begin(), comment.end());
  EXPECT_EQ(media::jpegOrientation(exifLater), media::ExifOrientation::left) << "fill after a comment";
}

TEST_F(CameraTest, TwoPressesBeforeThePhotoArrivesTakeOnePhotoAndLeaveOnce) {
  openCamera();
  auto extra = std::make_shared<platform::ui::ViewController>();
  navigation->setViewControllers({extra, receiver, camera}, false);
  drain();
  ASSERT_TRUE(tapTakePhoto());
  ASSERT_TRUE(tapTakePhoto());
  camera->btnTakePhoto(nullptr);  // and the voice command "done"
  drain();
  EXPECT_EQ(receiver->photos.size(), 1u);
  ASSERT_EQ(navigation->viewControllers().size(), 2u);  // the receiver stays
  EXPECT_EQ(navigation->topViewController(), receiver.get());
}

TEST_F(CameraTest, BackTellsTheReceiverBeforeLeavingAndAPhotoStillOnItsWayIsDropped) {
  openCamera();
  ASSERT_TRUE(tapTakePhoto());
  ASSERT_TRUE(driver.tap("backButton"));
  EXPECT_EQ(receiver->closings, 1);
  drain();
  EXPECT_TRUE(receiver->photos.empty());
  EXPECT_EQ(navigation->topViewController(), receiver.get());
  EXPECT_EQ(receiver->closings, 1);

  // Without a receiver the camera just leaves.
  openCamera(false);
  ASSERT_TRUE(driver.tap("backButton"));
  drain();
  EXPECT_EQ(navigation->topViewController(), receiver.get());
}

TEST_F(CameraTest, WithoutAccessOrWithoutAPlotTheCameraShowsNothingAndTakesNothing) {
  struct Case {
    const char* access;
    bool handOver;
    bool preview;
  };
  for (const Case& c : {Case{"denied", true, false}, Case{"restricted", true, false},
                        Case{"notDetermined", true, false}, Case{"authorized", false, true}}) {
    useDevice("phone", c.access);
    platform::console::beginCapture();
    openCamera(c.handOver);
    platform::console::endCapture();
    EXPECT_EQ(previewInCamera() != nullptr, c.preview) << c.access;
    tapTakePhoto();
    drain();
    EXPECT_TRUE(receiver->photos.empty()) << c.access;
    EXPECT_TRUE(cameraIsShown()) << c.access;  // nothing was taken, so it stays
    EXPECT_EQ(plot->photoNumber(), 1) << c.access;
  }
}

TEST_F(CameraTest, AccessGivenWhileTheCameraIsShownStartsIt) {
  useDevice("phone", "notDetermined");
  platform::console::beginCapture();
  openCamera(false);
  platform::console::endCapture();
  EXPECT_EQ(previewInCamera(), nullptr);
  // What value entry does when the person allows access: the hand-over, then the camera starts.
  media::Privacy::setStatus(media::PrivacyResource::camera, media::AuthorizationStatus::authorized);
  camera->capturePhotoDelegate = receiver;
  camera->selectedAssessment = assessment;
  camera->selectedTreatment = plot;
  camera->startCaptureSession();
  ASSERT_NE(previewInCamera(), nullptr);
  ASSERT_TRUE(tapTakePhoto());
  drain();
  EXPECT_EQ(receiver->photos.size(), 1u);
}

TEST_F(CameraTest, TheCameraAndItsReceiverDoNotKeepEachOtherAlive) {
  openCamera();
  std::weak_ptr<PhotoReceiver> weakReceiver = receiver;
  std::weak_ptr<CameraViewController> weakCamera = camera;
  navigation.reset();
  receiver.reset();
  camera.reset();
  sharedSpeechController().delegate.reset();
  platform::ui::Application::shared().reset();
  drain();
  EXPECT_TRUE(weakReceiver.expired());
  EXPECT_TRUE(weakCamera.expired());
}

TEST_F(CameraTest, TheCameraTakesTheVoiceCommandsWhenItAppears) {
  openCamera();
  EXPECT_EQ(sharedSpeechController().delegate.lock().get(), static_cast<SpeechControllerDelegate*>(camera.get()));
  EXPECT_TRUE(sharedSpeechController().isNew);
}

}  // namespace
}  // namespace ftq::testing
