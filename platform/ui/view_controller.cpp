/*
 * Loads controllers' views, links parent and child controllers, presents and dismisses screens
 * modally, drives the appearance callbacks and runs a navigation controller's stack. Every change
 * that moves screens on screen goes to the application's transition queue as a function. That
 * function returns true only when it has scheduled a later call to finish() with the completion,
 * and false when it refused or finished at once. Appearance runs as begin/end pairs that each
 * controller passes on to its appearanceChildren(); a navigation controller passes them only to
 * its top. A presented view is added to the key window; a covering style takes the presenter's
 * view out of the window and puts it back on dismissal.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>
#include <stdexcept>

#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace platform::ui {

// Unknown names, including other spellings or case, give nullopt, so attachToStoryboard then keeps
// the controller's current style.
std::optional<ModalPresentationStyle> modalPresentationStyleNamed(std::string_view name) {
  if (name == "automatic") return ModalPresentationStyle::automatic;
  if (name == "fullScreen") return ModalPresentationStyle::fullScreen;
  if (name == "pageSheet") return ModalPresentationStyle::pageSheet;
  if (name == "formSheet") return ModalPresentationStyle::formSheet;
  if (name == "currentContext") return ModalPresentationStyle::currentContext;
  if (name == "overFullScreen") return ModalPresentationStyle::overFullScreen;
  if (name == "overCurrentContext") return ModalPresentationStyle::overCurrentContext;
  if (name == "popover") return ModalPresentationStyle::popover;
  return std::nullopt;
}

// Only these two styles hide the presenter: it gets disappearance callbacks and its view leaves
// the window. Every other style leaves the presenter drawn underneath.
bool coversPresenter(ModalPresentationStyle style) {
  return style == ModalPresentationStyle::fullScreen || style == ModalPresentationStyle::currentContext;
}

// Runs `finish` when a transition of this kind is over: after the animation's time, or on the next turn.
static void afterTransition(bool animated, std::function<void()> finish) {
  if (animated) {
    MainQueue::shared().asyncAfter(kTransitionDuration, std::move(finish));
  } else {
    // Even an unanimated transition ends on a later turn, never inside the call that started it.
    MainQueue::shared().async(std::move(finish));
  }
}

// A screen that leaves (popped or dismissed), or that another covers (pushed over it or presented over its
// whole screen), first ends the editing in its view, as the phone platform does: the keyboard goes away and
// says so before the screen starts to disappear.
static void endEditingOfLeaving(ViewController& leaving) {
  // Forced, so a responder cannot refuse; an unloaded view is not loaded just to end editing.
  if (leaving.isViewLoaded()) leaving.view().endEditing(true);
}

// The steps of present and dismiss. Each start runs when the transition queue lets it.
class PresentationTransitions {
 public:
  // The presenter is the root of the caller's parent chain, so a child inside a navigation
  // controller presents on the navigation controller. It refuses, logs and returns false when the
  // presenter is already presenting. It also refuses when the presented controller is a child, is
  // already presented or is the presenter itself, or when the presenter's view is not in the key
  // window.
  static bool startPresenting(ViewController& caller, std::shared_ptr<ViewController> presented,
                              bool animated, ViewController::Completion completion) {
    ViewController& presenter = caller.rootParent();
    Window& window = Application::shared().keyWindow();
    if (presenter.presented_) {
      console::writeLine("Attempt to present " + presented->className() + " on " + presenter.className() +
                         " which is already presenting " + presenter.presented_->className());
      return false;
    }
    if (presented->parent_ != nullptr || presented->presenting_ != nullptr || presented.get() == &presenter) {
      console::writeLine("Attempt to present " + presented->className() + " which is already on screen");
      return false;
    }
    if (!presenter.isViewLoaded() || &presenter.view().root() != &window) {
      console::writeLine("Attempt to present " + presented->className() + " on " + presenter.className() +
                         " whose view is not in the window hierarchy");
      return false;
    }
    // The resolved style is written back into the property, so it reads pageSheet from now on.
    if (presented->presentationStyle_ == ModalPresentationStyle::automatic) {
      presented->presentationStyle_ = ModalPresentationStyle::pageSheet;
    }
    // The presentation keeps the style it was made with: a later change of the property governs only
    // the next presentation (an alert sets its presenter's style while the presenter is itself shown).
    presented->stylePresentedWith_ = presented->presentationStyle_;
    bool covers = coversPresenter(presented->presentationStyle_);
    // Editing ends before the links change and before any will-disappear, so the keyboard leaves
    // first.
    if (covers) endEditingOfLeaving(presenter);
    presenter.presented_ = presented;
    presented->presenting_ = &presenter;
    presented->beingPresented_ = true;

    // This loads the presented view if needed and sizes it to the window; the flexible mask lets
    // it follow later window resizes. It is added on top of the window's subviews.
    auto view = presented->viewPointer();
    view->setFrame(window.bounds());
    view->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    window.addSubview(view);
    // The presenter hears will-disappear before the presented controller hears will-appear.
    if (covers) presenter.beginAppearanceTransition(false, animated);
    presented->beginAppearanceTransition(true, animated);
    // Laid out now, so the first frame drawn is already laid out rather than waiting for the next
    // layout pass.
    view->layoutIfNeeded();

    // The presenter is held weakly, so a pending transition does not keep it alive; the presented
    // controller is held strongly until the end.
    afterTransition(animated, [presented, presenterWeak = presenter.weak_from_this(), covers,
                               completion = std::move(completion)] {
      presented->beingPresented_ = false;
      presented->endAppearanceTransition();
      // Only for covering styles does the presenter finish disappearing and lose its view from the
      // window.
      if (auto presenterObject = presenterWeak.lock(); presenterObject && covers) {
        auto& presenterController = static_cast<ViewController&>(*presenterObject);
        presenterController.endAppearanceTransition();
        presenterController.view().removeFromSuperview();
      }
      Application::shared().transitions().finish(completion);
    });
    return true;
  }

  // It looks for the presenter in order: the caller if it presents something, then the root of its
  // parent chain if that presents, then whoever presented that root. For example, a child of a
  // presented navigation controller finds the navigation controller as root, so its presenter is
  // used. With none found, false is returned and the completion never runs.
  static bool startDismissing(ViewController& caller, bool animated, ViewController::Completion completion) {
    ViewController* presenter = nullptr;
    if (caller.presented_) {
      presenter = &caller;
    } else if (ViewController& root = caller.rootParent(); root.presented_) {
      presenter = &root;
    } else if (root.presenting_ != nullptr) {
      presenter = root.presenting_;
    }
    if (presenter == nullptr) return false;

    std::shared_ptr<ViewController> dismissed = presenter->presented_;
    // The dismissed controller and everything it presents go together; only the top one animates.
    std::vector<std::shared_ptr<ViewController>> chain;
    // If A presents B and B presents C, dismissing B gives the chain [B, C], so C goes too.
    for (auto c = dismissed; c; c = c->presented_) chain.push_back(c);
    for (const auto& c : chain) endEditingOfLeaving(*c);
    // It walks from the top down (C, then B). Each gets will-disappear, but only the top one is
    // told it is animated.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      (*it)->beingDismissed_ = true;
      (*it)->beginAppearanceTransition(false, animated && it == chain.rbegin());
    }
    // This uses the style at presentation time, not the current property, so a later style change
    // cannot leave the presenter off screen.
    bool uncovers = coversPresenter(dismissed->stylePresentedWith_);
    if (uncovers) {
      Window& window = Application::shared().keyWindow();
      auto presenterView = presenter->viewPointer();
      const auto& siblings = window.subviews();
      // The presenter's view goes in at the dismissed view's index, just below it, so the
      // dismissed view stays on top until the transition ends.
      auto at = std::find(siblings.begin(), siblings.end(), dismissed->viewPointer());
      window.insertSubview(presenterView, static_cast<std::size_t>(at - siblings.begin()));
      presenterView->setFrame(window.bounds());
      presenter->beginAppearanceTransition(true, animated);
      presenterView->layoutIfNeeded();
    }

    afterTransition(animated, [chain, presenterWeak = presenter->weak_from_this(), uncovers,
                               completion = std::move(completion)] {
      // Top first, each controller ends disappearing, loses its view and has both links cleared.
      // The chain's own strong references keep them alive meanwhile.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ViewController& c = **it;
        c.endAppearanceTransition();
        c.beingDismissed_ = false;
        if (c.isViewLoaded()) c.view().removeFromSuperview();
        c.presenting_ = nullptr;
        c.presented_.reset();
      }
      if (auto presenterObject = presenterWeak.lock()) {
        auto& presenterController = static_cast<ViewController&>(*presenterObject);
        // The presenter's link to the chain's bottom is cleared here; that controller's
        // presenting_ was already cleared in the loop.
        presenterController.presented_.reset();
        if (uncovers) presenterController.endAppearanceTransition();
      }
      Application::shared().transitions().finish(completion);
    });
    return true;
  }
};

ViewController::ViewController() = default;

// It clears back-links so that its view, its children and what it presents keep no pointer to a
// destroyed controller. The view's link is cleared only if it still names this one.
ViewController::~ViewController() {
  if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
  for (auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

View& ViewController::view() {
  return *viewPointer();
}

std::shared_ptr<View> ViewController::viewPointer() {
  loadViewIfNeeded();
  return view_;
}

// The fallback view covers cases where an overriding loadView sets none. viewDidLoad runs only on
// the call that creates the view.
void ViewController::loadViewIfNeeded() {
  if (view_) return;
  loadView();
  if (!view_) setView(std::make_shared<View>(Rect(Point{}, Application::shared().screenSize())));
  viewDidLoad();
}

// It uses the storyboard scene's view when attached, else a plain view the size of the screen.
void ViewController::loadView() {
  std::shared_ptr<View> view;
  if (storyboard_ && scene_ != nullptr) view = storyboard_->loadSceneView(*this, *scene_);
  if (!view) view = std::make_shared<View>(Rect(Point{}, Application::shared().screenSize()));
  setView(std::move(view));
}

// The old view's owner link is cleared only if it still points here, since another controller may
// have taken that view.
void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setOwningViewController(this);
}

// Null and already-attached children are ignored. Any other parent loses the child first, and the
// child joins at the end of children_.
void ViewController::addChild(std::shared_ptr<ViewController> child) {
  if (!child || child->parent_ == this) return;
  child->removeFromParent();
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ViewController::removeFromParent() {
  ViewController* parent = parent_;
  if (parent == nullptr) return;
  // This keeps this controller alive while it is erased, since the parent's vector may hold its
  // last strong reference. It needs the controller to live in a shared_ptr.
  auto self = shared_from_this();
  parent_ = nullptr;
  std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
}

// The new list's order is taken as given. Old children absent from it lose their parent link
// without any appearance callbacks; children already here stay.
void ViewController::replaceChildren(std::vector<std::shared_ptr<ViewController>> children) {
  for (auto& child : children) {
    if (child->parent_ != this) child->removeFromParent();
  }
  for (auto& child : children_) {
    if (std::find(children.begin(), children.end(), child) == children.end()) child->parent_ = nullptr;
  }
  for (auto& child : children) child->parent_ = this;
  children_ = std::move(children);
}

NavigationController* ViewController::navigationController() {
  // The search starts with this controller itself, so a navigation controller answers itself.
  for (ViewController* c = this; c != nullptr; c = c->parent_) {
    if (auto* navigation = dynamic_cast<NavigationController*>(c)) return navigation;
  }
  return nullptr;
}

ViewController& ViewController::rootParent() {
  ViewController* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated,
                             Completion completion) {
  if (!controller) return;
  // The controller is held strongly by the queued request, so it lives until the request runs even
  // if the caller drops it.
  auto self = std::static_pointer_cast<ViewController>(shared_from_this());
  Application::shared().transitions().request(
      [self, controller = std::move(controller), animated, completion = std::move(completion)]() mutable {
        return PresentationTransitions::startPresenting(*self, std::move(controller), animated,
                                                        std::move(completion));
      });
}

void ViewController::dismiss(bool animated, Completion completion) {
  auto self = std::static_pointer_cast<ViewController>(shared_from_this());
  Application::shared().transitions().request([self, animated, completion = std::move(completion)]() mutable {
    return PresentationTransitions::startDismissing(*self, animated, std::move(completion));
  });
}

void ViewController::viewWillTransitionToSize(Size size) {
  // A child may leave its parent while it hears of the new size.
  const auto children = children_;
  // Iterating a copy keeps the loop valid when a child removes itself from children_.
  for (const auto& child : children) child->viewWillTransitionToSize(size);
}

std::uint32_t ViewController::supportedInterfaceOrientations() const {
  return Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::phone
             ? kOrientationAllButUpsideDown
             : kOrientationAll;
}

// Without a storyboard this throws; with a segue still under way it logs and does nothing.
void ViewController::performSegue(const std::string& identifier, Object* sender) {
  if (!storyboard_ || scene_ == nullptr) {
    throw std::logic_error(className() + " has no storyboard, so no segue \"" + identifier + "\"");
  }
  // One segue at a time: a second one started while the first is on its way (a plot tapped twice, a
  // question answered twice) would put a second screen on the stack.
  if (!segueUnderWay_.expired()) {
    console::writeLine("Segue \"" + identifier + "\" of " + className() +
                       " not performed: another segue of it is under way");
    return;
  }
  // Under way while the show's completion waits: it is dropped when the transition has ended or was
  // refused, and the marker with it.
  auto underWay = std::make_shared<bool>(true);
  segueUnderWay_ = underWay;
  // The only strong reference to the marker lives in the completion, so segueUnderWay_ expires
  // once the storyboard drops that completion.
  storyboard_->performSegue(*this, identifier, sender, [underWay] {});
}

// It pushes, animated, onto the nearest navigation controller; without one it presents, animated.
void ViewController::show(std::shared_ptr<ViewController> controller, Object* sender) {
  if (NavigationController* navigation = navigationController()) {
    navigation->pushViewController(std::move(controller), true);
  } else {
    present(std::move(controller), true);
  }
}

std::vector<ViewController*> ViewController::appearanceChildren() const {
  std::vector<ViewController*> out;
  for (const auto& child : children_) out.push_back(child.get());
  return out;
}

// A repeated begin in the same direction returns before the children, so they are not told twice.
// Appearing loads the view and asks for layout. Children hear the call after this controller's own
// will-appear or will-disappear.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == AppearanceState::appeared || appearance_ == AppearanceState::appearing) return;
    loadViewIfNeeded();
    appearance_ = AppearanceState::appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
    view_->setNeedsLayout();
  } else {
    if (appearance_ == AppearanceState::disappeared || appearance_ == AppearanceState::disappearing) return;
    appearance_ = AppearanceState::disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (ViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

// With no transition begun, it does nothing, not even for the children. The did-callback gets the
// animated flag saved by the matching begin.
void ViewController::endAppearanceTransition() {
  if (appearance_ == AppearanceState::appearing) {
    appearance_ = AppearanceState::appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == AppearanceState::disappearing) {
    appearance_ = AppearanceState::disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (ViewController* child : appearanceChildren()) child->endAppearanceTransition();
}

void ViewController::attachToStoryboard(std::shared_ptr<Storyboard> storyboard,
                                        const SceneDescription* scene) {
  storyboard_ = std::move(storyboard);
  scene_ = scene;
  // A null scene clears the identifier and keeps the current presentation style.
  storyboardIdentifier_ = scene != nullptr ? scene->storyboardIdentifier : "";
  if (scene != nullptr) {
    if (auto style = modalPresentationStyleNamed(scene->modalPresentationStyle)) presentationStyle_ = *style;
  }
}

// NavigationController

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) addChild(std::move(root));
}

ViewController* NavigationController::topViewController() const {
  // The top is the last child; the stack is children() from root to top.
  return children().empty() ? nullptr : children().back().get();
}

ViewController* NavigationController::visibleViewController() const {
  if (ViewController* presented = presentedViewController()) return presented;
  return topViewController();
}

// Only the top of the stack gets appearance callbacks; the controllers below it stay as they were.
std::vector<ViewController*> NavigationController::appearanceChildren() const {
  if (ViewController* top = topViewController()) return {top};
  return {};
}

void NavigationController::loadView() {
  ViewController::loadView();
  // After its own view is loaded, the top's view is embedded in it.
  showTopView();
}

// It does nothing while unloaded, so it never forces this view to load. It also stops for an empty
// stack or a top view already embedded. It does load the top's view.
void NavigationController::showTopView() {
  if (!isViewLoaded()) return;
  ViewController* top = topViewController();
  if (top == nullptr) return;
  auto topView = top->viewPointer();
  if (topView->superview() == &view()) return;
  topView->setFrame(view().bounds());
  topView->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  view().addSubview(topView);
}

// Controllers in the old stack but not the new one are leaving. The old top also ends editing when
// it stays but is covered. It returns true only when it scheduled an animated finish; otherwise
// the completion has already run.
bool NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> controllers,
                                        bool animated, Completion completion) {
  std::shared_ptr<ViewController> oldTop = children().empty() ? nullptr : children().back();
  std::shared_ptr<ViewController> newTop = controllers.empty() ? nullptr : controllers.back();
  std::vector<std::shared_ptr<ViewController>> leaving;
  for (const auto& c : children()) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
  }
  bool onScreen = isOnScreen();
  bool topChanges = oldTop != newTop;
  for (const auto& c : leaving) endEditingOfLeaving(*c);
  if (topChanges && oldTop) endEditingOfLeaving(*oldTop);

  if (topChanges && onScreen && oldTop) {
    // The old top is moving from its parent only when it leaves the stack (a pop), not when a push
    // covers it.
    oldTop->setMovingFromParent(std::find(leaving.begin(), leaving.end(), oldTop) != leaving.end());
    oldTop->beginAppearanceTransition(false, animated);
  }
  for (auto& c : controllers) {
    if (c->parent() != this) c->setMovingToParent(true);
  }
  replaceChildren(controllers);

  // When the top stays, for example on reordering below it, the completion runs at once with no
  // callbacks.
  if (!topChanges) {
    if (completion) completion();
    return false;
  }
  showTopView();
  // Off screen, or with an emptied stack, the views swap without any appearance transition.
  if (!onScreen || !newTop) {
    if (oldTop && oldTop->isViewLoaded() && oldTop != newTop) oldTop->view().removeFromSuperview();
    for (auto& c : controllers) c->setMovingToParent(false);
    if (completion) completion();
    return false;
  }
  newTop->beginAppearanceTransition(true, animated);
  newTop->view().layoutIfNeeded();
  // The new stack is captured so the movingToParent flags can be cleared once the animation ends.
  afterTransition(animated, [oldTop, newTop, controllers, completion = std::move(completion)] {
    if (oldTop) {
      oldTop->endAppearanceTransition();
      oldTop->setMovingFromParent(false);
      if (oldTop->isViewLoaded() && oldTop != newTop) oldTop->view().removeFromSuperview();
    }
    newTop->endAppearanceTransition();
    for (auto& c : controllers) c->setMovingToParent(false);
    Application::shared().transitions().finish(completion);
  });
  return true;
}

// On screen with the queue busy, a requested change waits, so the stack it will act on cannot be
// predicted now.
bool NavigationController::waitsForTransition() const {
  return isOnScreen() && Application::shared().transitions().isBusy();
}

bool NavigationController::isOnScreen() const {
  return appearanceState() == AppearanceState::appeared || appearanceState() == AppearanceState::appearing;
}

void NavigationController::requestStackChange(std::function<bool()> change) {
  // Off screen there is nothing to animate: the stack changes at once, even during another transition.
  if (!isOnScreen()) {
    change();
    return;
  }
  Application::shared().transitions().request(std::move(change));
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated,
                                              Completion completion) {
  if (!controller) return;
  auto self = sharedAs<NavigationController>();
  requestStackChange([self, controller, animated, completion = std::move(completion)]() mutable {
    const auto& stack = self->children();
    // It refuses a controller that has any parent (another container too) or already sits in this
    // stack.
    if (controller->parent() != nullptr || std::find(stack.begin(), stack.end(), controller) != stack.end()) {
      console::writeLine("Pushing a view controller that is already in a navigation stack is not supported");
      return false;
    }
    auto controllers = stack;
    controllers.push_back(controller);
    return self->replaceStack(std::move(controllers), animated, std::move(completion));
  });
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  // With fewer than two controllers nothing is popped or queued. While the change must wait,
  // nullptr is returned, since the top may differ by then; the count is checked again when it
  // runs.
  if (children().size() < 2) return nullptr;
  auto popped = waitsForTransition() ? nullptr : children().back();
  auto self = sharedAs<NavigationController>();
  requestStackChange([self, animated] {
    if (self->children().size() < 2) return false;
    auto controllers = self->children();
    controllers.pop_back();
    return self->replaceStack(std::move(controllers), animated);
  });
  return popped;
}

// The removed controllers are worked out again when the change runs. The target is held weakly,
// and the change does nothing if the target is gone, not in the stack, or already the top.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController& target, bool animated) {
  auto above = [](const std::vector<std::shared_ptr<ViewController>>& stack, const ViewController& target) {
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == &target; });
    if (it == stack.end()) return std::vector<std::shared_ptr<ViewController>>{};
    return std::vector<std::shared_ptr<ViewController>>(it + 1, stack.end());
  };
  std::vector<std::shared_ptr<ViewController>> popped;
  if (!waitsForTransition()) popped = above(children(), target);
  auto self = sharedAs<NavigationController>();
  auto targetWeak = target.weak_from_this();
  requestStackChange([self, targetWeak, animated, above] {
    auto targetObject = targetWeak.lock();
    if (!targetObject) return false;
    auto& stack = self->children();
    auto removed = above(stack, static_cast<const ViewController&>(*targetObject));
    if (removed.empty()) return false;
    std::vector<std::shared_ptr<ViewController>> controllers(
        stack.begin(), stack.end() - static_cast<std::ptrdiff_t>(removed.size()));
    return self->replaceStack(std::move(controllers), animated);
  });
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (children().empty()) return {};
  // The root is the first child, so everything above it is popped.
  return popToViewController(*children().front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  auto self = sharedAs<NavigationController>();
  // The new list is used as given, with no check for duplicates or controllers held elsewhere.
  requestStackChange([self, controllers = std::move(controllers), animated]() mutable {
    return self->replaceStack(std::move(controllers), animated);
  });
}

}  // namespace platform::ui
