// Access prompts, the still camera and the photo library, through their public calls on a fresh container.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "media_fixture.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/test_driver.h"
#include "support/small_disk.h"

namespace platform::media {
namespace {

using testing::MediaTest;
using testing::quarters;

class PrivacyTest : public MediaTest {
 protected:
  // Installs the test container's profile with its camera access replaced by camera, such as
  // "notDetermined".
  void profileSays(const std::string& camera) {
    auto profile = DeviceProfile::forTestContainer();
    profile.cameraAccess = camera;
    DeviceProfile::setForTesting(profile);
  }

  // Asks for the camera; the answers land in `answers`.
  void ask() {
    // The callback appends under mutex, and heard copies under the same lock, so the vector is
    // never read while a callback writes it.
    Privacy::request(PrivacyResource::camera, [this](AuthorizationStatus status) {
      std::lock_guard lock(mutex);
      answers.push_back(status);
    });
  }

  std::vector<AuthorizationStatus> heard() {
    std::lock_guard lock(mutex);
    return answers;
  }

  // Finds and taps the system prompt and its buttons by accessibility identifier.
  ui::TestDriver driver;
  std::mutex mutex;
  std::vector<AuthorizationStatus> answers;
};

TEST_F(PrivacyTest, AKnownAnswerComesBackWithoutAPrompt) {
  // For an access already decided, the answer comes without a prompt: exactly one answer, whose
  // name matches the profile's string.
  for (const char* status : {"authorized", "denied", "restricted"}) {
    profileSays(status);
    // Cleared for each status so that each check sees only its own answer.
    answers.clear();
    ask();
    drain();
    EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt")) << status;
    ASSERT_EQ(heard().size(), 1u) << status;
    EXPECT_STREQ(authorizationStatusName(heard()[0]), status);
  }
}

TEST_F(PrivacyTest, OnePromptAnswersEveryWaitingRequestAndTheAnswerIsKept) {
  profileSays("notDetermined");
  // Two requests while access is undecided: one prompt shows, and neither request is answered
  // until someone answers it.
  ask();
  ask();
  drain();
  ASSERT_TRUE(driver.findByAccessibilityId("systemPrompt"));
  EXPECT_TRUE(heard().empty());
  ASSERT_TRUE(driver.tap("systemPrompt.deny"));
  drain();
  EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
  // The single deny answers both waiting requests.
  EXPECT_EQ(heard(), (std::vector{AuthorizationStatus::denied, AuthorizationStatus::denied}));
  EXPECT_EQ(Privacy::status(PrivacyResource::camera), AuthorizationStatus::denied);
  // The answer outlives the process: it is in the container, and the photo library is still unasked.
  auto kept = nlohmann::json::parse(*readFile(container.root() / "permissions.json"));
  EXPECT_EQ(kept["camera"], "denied");
  EXPECT_FALSE(kept.contains("photoLibrary"));
}

// The system's question speaks the device's language: its own words from the platform, the reason from
// the application's Info values, translated where the application ships them for the language.
TEST_F(PrivacyTest, TheQuestionSpeaksTheDevicesLanguage) {
  struct Case {
    std::string language;
    std::vector<std::string> texts;
  };
  // English and German ship their own texts. French is not shipped, so the French case expects the
  // English texts.
  const std::vector<Case> cases = {
      {"en",
       {"\u201CFTQ\u201D Would Like to Access the Camera", "Plot photos are taken with the camera.",
        "Don't Allow", "OK"}},
      {"de",
       {"\u201EFTQ\u201C m\u00F6chte auf die Kamera zugreifen",
        "Parzellenfotos werden mit der Kamera aufgenommen.", "Nicht erlauben", "OK"}},
      {"fr",
       {"\u201CFTQ\u201D Would Like to Access the Camera", "Plot photos are taken with the camera.",
        "Don't Allow", "OK"}},
  };
  for (const auto& c : cases) {
    auto profile = DeviceProfile::forTestContainer();
    profile.cameraAccess = "notDetermined";
    profile.language = c.language;
    DeviceProfile::setForTesting(profile);
    ask();
    drain();
    auto* prompt = driver.findByAccessibilityId("systemPrompt");
    ASSERT_TRUE(prompt) << c.language;
    std::vector<std::string> texts;
    // Collects, in tree order, every label with a non-empty text and every button's current title.
    prompt->forEachInTree([&](ui::View& view) {
      if (auto* label = dynamic_cast<ui::Label*>(&view); label && !label->text().empty())
        texts.push_back(label->text());
      if (auto* button = dynamic_cast<ui::Button*>(&view)) texts.push_back(button->currentTitle());
    });
    EXPECT_EQ(texts, c.texts) << c.language;
    ASSERT_TRUE(driver.tap("systemPrompt.deny"));
    drain();
    Privacy::setStatus(PrivacyResource::camera, AuthorizationStatus::notDetermined);  // to be asked again
  }
}

// The person leaves the question standing and answers it on the settings page instead: the question is
// over with that answer for every request waiting on it. Only "ask next time" leaves it asking.
TEST_F(PrivacyTest, AnAnswerGivenInTheSettingsEndsTheQuestionStillShowing) {
  struct Case {
    PrivacyResource resource;
    AuthorizationStatus settingsAnswer;
    bool stillAsking;
  };
  for (const Case& c : {Case{PrivacyResource::camera, AuthorizationStatus::authorized, false},
                        Case{PrivacyResource::camera, AuthorizationStatus::denied, false},
                        Case{PrivacyResource::camera, AuthorizationStatus::notDetermined, true},
                        Case{PrivacyResource::photoLibrary, AuthorizationStatus::authorized, false},
                        Case{PrivacyResource::photoLibrary, AuthorizationStatus::limited, false},
                        Case{PrivacyResource::photoLibrary, AuthorizationStatus::denied, false}}) {
    SCOPED_TRACE(std::string(c.resource == PrivacyResource::camera ? "camera " : "photos ") +
                 authorizationStatusName(c.settingsAnswer));
    auto profile = DeviceProfile::forTestContainer();
    profile.cameraAccess = "notDetermined";
    profile.photoLibraryAccess = "notDetermined";
    DeviceProfile::setForTesting(profile);
    // Clears any answer kept by the previous case, so this resource asks again.
    Privacy::setStatus(c.resource, AuthorizationStatus::notDetermined);
    answers.clear();
    // Two requests wait on the one prompt.
    for (int request = 0; request < 2; ++request) {
      Privacy::request(c.resource, [this](AuthorizationStatus status) {
        std::lock_guard lock(mutex);
        answers.push_back(status);
      });
    }
    drain();
    ASSERT_TRUE(driver.findByAccessibilityId("systemPrompt"));
    // The answer arrives from the settings while the prompt is still showing.
    Privacy::setStatus(c.resource, c.settingsAnswer);
    drain();
    EXPECT_EQ(driver.findByAccessibilityId("systemPrompt") != nullptr, c.stillAsking);
    // Still undecided: nothing is answered yet, and tapping allow answers both waiting requests
    // with authorized. The checks below concern ended questions, so this case stops here.
    if (c.stillAsking) {
      EXPECT_TRUE(heard().empty());
      ASSERT_TRUE(driver.tap("systemPrompt.allow"));
      drain();
      EXPECT_EQ(heard(), std::vector(2, AuthorizationStatus::authorized));
      continue;
    }
    EXPECT_EQ(heard(), std::vector(2, c.settingsAnswer));
    // The settings answer becomes the kept status.
    EXPECT_EQ(Privacy::status(c.resource), c.settingsAnswer);
    // The next request is answered from what was kept, with no question.
    Privacy::request(c.resource, [this](AuthorizationStatus status) {
      std::lock_guard lock(mutex);
      answers.push_back(status);
    });
    drain();
    EXPECT_FALSE(driver.findByAccessibilityId("systemPrompt"));
    // The third answer joins the two earlier ones.
    EXPECT_EQ(heard(), std::vector(3, c.settingsAnswer));
  }
}

// The texts of the system's card of that identifier on screen, in order; none while none shows.
std::vector<std::string> cardTexts(ui::TestDriver& driver, const std::string& identifier) {
  // The same collection as in the language test: labels with text and button titles, in tree
  // order; empty while no view has identifier.
  std::vector<std::string> texts;
  if (auto* card = driver.findByAccessibilityId(identifier)) {
    card->forEachInTree([&](ui::View& view) {
      if (auto* label = dynamic_cast<ui::Label*>(&view); label && !label->text().empty())
        texts.push_back(label->text());
      if (auto* button = dynamic_cast<ui::Button*>(&view)) texts.push_back(button->currentTitle());
    });
  }
  return texts;
}

// The small disk under the container of the test below: made before the container, and gone after it.
struct SmallDiskUnderTheContainer {
  SmallDisk disk{256 * 1024};
};

// The camera and photo questions answered on a device whose storage is full.
class PrivacyOnAFullDiskTest : protected SmallDiskUnderTheContainer, public MediaTest {
 protected:
  // SmallDiskUnderTheContainer comes first among the bases, so its disk is constructed before
  // MediaTest and destroyed after it. That is why disk.path() is already usable when it is passed
  // here.
  PrivacyOnAFullDiskTest() : MediaTest(disk.path()) {}

