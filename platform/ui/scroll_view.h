#pragma once

#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void didScroll(ScrollView& scrollView) {}
  // The view that zooming scales; nothing (the default) means the scroll view does not zoom.
  virtual View* viewForZooming(ScrollView& scrollView) { return nullptr; }
  virtual void didZoom(ScrollView& scrollView) {}
  // The person lets go of a drag that will come to rest at `targetContentOffset`; the delegate may move
  // that point. `velocity` is in points per millisecond (zero when the drag stopped before it ended).
  virtual void willEndDragging(ScrollView& scrollView, Point velocity, Point& targetContentOffset) {}
};

// A view whose content is larger than itself: the content offset is the origin of its bounds.
class ScrollView : public View {
 public:
  using View::View;
  std::string_view platformClassName() const override { return "ScrollView"; }
  std::string_view kind() const override { return "scrollView"; }

  Point contentOffset() const { return boundsOrigin(); }
  // Tells the delegate; animated or not, the offset is there at once.
  void setContentOffset(Point offset, bool animated = false);
  // The nearest offset to `wanted` that keeps the view within its content and insets.
  Point offsetWithinContent(Point wanted) const;
  // Scrolls, not animated, so that `point` of the content comes to the top left of the part the insets leave
  // free, as far as the content allows: like the device, it never scrolls past the content's edges, so
  // content smaller than the view stays where it is and whatever starts at `point` stays in sight.
  void scrollToTopLeft(Point point);
  // A drag by the person that ends at `target` (kept within the content): the delegate hears of it first
  // and may change where the content comes to rest.
  void endDragging(Point target, Point velocity = {});
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size) { contentSize_ = size; }
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets insets) { contentInset_ = insets; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  // The area of content the view shows now.
  Rect viewport() const { return bounds(); }
  void flashScrollIndicators() { ++indicatorFlashes_; }
  int indicatorFlashCount() const { return indicatorFlashes_; }

  // Zooming: the delegate names the zoomed view; the zoom scale stays between the minimum and the maximum
  // (both 1 unless set, so that a scroll view only zooms when told how far).
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; }
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; }
  double zoomScale() const { return zoomScale_; }
  // Scales the delegate's zoomed view by `scale`, held between the minimum and the maximum, and makes the
  // content size the zoomed view's size at that scale; then tells the delegate. Without a zoomed view the
  // scale stays 1. Animated or not, the new scale is there at once.
  void setZoomScale(double scale, bool animated = false);
  // The delegate's zoomed view (nullptr when there is none).
  View* zoomedView();
  // The view the last zoom scaled, while it is still one of this scroll view's subviews.
  const View* lastZoomedSubview() const;

  ScrollViewDelegate* scrollDelegate() const { return scrollDelegate_; }
  void setScrollDelegate(ScrollViewDelegate* delegate) { scrollDelegate_ = delegate; }

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  bool connectToOwner(std::string_view name, Object& owner) override;
  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  Size contentSize_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true;
  int indicatorFlashes_ = 0;
  double minimumZoomScale_ = 1;
  double maximumZoomScale_ = 1;
  double zoomScale_ = 1;
  std::weak_ptr<View> lastZoomed_;
  ScrollViewDelegate* scrollDelegate_ = nullptr;
};

}  // namespace platform::ui
