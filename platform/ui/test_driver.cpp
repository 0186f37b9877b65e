/*
 * Drives the application's interface in tests the way a person would, through the shared
 * Application and main queue. Finders search the key window's screens from the top down for a
 * visible view. Taps, presses, swipes and typing first check that the view is on screen and that
 * it and every ancestor take touches. They then replay the touch sequence a finger would cause.
 * settle runs queued work and advances the clock while transitions are busy, so a call after it
 * sees the finished screen.
 */
#include "platform/ui/test_driver.h"

#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_editing.h"

namespace platform::ui {

void TestDriver::show(std::shared_ptr<ViewController> root) {
  Application::shared().setRootViewController(std::move(root));
  // Settles so the work queued by setting the root, and any transition, has run before the test
  // looks.
  settle();
}

ViewController* TestDriver::rootViewController() const {
  return Application::shared().rootViewController();
}

ViewController* TestDriver::visibleViewController() const {
  return Application::shared().visibleViewController();
}

std::vector<ViewController*> TestDriver::presentedChain() const {
  std::vector<ViewController*> chain;
  // Root first, then each controller it presents, in order.
  for (ViewController* c = rootViewController(); c != nullptr; c = c->presentedViewController())
    chain.push_back(c);
  return chain;
}

std::vector<ViewController*> TestDriver::navigationStack() const {
  auto chain = presentedChain();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The navigation controller nearest the top of the presented chain wins; children embedded in
    // other controllers are not searched.
    if (auto* navigation = dynamic_cast<NavigationController*>(*it)) {
      std::vector<ViewController*> stack;
      for (const auto& c : navigation->viewControllers()) stack.push_back(c.get());
      return stack;
    }
  }
  return {};
}

void TestDriver::advance(double seconds) {
  MainQueue::shared().advance(seconds);
}

void TestDriver::runUntilIdle() {
  MainQueue::shared().runUntilIdle();
}

void TestDriver::settle(double limit) {
  runUntilIdle();
  const double step = kTransitionDuration;
  // Advances in transition-sized steps while anything is busy, giving up at the limit. With a step
  // of 0.3 and a limit of 1, it advances at most four times.
  for (double waited = 0; waited < limit && Application::shared().transitions().isBusy(); waited += step) {
    advance(step);
  }
  runUntilIdle();
}

View* TestDriver::findFirst(const std::function<bool(View&)>& matches) const {
  // The topmost screen is the window's last subview; search screens from the top down.
  const auto& screens = Application::shared().keyWindow().subviews();
  for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
    View* found = nullptr;
    (*it)->forEachInTree([&](View& view) {
      // forEachInTree visits every view; the null check keeps the first match in tree order.
      if (found == nullptr && view.isVisibleInTree() && matches(view)) found = &view;
    });
    if (found != nullptr) return found;
  }
  return nullptr;
}

View* TestDriver::findByAccessibilityId(const std::string& identifier) const {
  return findFirst([&](View& v) { return v.accessibilityIdentifier() == identifier; });
}

View* TestDriver::findByStoryboardId(const std::string& identifier) const {
  return findFirst([&](View& v) { return v.storyboardId() == identifier; });
}

View* TestDriver::findByText(const std::string& text) const {
  // An empty text never matches, so views showing nothing are not found.
  return findFirst([&](View& v) { return !text.empty() && v.displayedText() == text; });
}

View* TestDriver::findByOutlet(ViewController& controller, const std::string& outlet) const {
  const SceneDescription* scene = controller.scene();
  if (scene == nullptr) return nullptr;
  std::string viewId;
  for (const auto* outlets : {&scene->outlets, &scene->outletCollections}) {
    for (const auto& o : *outlets) {
      // There is no break: a later outlet or collection of the same name overrides, and a
      // collection yields its first view.
      if (o.name == outlet && !o.viewIds.empty()) viewId = o.viewIds.front();
    }
  }
  if (viewId.empty()) return nullptr;
  View* found = nullptr;
  // Searches the controller's own view tree, hidden views included.
  controller.view().forEachInTree([&](View& v) {
    if (found == nullptr && v.storyboardId() == viewId) found = &v;
  });
  return found;
}

bool TestDriver::reachable(const View& view) const {
  if (!isOnScreen(view)) return false;
  // One ancestor that takes no touches blocks the view.
  for (const View* v = &view; v != nullptr; v = v->superview()) {
    if (!v->isUserInteractionEnabled()) return false;
  }
  return true;
}

bool TestDriver::isOnScreen(const View& view) const {
  return view.isVisibleInTree() && view.isDescendantOf(Application::shared().keyWindow());
}

// A touch on a view that takes no touches (a label, an image) lands on the view beneath it.
static View& touchTarget(View& view) {
  View* target = &view;
  while (!target->isUserInteractionEnabled() && target->superview()) target = target->superview();
  return *target;
}