  ui::TestDriver driver;
};

// An answer the device cannot keep holds until the application ends, and the person is told so in the
// device's language, as a refused save is told, instead of finding the question again at the next start.
TEST_F(PrivacyOnAFullDiskTest, AnAnswerThatCannotBeKeptHoldsAndThePersonIsTold) {
  // Without the small disk mounted this test cannot run, so it is skipped with the reason.
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
  struct Case {
    PrivacyResource resource;
    std::string language;
    const char* button;
    AuthorizationStatus answer;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {PrivacyResource::camera, "en", "systemPrompt.allow", AuthorizationStatus::authorized,
       {"Your Answer Was Not Saved",
        "The device\u2019s storage is full. The answer holds until \u201CFTQ\u201D ends; then you will be asked "
        "again. Free some storage on the device.",
        "OK"}},
      {PrivacyResource::photoLibrary, "de", "systemPrompt.deny", AuthorizationStatus::denied,
       {"Deine Antwort wurde nicht gesichert",
        "Der Speicher des Ger\u00E4ts ist voll. Die Antwort gilt, bis \u201EFTQ\u201C beendet wird; danach "
        "wirst du erneut gefragt. Gib Speicher auf dem Ger\u00E4t frei.",
        "OK"}},
  };
  // The disk is filled once before the cases, so neither answer can be written.
  disk.fill();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    auto profile = DeviceProfile::forTestContainer();
    // Both accesses are undecided, so either resource prompts.
    profile.cameraAccess = profile.photoLibraryAccess = "notDetermined";
    profile.language = c.language;
    DeviceProfile::setForTesting(profile);
    std::vector<AuthorizationStatus> heard;
    // heard is captured by reference and is read only after the drains below.
    Privacy::request(c.resource, [&heard](AuthorizationStatus status) { heard.push_back(status); });
    drain();
    ASSERT_TRUE(driver.tap(c.button));
    drain();
    EXPECT_EQ(heard, std::vector{c.answer});
    EXPECT_EQ(Privacy::status(c.resource), c.answer) << "the answer holds while the application runs";
    // Nothing reached the disk: the file of kept answers does not exist.
    EXPECT_FALSE(std::filesystem::exists(container.root() / "permissions.json"));
    EXPECT_EQ(cardTexts(driver, "systemNotice"), c.told);
    // The notice closes through its OK button.
    ASSERT_TRUE(driver.tap("systemNotice.ok"));
    EXPECT_TRUE(cardTexts(driver, "systemNotice").empty());
  }
}

TEST_F(PrivacyTest, ThePromptStaysAboveScreensPresentedAfterIt) {
  profileSays("notDetermined");
  auto screen = std::make_shared<ui::ViewController>();
  driver.show(screen);
  ask();
  drain();
  auto later = std::make_shared<ui::ViewController>();
  // A screen presented over full screen after the prompt has already appeared.
  later->setModalPresentationStyle(ui::ModalPresentationStyle::overFullScreen);
  screen->present(later, false);
  driver.settle();
  // The prompt must be the last subview of the key window, after the later screen.
  const auto& windowViews = ui::Application::shared().keyWindow().subviews();
  ASSERT_FALSE(windowViews.empty());
  EXPECT_EQ(windowViews.back()->accessibilityIdentifier(), "systemPrompt");
  // It belongs to no screen.
  EXPECT_EQ(windowViews.back()->enclosingViewController(), nullptr);
  ASSERT_TRUE(driver.tap("systemPrompt.allow"));
  drain();
  // Allowing still answers the request after the other screen came up.
  EXPECT_EQ(heard(), std::vector{AuthorizationStatus::authorized});
}

// Records what the camera delivers.
class PhotoCatcher : public CapturePhotoCaptureDelegate {
 public:
  // Keeps whatever fileDataRepresentation returns, under mutex; the error argument is not looked
  // at.
  void photoOutputDidFinishProcessingPhoto(CapturePhotoOutput&, const CapturePhoto& photo,
                                           const std::optional<Error>&) override {
    std::lock_guard lock(mutex);
    photos.push_back(photo.fileDataRepresentation());
  }
  std::vector<std::optional<Bytes>> taken() {
    std::lock_guard lock(mutex);
    return photos;
  }

