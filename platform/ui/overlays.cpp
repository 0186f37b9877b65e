#include "platform/foundation/main_queue.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/progress_overlay.h"

namespace platform::ui {

// AlertController

AlertController::AlertController(std::string title, std::string message, Style style)
    : message_(std::move(message)), style_(style) {
  setTitle(std::move(title));
  setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
  if (action) actions_.push_back(std::move(action));
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  auto field = std::make_shared<TextField>();
  if (configure) configure(*field);
  textFields_.push_back(std::move(field));
}

Button* AlertController::buttonForAction(const AlertAction& action) {
  loadViewIfNeeded();
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].get() == &action) return buttons_[i].get();
  }
  return nullptr;
}

void AlertController::loadView() {
  Size screen = Application::shared().screenSize();
  auto dimming = std::make_shared<View>(Rect(Point{}, screen));
  dimming->setBackgroundColor(Color::black().withAlpha(0.4));
  constexpr double kWidth = 270;
  constexpr double kLineHeight = 44;
  auto card = std::make_shared<View>();
  card->setBackgroundColor(Color::white(0.97));
  card->layer().cornerRadius = 13;
  card->setAccessibilityIdentifier("alert");
  dimming->addSubview(card);

  double y = 16;
  auto addLabel = [&](const std::string& text, Font font, const char* identifier) {
    if (text.empty()) return;
    auto label = std::make_shared<Label>(Rect(16, y, kWidth - 32, 22));
    label->setText(text);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::center);
    label->setAccessibilityIdentifier(identifier);
    card->addSubview(label);
    y += 26;
  };
  addLabel(title(), Font::boldSystem(17), "alert.title");
  addLabel(message_, Font::system(13), "alert.message");
  for (auto& field : textFields_) {
    field->setFrame(Rect(16, y, kWidth - 32, 30));
    card->addSubview(field);
    y += 36;
  }
  buttons_.clear();
  for (auto& action : actions_) {
    auto button = std::make_shared<Button>(Rect(0, y, kWidth, kLineHeight));
    button->setTitle(action->title());
    button->setEnabled(action->isEnabled());
    if (action->style() == AlertAction::Style::destructive) button->setTitleColor(Color::named("systemRed"));
    if (action->style() == AlertAction::Style::cancel) button->titleLabel().setFont(Font::boldSystem(17));
    std::weak_ptr<AlertAction> weakAction = action;
    button->addTarget(shared_from_this(), "actionTapped:", ControlEvent::touchUpInside,
                      [this, weakAction](Object*) {
                        if (auto alive = weakAction.lock()) actionTapped(alive);
                      });
    card->addSubview(button);
    buttons_.push_back(std::move(button));
    y += kLineHeight;
  }
  card->setFrame(Rect((screen.width - kWidth) / 2, std::max(0.0, (screen.height - y) / 2), kWidth, y));
  card->setAutoresizingMask(kFlexibleLeftMargin | kFlexibleRightMargin | kFlexibleTopMargin |
                            kFlexibleBottomMargin);
  setView(dimming);
}

void AlertController::actionTapped(const std::shared_ptr<AlertAction>& action) {
  if (!action->isEnabled() || isBeingDismissed()) return;
  dismiss(true, [action] { action->runHandler(); });
}

// ProgressOverlay

ProgressOverlay::ProgressOverlay(Rect frame) : View(frame), label_(std::make_shared<Label>()) {
  setBackgroundColor(Color::black().withAlpha(0.6));
  setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  label_->setTextColor(Color::white());
  label_->setTextAlignment(TextAlignment::center);
  label_->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin | kFlexibleBottomMargin);
  addSubview(label_);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::show(View& view, bool animated) {
  auto overlay = std::make_shared<ProgressOverlay>(view.bounds());
  overlay->label_->setFrame(Rect(0, view.bounds().height() / 2 + 30, view.bounds().width(), 30));
  view.addSubview(overlay);
  return overlay;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::forView(View& view) {
  const auto& children = view.subviews();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(*it); overlay && !overlay->hiding_)
      return overlay;
  }
  return nullptr;
}

bool ProgressOverlay::hide(View& view, bool animated) {
  auto overlay = forView(view);
  if (!overlay) return false;
  overlay->hide(animated);
  return true;
}

void ProgressOverlay::hide(bool animated) {
  if (hiding_) return;
  hiding_ = true;
  if (!animated) {
    removeFromSuperview();
    return;
  }
  auto self = std::static_pointer_cast<ProgressOverlay>(shared_from_this());
  MainQueue::shared().asyncAfter(kTransitionDuration, [self] { self->removeFromSuperview(); });
}

}  // namespace platform::ui
