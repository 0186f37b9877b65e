/*
 * Applies a width or height constraint by resizing its view's frame along that one axis, choosing
 * the new start from the view's autoresizing margins. A view that has gone away, or that already
 * has the constant's length, is left alone.
 */
#include "platform/ui/layout_constraint.h"

namespace platform::ui {
namespace {

// Where a span of `length` starts when it becomes `wanted` long, keeping what its margins pin.
double newStart(double start, double length, double wanted, bool flexibleBefore, bool flexibleAfter) {
  // Example: start 0, length 100, wanted 60, both margins flexible gives start 20, so the middle
  // stays at 50.
  if (flexibleBefore && flexibleAfter) return start + (length - wanted) / 2;
  if (flexibleBefore) return start + length - wanted;
  return start;
}

}  // namespace

void LayoutConstraint::apply() const {
  auto view = item_.lock();
  if (!view) return;
  Rect frame = view->frame();
  const std::uint32_t mask = view->autoresizingMask();
  if (attribute_ == Attribute::width) {
    if (frame.width() == constant_) return;
    const double x = newStart(frame.x(), frame.width(), constant_, mask & kFlexibleLeftMargin,
                              mask & kFlexibleRightMargin);
    view->setFrame(Rect(x, frame.y(), constant_, frame.height()));
  } else {
    if (frame.height() == constant_) return;
    const double y = newStart(frame.y(), frame.height(), constant_, mask & kFlexibleTopMargin,
                              mask & kFlexibleBottomMargin);
    view->setFrame(Rect(frame.x(), y, frame.width(), constant_));
  }
}

}  // namespace platform::ui