  std::mutex mutex;
  std::vector<std::optional<Bytes>> photos;
};

class CameraTest : public MediaTest {
 protected:
  // A running session with the default camera and a photo output; its input is missing when refused.
  std::shared_ptr<CapturePhotoOutput> openCamera(Error* error = nullptr) {
    // Each call starts a new session, replacing the one before.
    session = CaptureSession::make();
    // When no input can be made, the session runs without one and the output is still added, so a
    // test can try to take a photo anyway.
    auto input = CaptureDeviceInput::make(CaptureDevice::defaultDevice(MediaType::video), error);
    if (input && session->canAddInput(*input)) session->addInput(input);
    auto output = std::make_shared<CapturePhotoOutput>();
    session->addOutput(output);
    session->startRunning();
    return output;
  }

  std::shared_ptr<CaptureSession> session;
  std::shared_ptr<PhotoCatcher> catcher = std::make_shared<PhotoCatcher>();
};

TEST_F(CameraTest, TheTestPatternIsStoredAsTheSensorHoldsIt) {
  struct Case {
    VideoOrientation orientation;
    int width;
    std::vector<std::string> quarters;  // as stored, before the taker turns it upright
  };
  // Both photos are stored 640 pixels wide. The portrait is kept as the sensor holds it, not
  // turned upright, which reorders the quarters.
  const std::vector<Case> cases = {
      {VideoOrientation::landscapeRight, 640, {"red", "green", "blue", "yellow"}},
      {VideoOrientation::portrait,
       640,
       {"green", "yellow", "red", "blue"}},  // a portrait turned anticlockwise
  };
  for (const auto& c : cases) {
    auto output = openCamera();
    session->setVideoOrientation(c.orientation);
    // Emptied for each case so that only this case's photo is counted.
    catcher->photos.clear();
    output->capturePhoto({}, catcher);
    drain();
    ASSERT_EQ(catcher->taken().size(), 1u);
    // The stored file is a JPEG; the decoded pixels are what gets compared.
    auto photo = Image::decodeJPEG(*catcher->taken()[0]);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), c.width);
    EXPECT_EQ(quarters(*photo), c.quarters);
  }
}