bool TestDriver::tap(View& touched) {
  View& view = touchTarget(touched);
  if (!reachable(view)) return false;
  // The action may remove the view from its tree; this keeps it alive until the tap returns.
  auto keepAlive = view.shared_from_this();
  // Controls handle the whole tap themselves, without touchesBegan.
  if (auto* control = dynamic_cast<Control*>(&view)) return control->simulateTap();
  view.touchesBegan();
  // The finger lifts before what the tap starts: a recogniser that takes the touch cancels it, a cell
  // sees it end before its item is selected.
  for (View* v = &view; v != nullptr; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      if (auto* tap = dynamic_cast<TapGestureRecognizer*>(recognizer.get()); tap && tap->isEnabled()) {
        liftFinger(view, tap->cancelsTouchesInView());
        tap->recognizeTap({view.bounds().midX(), view.bounds().midY()});
        return true;
      }
    }
    if (auto* cells = dynamic_cast<CellReusingView*>(v->superview())) {
      if (auto path = cells->indexPathForCell(*v)) {
        view.touchesEnded();
        return cells->selectItemByUser(*path);
      }
    }
  }
  // Nothing took the tap: the touch simply ends and the tap still counts.
  view.touchesEnded();
  return true;
}

void TestDriver::liftFinger(View& view, bool cancelled) {
  if (cancelled) {
    view.touchesCancelled();
  } else {
    view.touchesEnded();
  }
}

bool TestDriver::tap(const std::string& accessibilityId) {
  View* view = findByAccessibilityId(accessibilityId);
  return view != nullptr && tap(*view);
}

bool TestDriver::tapText(const std::string& text) {
  View* view = findByText(text);
  return view != nullptr && tap(*view);
}

bool TestDriver::longPress(View& touched) {
  View& view = touchTarget(touched);
  if (!reachable(view)) return false;
  auto keepAlive = view.shared_from_this();
  for (View* v = &view; v != nullptr; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(recognizer);
      if (!press || !press->isEnabled()) continue;
      view.touchesBegan();
      // Runs main-queue work due within the press duration before the press begins.
      advance(press->minimumPressDuration());
      press->pressBegan({view.bounds().midX(), view.bounds().midY()});
      // A recogniser that takes the touch over cancels it in the view as soon as it begins.
      if (press->cancelsTouchesInView()) view.touchesCancelled();
      press->pressEnded();
      // Without cancellation, the touch ends only after the recogniser has seen the press end.
      if (!press->cancelsTouchesInView()) view.touchesEnded();
      return true;
    }
  }
  // With no enabled long-press recogniser, no touch is started at all.
  return false;
}

bool TestDriver::drag(ScrollView& view, Point offset) {
  // Unlike taps, only the scroll view itself is checked, not its ancestors' interaction.
  if (!view.isScrollEnabled() || !isOnScreen(view)) return false;
  view.endDragging(offset);
  return true;
}

bool TestDriver::swipe(View& touched, SwipeDirection direction) {
  View& view = touchTarget(touched);
  if (!reachable(view)) return false;
  auto keepAlive = view.shared_from_this();
  for (View* v = &view; v != nullptr; v = v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers()) {
      auto* swipe = dynamic_cast<SwipeGestureRecognizer*>(recognizer.get());
      // A recogniser that refuses the direction lets the search go on to the next one and to
      // ancestors.
      if (swipe && swipe->recognizeSwipe(direction, {view.bounds().midX(), view.bounds().midY()}))
        return true;
    }
  }
  return false;
}

bool TestDriver::type(TextField& field, const std::string& text) {
  if (!reachable(field) || !field.becomeFirstResponder()) return false;
  bool allAccepted = true;
  // allAccepted is on the right so every character is inserted even after one is refused.
  for (const auto& character : characters(text)) allAccepted = field.insertText(character) && allAccepted;
  return allAccepted;
}

bool TestDriver::type(TextView& view, const std::string& text) {
  if (!reachable(view) || !view.becomeFirstResponder()) return false;
  bool allAccepted = true;
  for (const auto& character : characters(text)) allAccepted = view.insertText(character) && allAccepted;
  return allAccepted;
}

bool TestDriver::deleteBackward(TextField& field, int count) {
  if (!reachable(field) || !field.becomeFirstResponder()) return false;
  bool allAccepted = true;
  // A count of zero or less deletes nothing and returns true once the field is first responder.
  for (int i = 0; i < count; ++i) allAccepted = field.deleteBackward() && allAccepted;
  return allAccepted;
}

void TestDriver::pressReturn(TextField& field) {
  // No reachability check: the return key is pressed even on a hidden field.
  field.pressReturn();
}

bool TestDriver::pickDate(DatePicker& picker, platform::Date date) {
  return reachable(picker) && picker.pickByUser(date);
}

bool TestDriver::toggle(Switch& control) {
  return reachable(control) && control.toggleByUser();
}

bool TestDriver::selectRow(TableView& table, IndexPath path) {
  return reachable(table) && table.selectItemByUser(path);
}

bool TestDriver::selectItem(CollectionView& collection, IndexPath path) {
  return reachable(collection) && collection.selectItemByUser(path);
}

std::vector<std::string> TestDriver::textsOnScreen() const {
  std::vector<std::string> texts;
  for (const auto& screen : Application::shared().keyWindow().subviews()) {
    screen->forEachInTree([&](View& view) {
      // Screens are read bottom to top, so covered screens' texts come first.
      if (!view.isVisibleInTree()) return;
      if (std::string text = view.displayedText(); !text.empty()) texts.push_back(std::move(text));
    });
  }
  return texts;
}

}  // namespace platform::ui
