/*
 * A dimmed, full-size overlay with a centred white label that is shown over a view and later found
 * and removed. show sizes it to the view's bounds and adds it on top. forView searches from the
 * topmost subview down for one that is not already hiding. hide marks it as hiding, so a second
 * call does nothing, and removes it at once or after the transition duration.
 */
#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/progress_overlay.h"

namespace platform::ui {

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
  // The block holds a shared pointer to the overlay, so the overlay still exists when the delayed
  // removal runs even if nothing else keeps it.
  MainQueue::shared().asyncAfter(kTransitionDuration, [self] { self->removeFromSuperview(); });
}

}  // namespace platform::ui