TEST_F(CameraTest, WithoutAccessOrCameraNothingIsTaken) {
  struct Case {
    const char* access;
    const char* source;
  };
  // Refused access, undecided access, and an authorised device with no camera source each leave
  // the session without an input.
  for (const Case& c :
       {Case{"denied", "testPattern"}, Case{"notDetermined", "testPattern"}, Case{"authorized", "none"}}) {
    auto profile = DeviceProfile::forTestContainer();
    profile.cameraAccess = c.access;
    profile.cameraSource = c.source;
    DeviceProfile::setForTesting(profile);
    Error error;
    auto output = openCamera(&error);
    EXPECT_FALSE(session->input()) << c.access << c.source;
    // Each failure gives a description through error.
    EXPECT_FALSE(error.localizedDescription().empty());
    // With no input, the output has no video connection and a capture delivers nothing.
    EXPECT_FALSE(output->connection(MediaType::video));
    output->capturePhoto({}, catcher);
    drain();
    EXPECT_TRUE(catcher->taken().empty()) << c.access << c.source;
  }
}

TEST_F(CameraTest, ADelegateThatHasGoneHearsNothingAndAStoppedSessionTakesNothing) {
  auto output = openCamera();
  std::weak_ptr<PhotoCatcher> gone;
  {
    // The only strong reference to shortLived ends with this block, while its capture is still
    // pending.
    auto shortLived = std::make_shared<PhotoCatcher>();
    gone = shortLived;
    output->capturePhoto({}, shortLived);
  }
  drain();
  // The output did not keep the delegate alive.
  EXPECT_TRUE(gone.expired());
  // After stopRunning, even a delegate that is still alive gets no photo.
  session->stopRunning();
  output->capturePhoto({}, catcher);
  drain();
  EXPECT_TRUE(catcher->taken().empty());
}

