/*
 * Tests how SpeechController turns a recognition hypothesis into a call on its delegate screen,
 * passing the last word and the whole text. isActivate acts as a gate, and isNew with matchCount
 * acts as a latch; together they decide whether the screen hears a word and whether
 * handleVoiceCommand runs. It also checks the word list loaded from the bundle's SpeechKeys.plist,
 * the release of the synthesiser after an utterance, and the shared instance. RecordingScreen
 * stands in for the delegate, and each test has a FreshContainer of its own.
 */
#include "FTQ/shell/SpeechController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "support/fresh_container.h"

namespace ftq {
namespace {

using platform::speech::RecognitionTask;
using platform::speech::Transcription;

// A screen that records what reaches it and accepts what it is told to.
class RecordingScreen : public SpeechControllerDelegate {
 public:
  // Returned from speechRecognized; the gate-and-latch cases show that a refusal runs no command
  // and leaves matchCount alone.
  bool accept = true;
  std::vector<std::pair<std::string, std::string>> heard;
  int commandsRun = 0;

  bool speechRecognized(const std::string& word, const std::string& text) override {
    heard.emplace_back(word, text);
    return accept;
  }
  void handleVoiceCommand() override { ++commandsRun; }
};

class SpeechControllerTest : public ::testing::Test {
 protected:
  // The controller does not keep the screen alive (see the third test), so the fixture's shared
  // pointer is what holds it.
  SpeechControllerTest() { controller.delegate = screen; }

  void hear(const std::string& text) {
    // A task bound to the controller; reporting a hypothesis on it hands the transcription to the
    // controller.
    RecognitionTask task(&controller);
    task.reportHypothesis(Transcription::ofWords(text));
  }

