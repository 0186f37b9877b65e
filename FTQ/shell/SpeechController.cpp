/*
 * Turns what a recognition task hypothesises into screen commands. Each hypothesis logs its text
 * and last word, loads the "SpeechKeys" list anew, and while the gate is closed lets through only
 * a last word whose upper-cased form equals the stored "activate" word, which reopens the gate.
 * The delegate screen then judges the word, and a true answer runs handleVoiceCommand once, until
 * something sets matchCount back to 0. Most other task callbacks only write console lines, while a
 * finished utterance clears the speaking flag and lets the synthesiser go later.
 */
#include "SpeechController.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"

namespace ftq {
namespace {

std::string lastWord(const platform::speech::Transcription& transcription) {
  // With no segments the last word is empty, so it can never equal a non-empty stored "activate"
  // word.
  return transcription.segments.empty() ? "" : transcription.segments.back().substring;
}

// Console lines of the recogniser's callbacks are written quoted, as a debug print of a text is.
void debugLine(const std::string& text) { platform::console::writeLine("\"" + text + "\""); }

}  // namespace

std::optional<std::map<std::string, platform::PropertyList>> loadSpeechKeys() {
  const auto path = platform::Bundle::main().pathForResource("SpeechKeys", "plist");
  if (!path) return std::nullopt;
  const auto list = platform::PropertyList::fromFile(*path);
  if (!list || !list->dictionary()) return std::nullopt;
  // Only checks that the file exists and parses to a dictionary; values are not checked, so
  // callers reach text through string(), which yields nothing for other kinds.
  return std::map<std::string, platform::PropertyList>(list->dictionary()->begin(), list->dictionary()->end());
}

SpeechController::SpeechController()
    : speechRecognizer(platform::speech::SpeechRecognizer::forCurrentLocale()),
      audioEngine(std::make_shared<platform::speech::AudioEngine>()),
      audioEngine1(std::make_shared<platform::speech::AudioEngine>()) {
  // No recogniser may exist for the device's locale; the controller then has none until
  // localeChanged finds one.
  if (speechRecognizer) speechRecognizer->setDelegate(this);
}

void SpeechController::handleHypothesis(const platform::speech::Transcription& transcription) {
  const std::string text = transcription.formattedString;
  const std::string word = lastWord(transcription);
  platform::console::writeLine("contine string:- " + text);
  platform::console::writeLine("latest string:- " + word);

  const auto keys = loadSpeechKeys();
  // Without the list no hypothesis reaches the screen and the gate stays as it was.
  if (!keys) return;

  if (!isActivate) {
    // Without an "activate" entry (or with one that is not text) nothing can open the gate.
    const auto activate = keys->find("activate");
    const std::string* activateWord = activate == keys->end() ? nullptr : activate->second.string();
    // Only the heard word is upper-cased: "activate" heard becomes "ACTIVATE" and matches a stored
    // "ACTIVATE", but a stored "activate" would never match.
    if (!activateWord || activateWord->empty() || platform::uppercased(word) != *activateWord) {
      platform::console::writeLine("Deactivate");
      return;
    }
    // No return here, so the word that opened the gate is also passed to the screen in this same
    // call.
    isActivate = true;
  }

  // Keep the screen alive through its own answer, even if it lets go of the delegate role meanwhile.
  const auto screen = delegate.lock();
  if (!screen) return;
  // False means the screen already acted on the word itself, so the latch is left alone.
  if (!screen->speechRecognized(word, text)) return;
  if (!isNew) {
    platform::console::writeLine("Case 1");
    return;
  }
  // After one run, further accepted words are dropped until matchCount is 0 again.
  if (matchCount == 0) {
    matchCount = 1;
    screen->handleVoiceCommand();
    platform::console::writeLine("Case 2");
  }
}

void SpeechController::localeChanged() {
  speechRecognizer = platform::speech::SpeechRecognizer::forCurrentLocale();
  if (speechRecognizer) speechRecognizer->setDelegate(this);
}

void SpeechController::didHypothesizeTranscription(platform::speech::RecognitionTask&,
                                                   const platform::speech::Transcription& transcription) {
  handleHypothesis(transcription);
}

void SpeechController::didFinishRecognition(platform::speech::RecognitionTask&,
                                            const platform::speech::RecognitionResult& result) {
  const auto& segments = result.bestTranscription.segments;
  // Printed like a debug print of an optional: "nil" or Optional("word").
  platform::console::writeLine(segments.empty() ? "nil" : "Optional(\"" + segments.back().substring + "\")");
}

void SpeechController::didDetectSpeech(platform::speech::RecognitionTask&) { debugLine("Detect speech call"); }

void SpeechController::finishedReadingAudio(platform::speech::RecognitionTask&) {
  debugLine("stop listening audio");
}

void SpeechController::wasCancelled(platform::speech::RecognitionTask&) { debugLine("cancelled speech call"); }

void SpeechController::didFinishUtterance(platform::speech::SpeechSynthesizer&, const std::string&) {
  isSpeeking = false;
  // The flag clears at once; the synthesiser is dropped 2.0 seconds later.
  platform::asyncAfter(2.0, [this] { speechSynthesize.reset(); });
}

SpeechController& sharedSpeechController() {
  static SpeechController controller;  // created once, thread-safely, on first use
  return controller;
}

}  // namespace ftq