class PhotoLibraryTest : public MediaTest {
 protected:
  // Runs a change and waits for its completion; answers its success.
  bool change(std::function<void(PhotoLibraryChanges&)> block) {
    // Stays -1 until the completion runs; a completion that never ran counts as failure, just like
    // an unsuccessful one.
    std::atomic<int> result = -1;
    PhotoLibrary::shared().performChanges(
        std::move(block), [&](bool success, const std::optional<Error>&) { result = success ? 1 : 0; });
    drain();
    return result == 1;
  }

  std::size_t filesIn(const std::string& folder) {
    std::error_code ignored;
    auto path = PhotoLibrary::shared().folder() / folder;
    if (!std::filesystem::exists(path)) return 0;
    // Counts the entries of a library subfolder; a missing folder, or one that cannot be read,
    // counts as 0.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path, ignored), {}));
  }

  PhotoLibrary& library = PhotoLibrary::shared();
};

TEST_F(PhotoLibraryTest, APhotoAddedToANewAlbumIsKeptWithItsThumbnailAndIndexed) {
  const Image photo = testPatternImage(800, 600);
  ASSERT_TRUE(change([&](PhotoLibraryChanges& changes) {
    // Creates the album and adds the photo to it in one change, using the album's identifier
    // before anything is committed.
    auto album = changes.creationRequestForAssetCollection("FTQ");
    changes.addAssets(album.localIdentifier, {changes.creationRequestForAsset(photo)});
  }));
  auto albums = library.fetchAlbums("FTQ");
  ASSERT_EQ(albums.size(), 1u);
  auto assets = library.fetchAssets(albums[0], true);
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].pixelWidth, 800);
  auto original = library.image(assets[0], false);
  auto thumbnail = library.image(assets[0], true);
  ASSERT_TRUE(original && thumbnail);
  EXPECT_EQ(quarters(*original), quarters(photo));
  // The thumbnail is kThumbnailPixels wide, while the original keeps the photo's quarters.
  EXPECT_EQ(thumbnail->pixelWidth(), PhotoLibrary::kThumbnailPixels);
  // The index on disk says the same.
  auto index = nlohmann::json::parse(*readFile(library.folder() / "index.json"));
  EXPECT_EQ(index["albums"][0]["title"], "FTQ");
  EXPECT_EQ(index["albums"][0]["assets"][0], assets[0].localIdentifier);
}

