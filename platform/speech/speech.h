#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Stand-ins for the platform's speech recognition and synthesis. There is no microphone and no voice here:
// the objects hold their state and talk to their delegates, and a recognition task can be made to report
// what it "heard", so code that listens to recognition can be driven.
namespace platform::speech {

struct TranscriptionSegment {
  std::string substring;
};

struct Transcription {
  std::string formattedString;
  std::vector<TranscriptionSegment> segments;

  // A transcription of the words of a text, one segment a word (separated by blanks).
  static Transcription ofWords(const std::string& text);
};

struct RecognitionResult {
  Transcription bestTranscription;
  bool isFinal = true;
};

class RecognitionTask;
class SpeechRecognizer;
class SpeechSynthesizer;

// Answers of a recognition task. Every method is optional; the defaults do nothing.
class RecognitionTaskDelegate {
 public:
  virtual ~RecognitionTaskDelegate() = default;
  virtual void didDetectSpeech(RecognitionTask& task) {}
  virtual void didHypothesizeTranscription(RecognitionTask& task, const Transcription& transcription) {}
  virtual void didFinishRecognition(RecognitionTask& task, const RecognitionResult& result) {}
  virtual void finishedReadingAudio(RecognitionTask& task) {}
  virtual void wasCancelled(RecognitionTask& task) {}
  virtual void didFinishSuccessfully(RecognitionTask& task, bool successfully) {}
};

class SpeechRecognizerDelegate {
 public:
  virtual ~SpeechRecognizerDelegate() = default;
  virtual void availabilityDidChange(SpeechRecognizer& recognizer, bool available) {}
};

class SpeechSynthesizerDelegate {
 public:
  virtual ~SpeechSynthesizerDelegate() = default;
  virtual void didFinishUtterance(SpeechSynthesizer& synthesizer, const std::string& utterance) {}
};

// A recogniser for one locale. The locales it knows are those the device profile can name; an empty
// identifier has none.
class SpeechRecognizer {
 public:
  // Nullptr when there is no recogniser for the locale.
  static std::shared_ptr<SpeechRecognizer> forLocale(const std::string& localeIdentifier);
  // For the device's current locale.
  static std::shared_ptr<SpeechRecognizer> forCurrentLocale();

  explicit SpeechRecognizer(std::string localeIdentifier) : locale_(std::move(localeIdentifier)) {}
  const std::string& localeIdentifier() const { return locale_; }
  bool isAvailable() const { return true; }
  SpeechRecognizerDelegate* delegate() const { return delegate_; }
  void setDelegate(SpeechRecognizerDelegate* delegate) { delegate_ = delegate; }

 private:
  std::string locale_;
  SpeechRecognizerDelegate* delegate_ = nullptr;  // non-owning, as the platform's delegates are weak
};

// Audio for recognition; nothing ever fills it here.
class AudioBufferRecognitionRequest {
 public:
  bool shouldReportPartialResults = true;
};

// A running recognition. report...() deliver what was heard to the delegate on the calling thread.
class RecognitionTask {
 public:
  explicit RecognitionTask(RecognitionTaskDelegate* delegate) : delegate_(delegate) {}
  void reportHypothesis(const Transcription& transcription);
  void reportFinalResult(const RecognitionResult& result);
  void cancel();
  bool isCancelled() const { return cancelled_; }

 private:
  RecognitionTaskDelegate* delegate_;  // non-owning
  bool cancelled_ = false;
};

// The audio engine: never started on this machine.
class AudioEngine {
 public:
  bool isRunning() const { return running_; }
  void stop() { running_ = false; }

 private:
  bool running_ = false;
};

// Speaks nothing; finishSpeaking() ends the current utterance as if it had been spoken.
class SpeechSynthesizer {
 public:
  SpeechSynthesizerDelegate* delegate() const { return delegate_; }
  void setDelegate(SpeechSynthesizerDelegate* delegate) { delegate_ = delegate; }
  void speak(const std::string& utterance) { speaking_ = utterance; }
  bool isSpeaking() const { return speaking_.has_value(); }
  void finishSpeaking();

 private:
  SpeechSynthesizerDelegate* delegate_ = nullptr;  // non-owning
  std::optional<std::string> speaking_;
};

}  // namespace platform::speech
