/*
 * Builds the system's question prompt: a dimmed overlay the size of the key window, with a centred
 * white card holding the title, an optional message, a separator and two half-width buttons (deny
 * on the left, allow on the right). show() creates the prompt and adds it to the window as a
 * system view. A tap on either button or a call to withdraw() clears the stored answer, so the
 * answer callback runs at most once. applicationDisplayName() gives the name the prompts show.
 */
#include "platform/media/system_prompt.h"

#include <memory>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_layout.h"

namespace platform::media {
namespace {

namespace ui = platform::ui;

std::shared_ptr<ui::Label> promptLabel(const std::string& text, const ui::Font& font, ui::Rect frame) {
  auto label = ui::make<ui::Label>(frame);
  label->setText(text);
  label->setFont(font);
  label->setNumberOfLines(0);
  label->setTextAlignment(ui::TextAlignment::center);
  label->setTextColor(ui::Color::black());
  return label;
}

}  // namespace

SystemPrompt::SystemPrompt(ui::Rect frame, const std::string& title, const std::string& message,
                           const Buttons& buttons, Answer answer)
    : View(frame), answer_(std::move(answer)) {
  // The translucent black covers everything behind the card and stretches with the window, so the
  // card reads as modal.
  setBackgroundColor(ui::Color::black().withAlpha(0.4));
  setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  setAccessibilityIdentifier("systemPrompt");

  constexpr double kWidth = 270;
  constexpr double kMargin = 16;
  const ui::Font titleFont = ui::Font::boldSystem(17);
  const ui::Font messageFont = ui::Font::system(13);
  const double textWidth = kWidth - 2 * kMargin;
  const double titleHeight = ui::TextLayout(title, titleFont, textWidth).size().height;
  const double messageHeight =
      message.empty() ? 0 : ui::TextLayout(message, messageFont, textWidth).size().height;
  // Card layout is 16 margin, title, a 6 gap, message, 16 margin, then a 44-high button row. For
  // example, a title 22 high and a message 32 high give buttonsTop 16+22+6+32+16 = 92 and height
  // 136. With an empty message the 6 gap is still added.
  const double buttonsTop = kMargin + titleHeight + 6 + messageHeight + kMargin;
  const double height = buttonsTop + 44;

  // Centred in the overlay; the flexible margins keep it centred when the overlay resizes with the
  // window.
  auto card = ui::make<ui::View>(
      ui::Rect((frame.width() - kWidth) / 2, (frame.height() - height) / 2, kWidth, height));
  card->setAutoresizingMask(ui::kFlexibleLeftMargin | ui::kFlexibleRightMargin | ui::kFlexibleTopMargin |
                            ui::kFlexibleBottomMargin);
  card->setBackgroundColor(ui::Color::white(0.97));
  card->layer().cornerRadius = 14;
  // Clipping keeps the buttons' backgrounds inside the rounded corners.
  card->setClipsToBounds(true);
  card->addSubview(promptLabel(title, titleFont, ui::Rect(kMargin, kMargin, textWidth, titleHeight)));
  if (!message.empty()) {
    card->addSubview(promptLabel(message, messageFont,
                                 ui::Rect(kMargin, kMargin + titleHeight + 6, textWidth, messageHeight)));
  }
  auto separator = ui::make<ui::View>(ui::Rect(0, buttonsTop, kWidth, 0.5));
  separator->setBackgroundColor(ui::Color::lightGray());
  card->addSubview(separator);
  // Each button is 135 wide, half of the 270 card. Only the allow button gets the bold title.
  card->addSubview(button(buttons.deny, "systemPrompt.deny", ui::Rect(0, buttonsTop, kWidth / 2, 44), false));
  card->addSubview(
      button(buttons.allow, "systemPrompt.allow", ui::Rect(kWidth / 2, buttonsTop, kWidth / 2, 44), true));
  addSubview(card);
}

std::shared_ptr<ui::View> SystemPrompt::button(const std::string& title, const std::string& identifier,
                                               ui::Rect frame, bool allows) {
  auto button = ui::make<ui::Button>(frame);
  button->setTitle(title);
  button->titleLabel().setFont(allows ? ui::Font::boldSystem(17) : ui::Font::system(17));
  button->setAccessibilityIdentifier(identifier);
  button->addTarget({}, allows ? "allow" : "deny", ui::ControlEvent::touchUpInside,
                    [this, allows](ui::Object*) {
                      // One answer per prompt, however many taps reach it.
                      if (!answer_) return;
                      auto answer = std::exchange(answer_, {});
                      // The strong reference keeps the prompt alive through the callback: removing
                      // it from the window may drop the last other owner while this closure, which
                      // captures this, is still running.
                      auto self = shared_from_this();
                      removeFromSuperview();
                      answer(allows);
                    });
  return button;
}

std::shared_ptr<SystemPrompt> SystemPrompt::show(const std::string& title, const std::string& message,
                                                 const Buttons& buttons, Answer answer) {
  auto& window = ui::Application::shared().keyWindow();
  // Sized to the window's bounds so the dimmed overlay covers the whole window.
  auto prompt = std::make_shared<SystemPrompt>(window.bounds(), title, message, buttons, std::move(answer));
  window.addSystemView(prompt);
  return prompt;
}

// Drops the answer without calling it. Taps that arrive later find no answer and do nothing, and
// whoever withdrew the prompt delivers the result itself.
void SystemPrompt::withdraw() {
  answer_ = {};
  removeFromSuperview();
}

std::string applicationDisplayName() {
  // Prefers the display name, then the bundle name. A key whose value is missing or is not a
  // string is skipped.
  for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
    if (const PropertyList* value = Bundle::main().infoValue(key); value && value->string())
      return *value->string();
  }
  return "This application";
}

}  // namespace platform::media
