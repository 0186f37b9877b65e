/*
 * Gives the speech objects their behaviour: word-per-segment transcriptions, a recogniser for any
 * non-empty locale, and a recognition task or synthesiser that passes its reports or finished
 * utterance to its delegate. A cancelled task reports nothing more.
 */
#include "platform/speech/speech.h"

#include <sstream>

#include "platform/foundation/device_profile.h"

namespace platform::speech {

Transcription Transcription::ofWords(const std::string& text) {
  Transcription transcription{text, {}};
  std::istringstream words(text);
  // >> splits on any whitespace, so "  hi  there " yields two segments, while formattedString
  // keeps the text as given.
  for (std::string word; words >> word;) transcription.segments.push_back({word});
  return transcription;
}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::forLocale(const std::string& localeIdentifier) {
  if (localeIdentifier.empty()) return nullptr;
  return std::make_shared<SpeechRecognizer>(localeIdentifier);
}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::forCurrentLocale() {
  return forLocale(DeviceProfile::current().localeIdentifier());
}

void RecognitionTask::reportHypothesis(const Transcription& transcription) {
  if (delegate_ && !cancelled_) delegate_->didHypothesizeTranscription(*this, transcription);
}

void RecognitionTask::reportFinalResult(const RecognitionResult& result) {
  if (!delegate_ || cancelled_) return;
  // A final result is always followed by the success notice, in that order.
  delegate_->didFinishRecognition(*this, result);
  delegate_->didFinishSuccessfully(*this, true);
}

void RecognitionTask::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (delegate_) delegate_->wasCancelled(*this);
}

void SpeechSynthesizer::finishSpeaking() {
  if (!speaking_) return;
  // The utterance is copied and speaking_ cleared before the delegate runs, so the delegate sees
  // isSpeaking() false and may call speak() again.
  const std::string utterance = *speaking_;
  speaking_.reset();
  if (delegate_) delegate_->didFinishUtterance(*this, utterance);
}

}  // namespace platform::speech
