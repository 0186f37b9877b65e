/*
 * Shows one child page at a time and turns pages by swipe. loadView adds a left and a right swipe
 * recognizer whose handlers call turnForward and turnBack, and those go through turn, which asks
 * the data source for the neighbour of the shown page and passes it to setViewControllers. That
 * call swaps the single child, makes the new page's view fill this view, and sends both pages
 * appearance calls that follow this controller's own appearance state.
 */
#include "platform/ui/page_view_controller.h"

#include "platform/foundation/main_queue.h"
#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {

void PageViewController::loadView() {
  ViewController::loadView();
  auto addSwipe = [this](SwipeDirection direction, bool forward) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->setDirection(direction);
    std::weak_ptr<Object> weakSelf = weak_from_this();
    // The handler holds the controller weakly and does nothing once it is gone; shared_from_this
    // needs the controller to be owned by a shared_ptr when its view loads.
    swipe->addTarget(shared_from_this(), forward ? "turnForward" : "turnBack", [weakSelf, forward](Object*) {
      auto self = std::static_pointer_cast<PageViewController>(weakSelf.lock());
      if (!self) return;
      if (forward)
        self->turnForward();
      else
        self->turnBack();
    });
    view().addGestureRecognizer(swipe);
  };
  addSwipe(kSwipeLeft, true);
  addSwipe(kSwipeRight, false);
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> pages,
                                            NavigationDirection direction, bool animated,
                                            Completion completion) {
  std::shared_ptr<ViewController> leaving = children().empty() ? nullptr : children().front();
  std::shared_ptr<ViewController> coming = pages.empty() ? nullptr : pages.front();
  const AppearanceState state = appearanceState();
  const bool onScreen = state == AppearanceState::appeared || state == AppearanceState::appearing;

  // The old page begins disappearing before the children change; when the same page is set again
  // it gets no disappearance calls.
  if (leaving && leaving != coming && onScreen) leaving->beginAppearanceTransition(false, animated);
  replaceChildren(coming ? std::vector{coming} : std::vector<std::shared_ptr<ViewController>>{});
  if (coming) {
    auto pageView = coming->viewPointer();
    pageView->setFrame(view().bounds());
    pageView->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    if (pageView->superview() != &view()) view().addSubview(pageView);
    // While the page controller itself is still appearing, its end of appearance ends the page's too.
    if (onScreen) coming->beginAppearanceTransition(true, animated);
    // Worked cases: appearing gives the new page a begin only, appeared gives it begin and end
    // here, and any other state gives neither.
    if (state == AppearanceState::appeared) coming->endAppearanceTransition();
  }
  if (leaving && leaving != coming) {
    if (onScreen) leaving->endAppearanceTransition();
    // Only a loaded view is removed, so a page whose view never loaded is not made to load it.
    if (leaving->isViewLoaded()) leaving->view().removeFromSuperview();
  }
  // The swap is already done at this point; only the completion waits for the main queue.
  if (completion) MainQueue::shared().async(std::move(completion));
}

bool PageViewController::turnForward() {
  return turn(NavigationDirection::forward);
}

bool PageViewController::turnBack() {
  return turn(NavigationDirection::reverse);
}

bool PageViewController::turn(NavigationDirection direction) {
  auto source = dataSource();
  if (!source || children().empty()) return false;
  auto shown = children().front();
  auto next = direction == NavigationDirection::forward ? source->viewControllerAfter(*this, *shown)
                                                        : source->viewControllerBefore(*this, *shown);
  if (!next) return false;
  setViewControllers({next}, direction, true);
  return true;
}

}  // namespace platform::ui
