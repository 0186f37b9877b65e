/*
 * Builds the alert and answers its taps. The constructor keeps the texts and asks for presentation
 * over the full screen; actions and text fields are collected before the view loads. loadView then
 * lays out a dimmed view the size of the screen that holds a centred card: a scroll view with the
 * wrapped title and message, then the fields, then one button per action in the order the actions
 * were added. buttons_ is rebuilt in that same order, which is how buttonForAction pairs an action
 * with its button. A tap goes through actionTapped, and the action's handler runs only after the
 * dismissal.
 */
#include "platform/ui/alert_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_layout.h"

namespace platform::ui {
namespace {

constexpr double kAlertWidth = 270;
constexpr double kInset = 16;  // around the texts, inside the card
// 270 minus two 16-point insets gives 238 points.
constexpr double kTextWidth = kAlertWidth - 2 * kInset;
constexpr double kTextSpacing = 4;  // between title and message
constexpr double kFieldHeight = 30;
constexpr double kFieldSpacing = 6;
constexpr double kButtonHeight = 44;
// The dimmed screen shows at least this much above and below the card.
constexpr double kScreenMargin = 20;

// Whole points, so that the last line is never a fraction short.
double wrappedTextHeight(const std::string& text, const Font& font) {
  return std::ceil(TextLayout(text, font, kTextWidth).size().height);
}

}  // namespace

AlertController::AlertController(std::string title, std::string message, Style style)
    : message_(std::move(message)), style_(style) {
  setTitle(std::move(title));
  setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
  // A null action is dropped, so actions_ and the buttons made from it never hold null.
  if (action) actions_.push_back(std::move(action));
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  auto field = std::make_shared<TextField>();
  // configure runs once, before the field is stored.
  if (configure) configure(*field);
  textFields_.push_back(std::move(field));
}

Button* AlertController::buttonForAction(const AlertAction& action) {
  loadViewIfNeeded();
  // The match is by identity, so only an action that was added gets a button; anything else gives
  // null.
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].get() == &action) return buttons_[i].get();
  }
  return nullptr;
}

// The card is as tall as its wrapped texts, fields and buttons, centred on the screen. Texts that do not
// fit between the screen's margins scroll inside the card, so the fields and buttons always stay in sight.
void AlertController::loadView() {
  Size screen = Application::shared().screenSize();
  auto dimming = std::make_shared<View>(Rect(Point{}, screen));
  dimming->setBackgroundColor(Color::black().withAlpha(0.4));
  auto card = std::make_shared<View>();
  card->setBackgroundColor(Color::white(0.97));
  card->layer().cornerRadius = 13;
  card->setAccessibilityIdentifier("alert");
  dimming->addSubview(card);

  auto texts = std::make_shared<ScrollView>();
  texts->setAccessibilityIdentifier("alert.texts");
  // This is the full height of the texts, before any clipping to the screen.
  const double textsHeight = addTextLabels(*texts);
  const double controlsHeight = static_cast<double>(textFields_.size()) * (kFieldHeight + kFieldSpacing) +
                                static_cast<double>(actions_.size()) * kButtonHeight;
  // For example, a 400-point screen with one field and two buttons has 36 + 88 = 124 points of
  // controls, so room = 400 - 40 - 32 - 124 = 204. A 300-point text is shown 204 points high and
  // scrolls, while a 100-point text is shown whole. When room is negative, the texts are shown 0
  // high.
  const double room = screen.height - 2 * kScreenMargin - 2 * kInset - controlsHeight;
  const double shownTextsHeight = std::clamp(textsHeight, 0.0, std::max(0.0, room));
  texts->setFrame(Rect(0, kInset, kAlertWidth, shownTextsHeight));
  texts->setContentSize({kAlertWidth, textsHeight});
  texts->setScrollEnabled(textsHeight > shownTextsHeight);
  card->addSubview(texts);

  // y grows as the card's height: the top inset, the texts as shown, then an inset before the
  // fields.
  double y = kInset + shownTextsHeight + kInset;
  for (auto& field : textFields_) {
    field->setFrame(Rect(kInset, y, kTextWidth, kFieldHeight));
    card->addSubview(field);
    y += kFieldHeight + kFieldSpacing;
  }
  // Cleared so that a view loaded again holds no buttons left over from an earlier load.
  buttons_.clear();
  for (auto& action : actions_) {
    auto button = makeButton(action, y);
    card->addSubview(button);
    buttons_.push_back(std::move(button));
    y += kButtonHeight;
  }
  // The card is as tall as the final y. Its top is held at 0 or more, so a card taller than the
  // screen starts at the top instead of above it; the flexible margins keep it centred when the
  // screen resizes.
  card->setFrame(
      Rect((screen.width - kAlertWidth) / 2, std::max(0.0, (screen.height - y) / 2), kAlertWidth, y));
  card->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin |
                            kFlexibleBottomMargin);
  setView(dimming);
}

double AlertController::addTextLabels(View& texts) const {
  double height = 0;
  auto addLabel = [&](const std::string& text, Font font, const char* identifier) {
    if (text.empty()) return;
    // Spacing goes only between two shown labels, so an alert with an empty title starts its
    // message at 0.
    if (height > 0) height += kTextSpacing;
    const double labelHeight = wrappedTextHeight(text, font);
    auto label = std::make_shared<Label>(Rect(kInset, height, kTextWidth, labelHeight));
    label->setText(text);
    label->setFont(std::move(font));
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::center);
    label->setAccessibilityIdentifier(identifier);
    texts.addSubview(label);
    height += labelHeight;
  };
  addLabel(title(), Font::boldSystem(17), "alert.title");
  addLabel(message_, Font::system(13), "alert.message");
  return height;
}

std::shared_ptr<Button> AlertController::makeButton(const std::shared_ptr<AlertAction>& action, double y) {
  auto button = std::make_shared<Button>(Rect(0, y, kAlertWidth, kButtonHeight));
  button->setTitle(action->title());
  button->setEnabled(action->isEnabled());
  if (action->style() == AlertAction::Style::destructive) button->setTitleColor(Color::named("systemRed"));
  // With a preferred action only that one is bold; without one, every cancel-style action is bold.
  const bool emphasised =
      preferredAction_ ? action == preferredAction_ : action->style() == AlertAction::Style::cancel;
  if (emphasised) button->titleLabel().setFont(Font::boldSystem(17));
  // The button holds the action weakly, so it does not keep the action alive; a tap after the
  // action is gone does nothing.
  std::weak_ptr<AlertAction> weakAction = action;
  button->addTarget(shared_from_this(), "actionTapped:", ControlEvent::touchUpInside,
                    [this, weakAction](Object*) {
                      if (auto alive = weakAction.lock()) actionTapped(alive);
                    });
  return button;
}

void AlertController::actionTapped(const std::shared_ptr<AlertAction>& action) {
  // Disabled actions are ignored. actionTaken_ stops every later tap until viewWillAppear clears
  // it, and the handler runs in the dismissal's completion.
  if (!action->isEnabled() || actionTaken_) return;
  actionTaken_ = true;
  dismiss(true, [action] { action->runHandler(); });
}

}  // namespace platform::ui
