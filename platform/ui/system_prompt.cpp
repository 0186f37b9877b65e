/*
 * Builds the system's own question card and its notices as a view above every screen of the key
 * window. The constructor measures the title and message, sizes a centred card to fit them and
 * adds one or two buttons. The buttons share a closure that calls the stored answer at most once
 * and then removes the prompt. show and tell place prompts through addSystemView, and withdraw
 * clears the answer.
 */
#include "platform/ui/system_prompt.h"

#include <memory>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/system_text.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_layout.h"

namespace platform::ui {
namespace {

// A label for the card's title or message, at a frame whose height the constructor has already
// measured.
std::shared_ptr<Label> promptLabel(const std::string& text, const Font& font, Rect frame) {
  auto label = make<Label>(frame);
  label->setText(text);
  label->setFont(font);
  label->setNumberOfLines(0);
  label->setTextAlignment(TextAlignment::center);
  label->setTextColor(Color::black());
  return label;
}

// The system's words when an access answer cannot be kept.
constexpr SystemText kAnswerNotKept{"Your Answer Was Not Saved", "Deine Antwort wurde nicht gesichert"};
// Used with the application's display name as its one argument.
constexpr SystemText kAnswerHoldsUntilTheEnd{
    "The device\u2019s storage is full. The answer holds until \u201C%@\u201D ends; then you will be asked "
    "again. Free some storage on the device.",
    "Der Speicher des Ger\u00E4ts ist voll. Die Antwort gilt, bis \u201E%@\u201C beendet wird; danach wirst "
    "du erneut gefragt. Gib Speicher auf dem Ger\u00E4t frei."};
constexpr SystemText kOK{"OK", "OK"};

}  // namespace

SystemPrompt::SystemPrompt(Rect frame, const std::string& title, const std::string& message,
                           const Buttons& buttons, Answer answer, const std::string& identifier)
    : View(frame), answer_(std::move(answer)) {
  setBackgroundColor(Color::black().withAlpha(0.4));
  setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  setAccessibilityIdentifier(identifier);

  constexpr double kWidth = 270;
  constexpr double kMargin = 16;
  const Font titleFont = Font::boldSystem(17);
  const Font messageFont = Font::system(13);
  const double textWidth = kWidth - 2 * kMargin;
  // Measured a little narrower than drawn: a browser may break a line a word earlier than the layout
  // does, and a card a line too tall is better than a question cut off.
  const double measuredWidth = textWidth - 6;
  const double titleHeight = TextLayout(title, titleFont, measuredWidth).size().height;
  const double messageHeight =
      message.empty() ? 0 : TextLayout(message, messageFont, measuredWidth).size().height;
  // Card layout, top to bottom: margin, title, 6-point gap, message (0 when empty), margin, then a
  // 44-point button row. With a 22-point title and a 32-point message, buttonsTop is 16+22+6+32+16
  // = 92 and the card is 136 high.
  const double buttonsTop = kMargin + titleHeight + 6 + messageHeight + kMargin;
  const double height = buttonsTop + 44;

  // Centred in the frame: in an 844 by 390 window, a 136-high card sits at (287, 127). The
  // flexible margins keep it centred.
  auto card = make<View>(Rect((frame.width() - kWidth) / 2, (frame.height() - height) / 2, kWidth, height));
  card->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin |
                            kFlexibleBottomMargin);
  card->setBackgroundColor(Color::white(0.97));
  card->layer().cornerRadius = 14;
  card->setClipsToBounds(true);
  card->addSubview(promptLabel(title, titleFont, Rect(kMargin, kMargin, textWidth, titleHeight)));
  if (!message.empty()) {
    card->addSubview(promptLabel(message, messageFont,
                                 Rect(kMargin, kMargin + titleHeight + 6, textWidth, messageHeight)));
  }
  auto separator = make<View>(Rect(0, buttonsTop, kWidth, 0.5));
  separator->setBackgroundColor(Color::lightGray());
  card->addSubview(separator);
  // An empty deny makes a notice: one full-width button with the suffix ".ok". Otherwise deny
  // takes the left half and allow the right.
  if (buttons.deny.empty()) {
    card->addSubview(button(buttons.allow, identifier + ".ok", Rect(0, buttonsTop, kWidth, 44), true));
  } else {
    card->addSubview(button(buttons.deny, identifier + ".deny", Rect(0, buttonsTop, kWidth / 2, 44), false));
    card->addSubview(
        button(buttons.allow, identifier + ".allow", Rect(kWidth / 2, buttonsTop, kWidth / 2, 44), true));
  }
  addSubview(card);
}

std::shared_ptr<View> SystemPrompt::button(const std::string& title, const std::string& identifier,
                                           Rect frame, bool allows) {
  auto button = make<Button>(frame);
  button->setTitle(title);
  button->titleLabel().setFont(allows ? Font::boldSystem(17) : Font::system(17));
  button->setAccessibilityIdentifier(identifier);
  button->addTarget({}, allows ? "allow" : "deny", ControlEvent::touchUpInside, [this, allows](Object*) {
    // One answer per prompt, however many taps reach it.
    if (!answer_) return;
    // Cleared before the call, so a tap arriving while the answer runs, or after withdraw, finds
    // it empty.
    auto answer = std::exchange(answer_, {});
    // Keeps the prompt alive through removeFromSuperview and the answer, since this closure runs
    // on the prompt's own button.
    auto self = shared_from_this();
    removeFromSuperview();
    answer(allows);
  });
  return button;
}

std::shared_ptr<SystemPrompt> SystemPrompt::show(const std::string& title, const std::string& message,
                                                 const Buttons& buttons, Answer answer) {
  auto& window = Application::shared().keyWindow();
  auto prompt = std::make_shared<SystemPrompt>(window.bounds(), title, message, buttons, std::move(answer));
  window.addSystemView(prompt);
  return prompt;
}

void SystemPrompt::tell(const std::string& title, const std::string& message, const std::string& ok) {
  constexpr const char* kNotice = "systemNotice";
  auto& window = Application::shared().keyWindow();
  // Only the window's direct subviews are checked, by the notice identifier; a notice already
  // showing makes this call do nothing.
  for (const auto& shown : window.subviews())
    if (shown->accessibilityIdentifier() == kNotice) return;
  // An empty deny gives the single "systemNotice.ok" button; its answer does nothing, so a tap
  // only removes the notice.
  auto notice = std::make_shared<SystemPrompt>(
      window.bounds(), title, message, Buttons{"", ok}, [](bool) {}, kNotice);
  window.addSystemView(std::move(notice));
}

void SystemPrompt::withdraw() {
  answer_ = {};
  removeFromSuperview();
}

void tellAccessAnswerNotKept() {
  // Callers may be on any thread; the view is built and added in the posted block.
  platform::async([] {
    SystemPrompt::tell(inDeviceLanguage(kAnswerNotKept),
                       inDeviceLanguage(kAnswerHoldsUntilTheEnd, {applicationDisplayName()}),
                       inDeviceLanguage(kOK));
  });
}

std::string applicationDisplayName() {
  // The display name wins over the bundle name. A key whose value is missing or not a string is
  // skipped; with neither, the generic phrase is returned.
  for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
    if (const PropertyList* value = Bundle::main().infoValue(key); value && value->string())
      return *value->string();
  }
  return "This application";
}

}  // namespace platform::ui