  FreshContainer container;
  SpeechController controller;
  std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
};

TEST_F(SpeechControllerTest, ATaskHandsTheLastWordAndTheWholeTextToTheScreen) {
  platform::console::beginCapture();
  hear("open the heat map");
  const auto lines = platform::console::endCapture();
  ASSERT_EQ(screen->heard.size(), 1u);
  EXPECT_EQ(screen->heard[0], std::make_pair(std::string("map"), std::string("open the heat map")));
  // The whole text is logged before the last word.
  EXPECT_EQ(lines.at(0), "contine string:- open the heat map");
  EXPECT_EQ(lines.at(1), "latest string:- map");
}

TEST_F(SpeechControllerTest, AHypothesisWithoutSegmentsHandsTheEmptyWord) {
  RecognitionTask task(&controller);
  // With no segments there is no last word, so the screen gets an empty word and the full text.
  task.reportHypothesis(Transcription{"NEW ASSESSMENT", {}});
  ASSERT_EQ(screen->heard.size(), 1u);
  EXPECT_EQ(screen->heard[0].first, "");
  EXPECT_EQ(screen->heard[0].second, "NEW ASSESSMENT");
}

TEST_F(SpeechControllerTest, AScreenThatIsGoneIsNotKeptAliveAndHearsNothing) {
  const std::weak_ptr<RecordingScreen> watched = screen;
  screen.reset();
  EXPECT_TRUE(watched.expired());
  hear("open the heat map");
  EXPECT_TRUE(controller.delegate.expired());
}

// The gate and the latch, case by case.
TEST_F(SpeechControllerTest, GateAndLatch) {
  struct Case {
    const char* name;
    bool gateOpen;
    bool isNew;
    int matchCount;
    bool accepts;
    const char* heard;
    std::size_t reachesScreen;
    int commandsRun;
    int matchCountAfter;
    bool gateAfter;
  };
  // In an open gate with isNew set and matchCount 0, an accepted "back" runs one command and sets
  // matchCount to 1; when matchCount is already 1, nothing runs. With the gate closed, only an
  // activate word reaches the screen. That word reopens the gate, even as "Activate" in mixed case
  // and even when the screen refuses it.
  const Case cases[] = {
      {"open gate, old screen", true, false, 0, true, "back", 1, 0, 0, true},
      {"open gate, new screen", true, true, 0, true, "back", 1, 1, 1, true},
      {"latched", true, true, 1, true, "back", 1, 0, 1, true},
      {"refused", true, true, 0, false, "back", 1, 0, 0, true},
      {"closed gate, other word", false, true, 0, true, "back", 0, 0, 0, false},
      {"closed gate, activate word", false, true, 0, true, "activate", 1, 1, 1, true},
      {"closed gate, activate in lower case", false, false, 0, false, "please Activate", 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller.isActivate = c.gateOpen;
    controller.isNew = c.isNew;
    controller.matchCount = c.matchCount;
    screen->accept = c.accepts;
    screen->heard.clear();
    screen->commandsRun = 0;
    hear(c.heard);
    EXPECT_EQ(screen->heard.size(), c.reachesScreen);
    EXPECT_EQ(screen->commandsRun, c.commandsRun);
    EXPECT_EQ(controller.matchCount, c.matchCountAfter);
    EXPECT_EQ(controller.isActivate, c.gateAfter);
  }
}

// The first accepted command sets matchCount to 1, which latches out the second. Clearing it lets
// a third command run.
TEST_F(SpeechControllerTest, TwoAcceptedCommandsWithoutResetRunOnce) {
  controller.isNew = true;
  hear("back");
  hear("back");
  EXPECT_EQ(screen->commandsRun, 1);
  controller.matchCount = 0;
  hear("back");
  EXPECT_EQ(screen->commandsRun, 2);
}

TEST_F(SpeechControllerTest, AClosedGateSaysDeactivate) {
  controller.isActivate = false;
  platform::console::beginCapture();
  hear("back");
  const auto lines = platform::console::endCapture();
  EXPECT_EQ(lines.back(), "Deactivate");
}

// A word list written into a bundle folder of the test's own.
class SpeechKeysTest : public SpeechControllerTest {
 protected:
  // Passing nullopt leaves no word list in the folder. Info.plist is copied from the real
  // resources so only the word list differs. FTQ_RESOURCES then points at the folder, and
  // resetting the bundle makes the next load read from there.
  void useWordList(const std::optional<std::string>& content) {
    const auto folder = container.root() / "bundle";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(original) / "Info.plist", folder / "Info.plist",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(folder / "SpeechKeys.plist");
    if (content) std::ofstream(folder / "SpeechKeys.plist") << *content;
    setenv("FTQ_RESOURCES", folder.c_str(), 1);
    platform::Bundle::main().resetForTesting();
  }
  ~SpeechKeysTest() override {
    setenv("FTQ_RESOURCES", original.c_str(), 1);
    platform::Bundle::main().resetForTesting();
  }
  // Read when the fixture is built, before useWordList changes it; an empty string if the variable
  // is unset.
  std::string original = getenv("FTQ_RESOURCES") ? getenv("FTQ_RESOURCES") : "";
};

TEST_F(SpeechKeysTest, TheApplicationsWordListHasEveryCommandInUpperCase) {
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  // The word list has 76 entries, each a non-empty string already in upper case.
  EXPECT_EQ(keys->size(), 76u);
  for (const auto& [name, word] : *keys) {
    ASSERT_TRUE(word.string()) << name;
    EXPECT_FALSE(word.string()->empty()) << name;
    EXPECT_EQ(platform::uppercased(*word.string()), *word.string()) << name;
  }
}

TEST_F(SpeechKeysTest, AMissingOrMalformedListDropsTheHypothesis) {
  // The three inputs are no file, text that is not a property list, and a list whose root is an
  // array instead of a dictionary. Each makes loadSpeechKeys fail, and the hypothesis then never
  // reaches the screen.
  for (const std::optional<std::string>& content :
       {std::optional<std::string>(), std::optional<std::string>("not a property list"),
        std::optional<std::string>("<plist><array><string>ACTIVATE</string></array></plist>")}) {
    useWordList(content);
    EXPECT_FALSE(loadSpeechKeys());
    screen->heard.clear();
    hear("back");
    EXPECT_TRUE(screen->heard.empty());
  }
}

TEST_F(SpeechKeysTest, AnEmptyOrMissingActivateWordNeverOpensTheGate) {
  // The three dictionaries give an empty activate word, no activate key, and a non-string value.
  // In none of them does an empty hypothesis or "activate" open the gate.
  for (const std::string& dictionary : {std::string("<dict><key>activate</key><string></string></dict>"),
                                        std::string("<dict><key>back</key><string>BACK</string></dict>"),
                                        std::string("<dict><key>activate</key><integer>1</integer></dict>")}) {
    useWordList("<plist>" + dictionary + "</plist>");
    controller.isActivate = false;
    screen->heard.clear();
    hear("");
    hear("activate");
    EXPECT_TRUE(screen->heard.empty()) << dictionary;
    EXPECT_FALSE(controller.isActivate);
  }
}

TEST_F(SpeechControllerTest, AFinishedUtteranceLetsTheSynthesiserGoTwoSecondsLater) {
  controller.speechSynthesize = std::make_shared<platform::speech::SpeechSynthesizer>();
  controller.speechSynthesize->setDelegate(&controller);
  // Set true so the test can see that finishing the utterance clears it.
  controller.isSpeeking = true;
  controller.speechSynthesize->speak("12");
  controller.speechSynthesize->finishSpeaking();
  EXPECT_FALSE(controller.isSpeeking);
  container.clock();  // the fixture's virtual clock
  // The synthesiser is still held at 1.9 seconds and released once the total reaches 2.0 seconds.
  platform::MainQueue::shared().advance(1.9);
  EXPECT_TRUE(controller.speechSynthesize);
  platform::MainQueue::shared().advance(0.1);
  EXPECT_FALSE(controller.speechSynthesize);
}

TEST(SharedSpeechController, IsOneInstanceWithTheGateOpen) {
  // The same address both times, with the gate open and the audio engine not running at first.
  auto& first = sharedSpeechController();
  EXPECT_EQ(&first, &sharedSpeechController());
  EXPECT_TRUE(first.isActivate);
  EXPECT_FALSE(first.audioEngine->isRunning());
}

}  // namespace
}  // namespace ftq
