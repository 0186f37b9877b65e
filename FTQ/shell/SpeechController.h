#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/property_list.h"
#include "platform/speech/speech.h"

namespace ftq {

// What a screen does with recognised speech. The screen on display makes itself the controller's delegate.
class SpeechControllerDelegate {
 public:
  virtual ~SpeechControllerDelegate() = default;
  // The last word heard and the whole text. The screen acts on a command at once and answers false, or
  // stores the command for later and answers true: only then may the controller call handleVoiceCommand().
  virtual bool speechRecognized(const std::string& word, const std::string& text) = 0;
  // Runs the command stored by the last speechRecognized answer of true.
  virtual void handleVoiceCommand() = 0;
};

// The command words: command name → the spoken word or phrase (upper case). None when the resource
// "SpeechKeys" is missing or is not a dictionary of texts. Read anew on every call.
std::optional<std::map<std::string, platform::PropertyList>> loadSpeechKeys();

// The one voice-command controller of the process. It holds the platform's speech objects (nothing starts
// recognition) and passes what a recognition task hypothesises to the screen that is its delegate,
// through an activation gate and a one-shot command latch.
class SpeechController : public platform::speech::RecognitionTaskDelegate,
                         public platform::speech::SpeechRecognizerDelegate,
                         public platform::speech::SpeechSynthesizerDelegate {
 public:
  SpeechController();

  // Activation gate: while false, only the "activate" word gets through.
  bool isActivate = true;
  // One-shot latch: handleVoiceCommand() runs only while it is 0, and the run sets it to 1.
  int matchCount = 0;
  // Set by the screen taking the delegate: true when it runs accepted commands through handleVoiceCommand().
  bool isNew = false;
  std::shared_ptr<platform::speech::SpeechRecognizer> speechRecognizer;
  std::shared_ptr<platform::speech::AudioBufferRecognitionRequest> recognitionRequest;
  std::shared_ptr<platform::speech::RecognitionTask> recognitionTask;
  std::shared_ptr<platform::speech::AudioEngine> audioEngine;
  bool isSpeeking = false;
  std::shared_ptr<platform::speech::SpeechSynthesizer> speechSynthesize;
  std::shared_ptr<platform::speech::AudioEngine> audioEngine1;
  // The screen on display; its owner keeps it alive, and a screen that is gone hears nothing.
  std::weak_ptr<SpeechControllerDelegate> delegate;

  void handleHypothesis(const platform::speech::Transcription& transcription);
  // A new recogniser for the locale the device has now (none when there is no recogniser for it).
  void localeChanged();

  // Recognition task answers.
  void didHypothesizeTranscription(platform::speech::RecognitionTask& task,
                                   const platform::speech::Transcription& transcription) override;
  void didFinishRecognition(platform::speech::RecognitionTask& task,
                            const platform::speech::RecognitionResult& result) override;
  void didDetectSpeech(platform::speech::RecognitionTask& task) override;
  void finishedReadingAudio(platform::speech::RecognitionTask& task) override;
  void wasCancelled(platform::speech::RecognitionTask& task) override;
  // Synthesiser answer: speaking has ended; the synthesiser is let go 2.0 s later.
  void didFinishUtterance(platform::speech::SpeechSynthesizer& synthesizer,
                          const std::string& utterance) override;
};

// The shared instance, created on first use (from any thread, exactly once).
SpeechController& sharedSpeechController();

}  // namespace ftq
