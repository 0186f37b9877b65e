/*
 * Implements the view tree: each view shares ownership of its subviews and keeps a raw pointer to
 * its superview, and attach and removal keep the two in step. A size change flows down to subviews
 * through autoresizing and then schedules layout; layoutIfNeeded runs layout from the top down,
 * with the owning controller's hooks around each view's pass. Coordinates convert level by level
 * through frame origin, scale and the parent's bounds origin, and hit testing applies the same
 * steps inward, trying the front subview first. Tint, visibility, touches and controller lookup
 * climb the superview chain.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <stdexcept>

#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
namespace {

// Gives ids "v1", "v2" and so on, counting across all views ever created.
std::string nextViewId() {
  static std::uint64_t counter = 0;
  return "v" + std::to_string(++counter);
}

// Shares `delta` among the flexible parts of one axis in proportion to their lengths (equally when all
// are zero). Returns the changes of the leading margin and of the length.
std::pair<double, double> distribute(double delta, bool flexLead, bool flexLength, bool flexTrail,
                                     double lead, double length, double trail) {
  int flexibleCount = int{flexLead} + int{flexLength} + int{flexTrail};
  // Example: delta 30 with the leading margin (10) and length (20) flexible gives a total of 30,
  // so dx is 10 and dw is 20. If both parts were 0, each would get 15.
  if (flexibleCount == 0 || delta == 0) return {0, 0};
  double total = (flexLead ? lead : 0) + (flexLength ? length : 0) + (flexTrail ? trail : 0);
  auto share = [&](bool flexible, double part) {
    if (!flexible) return 0.0;
    return total > 0 ? delta * part / total : delta / flexibleCount;
  };
  return {share(flexLead, lead), share(flexLength, length)};
}

}  // namespace

View::View(Rect frame) : id_(nextViewId()), frame_(frame) {}

View::~View() {
  // Subviews can outlive this view through other shared pointers, so their back-pointers are
  // cleared here.
  for (auto& child : subviews_) child->superview_ = nullptr;
  for (auto& recognizer : gestureRecognizers_) recognizer->setView(nullptr);
}

void View::setFrame(Rect frame) {
  Size oldSize = frame_.size;
  frame_ = frame;
  // Moving a view without changing its size neither resizes its subviews nor asks for layout.
  if (oldSize != frame.size) {
    resizeSubviews(oldSize);
    setNeedsLayout();
  }
}

void View::setCenter(Point center) {
  setFrame(
      Rect(center.x - frame_.width() / 2, center.y - frame_.height() / 2, frame_.width(), frame_.height()));
}

void View::resizeSubviews(Size oldSize) {
  if (!autoresizesSubviews_) return;
  for (auto& child : subviews_) child->applyAutoresizing(oldSize, frame_.size);
}

void View::applyAutoresizing(Size oldSuperSize, Size newSuperSize) {
  if (autoresizingMask_ == kAutoresizingNone) return;
  Rect f = frame_;
  auto [dx, dw] = distribute(newSuperSize.width - oldSuperSize.width, autoresizingMask_ & kFlexibleLeftMargin,
                             autoresizingMask_ & kFlexibleWidth, autoresizingMask_ & kFlexibleRightMargin,
                             f.x(), f.width(), oldSuperSize.width - f.maxX());
  auto [dy, dh] =
      distribute(newSuperSize.height - oldSuperSize.height, autoresizingMask_ & kFlexibleTopMargin,
                 autoresizingMask_ & kFlexibleHeight, autoresizingMask_ & kFlexibleBottomMargin, f.y(),
                 f.height(), oldSuperSize.height - f.maxY());
  // Width and height are clamped at 0; setFrame then autoresizes this view's own subviews in turn.
  setFrame(Rect(f.x() + dx, f.y() + dy, std::max(0.0, f.width() + dw), std::max(0.0, f.height() + dh)));
}

void View::setBoundsOrigin(Point origin) {
  if (boundsOrigin_ == origin) return;
  boundsOrigin_ = origin;
  setNeedsLayout();
}

Point View::convertToRoot(Point point) const {
  Point p = point;
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v->superview_ == nullptr) break;
    // Stops before the root, so the root's own frame and scale are never applied and the result is
    // in root-bounds space.
    p.x = p.x * v->scale_ + v->frame_.x() - v->superview_->boundsOrigin_.x;
    p.y = p.y * v->scale_ + v->frame_.y() - v->superview_->boundsOrigin_.y;
  }
  return p;
}

Point View::convertFromRoot(Point point) const {
  std::vector<const View*> chain;
  // Collects the chain up to, but not including, the root; the chain is then undone from the top
  // down, reversing convertToRoot.
  for (const View* v = this; v->superview_ != nullptr; v = v->superview_) chain.push_back(v);
  Point p = point;
  for (auto v = chain.rbegin(); v != chain.rend(); ++v) {
    p.x = (p.x + (*v)->superview_->boundsOrigin_.x - (*v)->frame_.x()) / (*v)->scale_;
    p.y = (p.y + (*v)->superview_->boundsOrigin_.y - (*v)->frame_.y()) / (*v)->scale_;
  }
  return p;
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void()> completion) {
  // Changes take effect at once; only the completion waits for the duration.
  if (changes) changes();
  if (completion) platform::asyncAfter(duration, std::move(completion));
}

Rect View::frameInRoot() const {
  double drawnScale = 1;
  // The product of the scales of this view and its ancestors, not counting the root.
  for (const View* v = this; v != nullptr && v->superview_ != nullptr; v = v->superview_)
    drawnScale *= v->scale_;
  return Rect(convertToRoot({boundsOrigin_.x, boundsOrigin_.y}),
              Size{frame_.width() * drawnScale, frame_.height() * drawnScale});
}

void View::attach(std::shared_ptr<View> view, std::size_t index) {
  if (!view) throw std::invalid_argument("addSubview: no view");
  // Refuses to add a view to itself or to one of its own descendants.
  if (view.get() == this || isDescendantOf(*view))
    throw std::invalid_argument("addSubview: would make a cycle");
  // Detaches the view from any previous parent first, so it never sits in two subview lists.
  if (view->superview_ != nullptr) view->removeFromSuperview();
  view->superview_ = this;
  // An index past the end appends the view.
  index = std::min(index, subviews_.size());
  // Keeps a reference before the shared pointer is moved into the list, for the didAddSubview
  // call.
  View& added = *view;
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
  setNeedsLayout();
  didAddSubview(added);
}

void View::addSubview(std::shared_ptr<View> view) {
  attach(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
  attach(std::move(view), index);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (parent == nullptr) return;
  // Gives up first-responder status while the view is still in the tree.
  if (isFirstResponder()) resignFirstResponder();
  // Keep this view alive until the parent has let go of it.
  auto self = std::static_pointer_cast<View>(shared_from_this());
  superview_ = nullptr;
  std::erase_if(parent->subviews_, [this](const auto& child) { return child.get() == this; });
  parent->setNeedsLayout();
}

void View::removeAllSubviews() {
  for (auto& child : subviews_) {
    // Only direct subviews are checked for first-responder status here.
    if (child->isFirstResponder()) child->resignFirstResponder();
  }
  // Keep the subviews alive until every one has been let go of.
  auto removed = std::move(subviews_);
  // Leaves the moved-from vector empty rather than unspecified.
  subviews_.clear();
  for (auto& child : removed) child->superview_ = nullptr;
  setNeedsLayout();
}

void View::bringSubviewToFront(const View& view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& child) { return child.get() == &view; });
  if (it == subviews_.end()) return;
  // Moves the view to the end of the list, which is the front: hitTest tries subviews from the
  // back of the list.
  std::rotate(it, it + 1, subviews_.end());
}

bool View::isDescendantOf(const View& ancestor) const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v == &ancestor) return true;
  }
  return false;
}

View& View::root() {
  View* v = this;
  while (v->superview_ != nullptr) v = v->superview_;
  return *v;
}

View* View::viewWithTag(int tag) {
  // Depth-first, checking this view first; the first match found wins.
  if (tag_ == tag) return this;
  for (auto& child : subviews_) {
    if (View* found = child->viewWithTag(tag)) return found;
  }
  return nullptr;
}

void View::forEachInTree(const std::function<void(View&)>& visit) {
  visit(*this);
  // Copy: a visitor may change the tree.
  auto children = subviews_;
  for (auto& child : children) child->forEachInTree(visit);
}

View* View::hitTest(Point point) {
  // Uses the same 0.01 alpha threshold as isVisibleInTree; a rejected view hides its whole subtree
  // from touches.
  if (hidden_ || alpha_ <= 0.01 || !userInteractionEnabled_) return nullptr;
  // `point` is in this view's bounds coordinates.
  if (!Rect(boundsOrigin_, frame_.size).contains(point)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const View& child = **it;
    // The inverse of one convertToRoot step, into the child's bounds coordinates.
    Point local{(point.x - child.frame_.x()) / child.scale_ + child.boundsOrigin_.x,
                (point.y - child.frame_.y()) / child.scale_ + child.boundsOrigin_.y};
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

bool View::isVisibleInTree() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v->hidden_ || v->alpha_ <= 0.01) return false;
  }
  return true;
}

Color View::tintColor() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    // The nearest tint set on this view or an ancestor wins; system blue is the fallback.
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::systemBlue();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
  constraints_.push_back(std::move(constraint));
}

void View::updateConstraintsIfNeeded() {
  // Applies every constraint on each call; there is no dirty flag.
  for (const auto& constraint : constraints_) constraint->apply();
  for (const auto& subview : std::vector(subviews_)) subview->updateConstraintsIfNeeded();
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // A recognizer belongs to one view at a time, so it is taken from its previous view first.
  if (View* previous = recognizer->view(); previous != nullptr && previous != this) {
    previous->removeGestureRecognizer(*recognizer);
  }
  recognizer->setView(this);
  // Adding the same recognizer twice keeps a single entry.
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) ==
      gestureRecognizers_.end()) {
    gestureRecognizers_.push_back(std::move(recognizer));
  }
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
  std::erase_if(gestureRecognizers_, [&](const auto& r) {
    if (r.get() != &recognizer) return false;
    r->setView(nullptr);
    return true;
  });
}

void View::setNeedsLayout() {
  needsLayout_ = true;
  Application::shared().scheduleLayoutPass();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared before layoutSubviews, so a setNeedsLayout during the pass marks the view again for
    // a later pass.
    needsLayout_ = false;
    ViewController* controller = owningViewController_;
    if (controller != nullptr) controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller != nullptr) controller->viewDidLayoutSubviews();
  }
  // Children are always visited, whether or not this view needed layout; the copy lets a layout
  // change the tree.
  auto children = subviews_;
  for (auto& child : children) child->layoutIfNeeded();
}

bool View::endEditing(bool force) {
  bool resigned = true;
  forEachInTree([&](View& view) {
    if (!view.isFirstResponder()) return;
    // With force, a responder that refuses to resign does not make the result false; it is not
    // made to resign.
    if (!view.resignFirstResponder() && !force) resigned = false;
  });
  return resigned;
}

void View::touchesBegan() {
  // Touches go to the nearest owning controller up the chain, or are dropped at the root if there
  // is none.
  if (owningViewController_ != nullptr) {
    owningViewController_->touchesBegan();
  } else if (superview_ != nullptr) {
    superview_->touchesBegan();
  }
}

void View::touchesEnded() {
  if (owningViewController_ != nullptr) {
    owningViewController_->touchesEnded();
  } else if (superview_ != nullptr) {
    superview_->touchesEnded();
  }
}

void View::touchesCancelled() {
  if (owningViewController_ != nullptr) {
    owningViewController_->touchesCancelled();
  } else if (superview_ != nullptr) {
    superview_->touchesCancelled();
  }
}

ViewController* View::enclosingViewController() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v->owningViewController_ != nullptr) return v->owningViewController_;
  }
  return nullptr;
}

bool View::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "frame") {
    // The comma operator calls the setter and then returns true; a value of the wrong type falls
    // through to false.
    if (auto rect = attributeAs<Rect>(value)) return setFrame(*rect), true;
  } else if (name == "hidden") {
    if (auto flag = attributeAs<bool>(value)) return setHidden(*flag), true;
  } else if (name == "alpha") {
    if (auto number = attributeAs<double>(value)) return setAlpha(*number), true;
  } else if (name == "backgroundColor") {
    if (auto color = attributeAs<Color>(value)) return setBackgroundColor(*color), true;
  } else if (name == "tintColor") {
    if (auto color = attributeAs<Color>(value)) return setTintColor(*color), true;
  } else if (name == "tag") {
    // The number is truncated to int.
    if (auto number = attributeAs<double>(value)) return setTag(static_cast<int>(*number)), true;
  } else if (name == "accessibilityIdentifier") {
    if (auto text = attributeAs<std::string>(value)) return setAccessibilityIdentifier(*text), true;
  } else if (name == "userInteractionEnabled") {
    if (auto flag = attributeAs<bool>(value)) return setUserInteractionEnabled(*flag), true;
  } else if (name == "exclusiveTouch") {
    if (auto flag = attributeAs<bool>(value)) return setExclusiveTouch(*flag), true;
  } else if (name == "clipsToBounds") {
    if (auto flag = attributeAs<bool>(value)) return setClipsToBounds(*flag), true;
  } else if (name == "layer.borderWidth") {
    if (auto number = attributeAs<double>(value)) return layer_.borderWidth = *number, true;
  } else if (name == "layer.borderColor") {
    if (auto color = attributeAs<Color>(value)) return layer_.borderColor = *color, true;
  } else if (name == "layer.cornerRadius") {
    if (auto number = attributeAs<double>(value)) return layer_.cornerRadius = *number, true;
  } else if (name == "layer.masksToBounds") {
    if (auto flag = attributeAs<bool>(value)) return layer_.masksToBounds = *flag, true;
  }
  return false;
}

std::vector<ViewProperty> View::properties() const {
  // Built in place: a list initialised from braces would copy every name and value once more.
  std::vector<ViewProperty> out;
  // Room for the fixed entries plus a few optional ones.
  out.reserve(32);
  out.emplace_back("id", id_);
  out.emplace_back("kind", std::string(kind()));
  out.emplace_back("class", className());
  out.emplace_back("frame", frame_);
  out.emplace_back("hidden", hidden_);
  out.emplace_back("alpha", alpha_);
  out.emplace_back("backgroundColor",
                   backgroundColor_ ? AttributeValue{*backgroundColor_} : AttributeValue{});
  out.emplace_back("tintColor", tintColor());
  out.emplace_back("layer.borderWidth", layer_.borderWidth);
  out.emplace_back("layer.borderColor", layer_.borderColor);
  out.emplace_back("layer.cornerRadius", layer_.cornerRadius);
  out.emplace_back("clipsToBounds", layer_.masksToBounds);
  out.emplace_back("tag", static_cast<double>(tag_));
  out.emplace_back("userInteractionEnabled", userInteractionEnabled_);
  // Optional entries are listed only when they differ from their defaults.
  if (!storyboardId_.empty()) out.emplace_back("storyboardId", storyboardId_);
  if (!accessibilityIdentifier_.empty())
    out.emplace_back("accessibilityIdentifier", accessibilityIdentifier_);
  if (boundsOrigin_ != Point{}) out.emplace_back("boundsOrigin", boundsOrigin_);
  if (scale_ != 1) out.emplace_back("transformScale", scale_);
  for (std::size_t i = 0; i < layer_.sublayers.size(); ++i) {
    out.emplace_back("sublayer." + std::to_string(i) + ".frame", layer_.sublayers[i].frame);
    out.emplace_back("sublayer." + std::to_string(i) + ".color", layer_.sublayers[i].backgroundColor);
  }
  // Subclass content comes last, after the base entries.
  describeContent(out);
  return out;
}

}  // namespace platform::ui