TEST_F(PhotoLibraryTest, AChangeThatFailsKeepsNothingOfIt) {
  // An album for the cases to aim at, and the index as it stands with that album, byte for byte.
  ASSERT_TRUE(change([](PhotoLibraryChanges& changes) { changes.creationRequestForAssetCollection("FTQ"); }));
  const std::string indexBefore = *readFile(library.folder() / "index.json");
  struct Case {
    const char* what;
    std::function<void(PhotoLibraryChanges&)> block;
  };
  // An unknown album, an empty image, and a block that throws after creating an asset: each of
  // these changes must fail.
  const std::vector<Case> cases = {
      {"missing album",
       [](PhotoLibraryChanges& changes) {
         changes.addAssets("no-such-album", {changes.creationRequestForAsset(testPatternImage(8, 8))});
       }},
      {"empty image",
       [](PhotoLibraryChanges& changes) {
         auto album = changes.albumsTitled("FTQ").front();
         changes.addAssets(album.localIdentifier, {changes.creationRequestForAsset(Image())});
       }},
      {"throwing block",
       [](PhotoLibraryChanges& changes) {
         changes.creationRequestForAsset(testPatternImage(8, 8));
         throw std::runtime_error("broken");
       }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(change(c.block)) << c.what;
    // A failed change leaves the index unchanged and writes no original or thumbnail, not even for
    // the asset made before the throw.
    EXPECT_EQ(*readFile(library.folder() / "index.json"), indexBefore) << c.what;
    EXPECT_EQ(filesIn("Originals"), 0u) << c.what;
    EXPECT_EQ(filesIn("Thumbnails"), 0u) << c.what;
  }
}

TEST_F(PhotoLibraryTest, ChangesRunOneAtATimeSoALookupInsideOneSeesTheOneBefore) {
  // Two changes that each create the album only when it is missing: the second sees the first's.
  auto addToAlbum = [](PhotoLibraryChanges& changes) {
    auto albums = changes.albumsTitled("FTQ");
    std::string album = albums.empty() ? changes.creationRequestForAssetCollection("FTQ").localIdentifier
                                       : albums.front().localIdentifier;
    changes.addAssets(album, {changes.creationRequestForAsset(testPatternImage(8, 8))});
  };
  // Both changes are queued before either is drained.
  library.performChanges(addToAlbum);
  library.performChanges(addToAlbum);
  drain();
  auto albums = library.fetchAlbums("FTQ");
  ASSERT_EQ(albums.size(), 1u);
  // One album holds both photos, because the second change saw the album the first one created.
  EXPECT_EQ(library.fetchAssets(albums[0], false).size(), 2u);
}

TEST_F(PhotoLibraryTest, WithoutAccessNothingChanges) {
  // With photo access refused, a change fails and no album is made.
  Privacy::setStatus(PrivacyResource::photoLibrary, AuthorizationStatus::denied);
  EXPECT_FALSE(
      change([](PhotoLibraryChanges& changes) { changes.creationRequestForAssetCollection("FTQ"); }));
  EXPECT_TRUE(library.fetchAlbums().empty());
}

TEST_F(PhotoLibraryTest, AlbumsOfOneTitleComeOldestFirst) {
  ASSERT_TRUE(change([](PhotoLibraryChanges& changes) { changes.creationRequestForAssetCollection("FTQ"); }));
  // Moves the main queue's clock on by 60, so the second FTQ album gets a later creation date.
  MainQueue::shared().advance(60);
  ASSERT_TRUE(change([](PhotoLibraryChanges& changes) {
    changes.creationRequestForAssetCollection("Other");
    changes.creationRequestForAssetCollection("FTQ");
  }));
  auto albums = library.fetchAlbums("FTQ");
  ASSERT_EQ(albums.size(), 2u);
  // Albums with the same title come back in creation order, oldest first.
  EXPECT_LT(albums[0].creationDate, albums[1].creationDate);
  // Without a title, every album is fetched: both FTQ albums and Other.
  EXPECT_EQ(library.fetchAlbums().size(), 3u);
}

}  // namespace
}  // namespace platform::media
