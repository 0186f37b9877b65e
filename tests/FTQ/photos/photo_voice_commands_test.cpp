// The spoken commands of the camera and of the captured-photo preview, heard through the voice-command
// controller as a person speaks them: the screen that is shown takes the words.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "photos_fixture.h"
#include "platform/foundation/notification_center.h"
#include "platform/speech/speech.h"
#include "support/voice_commands.h"

namespace ftq::testing {
namespace {

// Records that the preview finished.
class PreviewOpener : public PreviewPhotoDelegate {
 public:
  void previewDidFinish() override { ++finished; }
  int finished = 0;
};

class PhotoVoiceTest : public PhotosTest {
 protected:
  PhotoVoiceTest() { resetVoiceCommands(); }
  ~PhotoVoiceTest() override { resetVoiceCommands(); }

  // The words as the recogniser hears them; the controller's latch opens again a second after a command.
  void say(const std::string& words) {
    sharedSpeechController().handleHypothesis(platform::speech::Transcription::ofWords(words));
    drain();
    driver.advance(1.0);
    drain();
  }

  // The "isActive" values of the activation notifications posted while `speak` runs.
  std::vector<bool> activationsPostedWhile(const std::function<void()>& speak) {
    std::vector<bool> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kSpeechRecognitionActivationNotification, [&posted](const platform::Notification& notification) {
          posted.push_back(*notification.userInfo.at("isActive").boolean());
        });
    speak();
    return posted;
  }

  media::Image photo = media::testPatternImage(640, 480);
};

TEST_F(PhotoVoiceTest, TheCameraTakesAPhotoOnDoneAndLeavesWithoutOneOnCancel) {
  struct Case {
    const char* words;
    std::size_t photos;
    int closings;
    bool cameraStays;
  };
  const Case cases[] = {
      {"DONE", 1, 0, false},
      {"cancel", 0, 1, false},
      {"SAVE", 0, 0, true},  // the preview's word, not the camera's
      {"BANANA", 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    openCamera();
    say(c.words);
    EXPECT_EQ(receiver->photos.size(), c.photos);
    EXPECT_EQ(receiver->closings, c.closings);
    EXPECT_EQ(cameraIsShown(), c.cameraStays);
  }
}

TEST_F(PhotoVoiceTest, TheCamerasActivationWordsOnlySwitchTheVoiceGate) {
  openCamera();
  const auto posted = activationsPostedWhile([&] {
    say("DEACTIVATE");
    say("ACTIVATE");
  });
  EXPECT_EQ(posted, (std::vector<bool>{false, true}));
  EXPECT_TRUE(receiver->photos.empty());
  EXPECT_TRUE(cameraIsShown());
  EXPECT_FALSE(camera->speechRecognized("ACTIVATE", ""));
  EXPECT_TRUE(camera->speechRecognized("", "DONE")) << "the text serves when the word is empty";
}

TEST_F(PhotoVoiceTest, ThePreviewSavesOnSaveAndDiscardsOnCancel) {
  struct Case {
    const char* words;
    std::int64_t photoNumber;
    std::size_t albumPhotos;
    int finished;
    bool previewStays;
  };
  const Case cases[] = {
      {"SAVE", 2, 1, 1, false},
      {"cancel", 1, 0, 1, false},
      {"DONE", 1, 0, 0, true},  // the camera's word, not the preview's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    plot->setPhotoNumber(1);
    EXPECT_TRUE(delegate.saveContext());
    auto opener = std::make_shared<PreviewOpener>();
    openPreview(photo);
    preview->previewphotoDelegate = opener;
    const auto before = albumPhotos().size();
    say(c.words);
    EXPECT_EQ(plot->photoNumber(), c.photoNumber);
    EXPECT_EQ(albumPhotos().size() - before, c.albumPhotos);
    EXPECT_EQ(opener->finished, c.finished);
    EXPECT_EQ(driver.isOnScreen(preview->view()), c.previewStays);
  }
}

TEST_F(PhotoVoiceTest, ThePreviewsActivationWordsOnlySwitchTheVoiceGate) {
  openPreview(photo);
  const auto posted = activationsPostedWhile([&] {
    say("DEACTIVATE");
    say("ACTIVATE");
  });
  EXPECT_EQ(posted, (std::vector<bool>{false, true}));
  EXPECT_EQ(plot->photoNumber(), 1);
  EXPECT_TRUE(driver.isOnScreen(preview->view()));
  EXPECT_FALSE(preview->speechRecognized("", "DEACTIVATE"));
}

}  // namespace
}  // namespace ftq::testing
