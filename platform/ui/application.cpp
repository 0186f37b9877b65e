/*
 * Keeps the application's shared state and orders its transitions. Window holds the system views
 * above any subview added after them. TransitionQueue runs one start at a time, and the next one
 * starts when a start returns false or when finish() is called. Application is the one instance:
 * reset() takes the idiom from the device profile, lets startDevice set the orientations and the
 * screen size, and then builds a window of that size. A turn of the device goes through
 * turnInterfaceToDevice, which tells the presented chain, resizes the window and schedules a
 * layout pass. setRootViewController runs as a queued transition that ends on the next turn of the
 * main queue.
 */
#include "platform/ui/application.h"

#include "platform/foundation/device_profile.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/application_state.h"
#include "platform/ui/navigation_controller.h"

namespace platform::ui {

void Window::addSystemView(std::shared_ptr<View> view) {
  // Views that are gone are pruned on each add, so the list does not grow with dead entries.
  std::erase_if(systemViews_, [](const auto& weak) { return weak.expired(); });
  systemViews_.push_back(view);
  addSubview(std::move(view));
}

void Window::didAddSubview(View& subview) {
  for (const auto& weak : systemViews_) {
    auto system = weak.lock();
    // Each live system view still in this window is brought back to the front, so a screen added
    // later stays beneath it. The view just added is skipped.
    if (system && system.get() != &subview && system->superview() == this) bringSubviewToFront(*system);
  }
}

// TransitionQueue

void TransitionQueue::request(std::function<bool()> start) {
  waiting_.push_back(std::move(start));
  if (!busy_) startNext();
}

void TransitionQueue::startNext() {
  // Several starts can run in one call. For example, with three waiting, a first start that
  // returns false frees the queue, a second that returns true holds it, and the third waits for
  // finish().
  while (!busy_ && !waiting_.empty()) {
    auto start = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    // A start that completes or refuses at once frees the queue for the next request.
    if (!start()) busy_ = false;
  }
}

void TransitionQueue::finish(const std::function<void()>& completion) {
  // Requests made by the completion wait behind the ones that were already waiting.
  if (completion) completion();
  busy_ = false;
  startNext();
}

void TransitionQueue::clear() {
  // Waiting starts are dropped without running.
  busy_ = false;
  waiting_.clear();
}

// Application

Application& Application::shared() {
  // Created on the first call; the constructor runs reset().
  static Application application;
  return application;
}

Application::Application() {
  reset();
}

void Application::startDevice(const std::string& model) {
  nativeSize_ = nativeScreenSizeOfModel(model, idiom_);
  const bool phone = idiom_ == UserInterfaceIdiom::phone;
  deviceOrientation_ = phone ? DeviceOrientation::landscapeLeft : DeviceOrientation::portrait;
  interfaceOrientation_ = *interfaceOrientationFor(deviceOrientation_);
  screenSize_ = screenSizeIn(interfaceOrientation_);
}

Size Application::screenSizeIn(InterfaceOrientation orientation) const {
  const Size upright = usualScreenSize(idiom_);
  // An upright 100×200 screen becomes 200×100 in landscape.
  return isLandscape(orientation) ? Size{upright.height, upright.width} : upright;
}

void Application::reset() {
  // Waiting transitions are dropped first, so none of them runs against the fresh state.
  transitions_.clear();
  root_.reset();
  DeviceProfile profile = DeviceProfile::current();
  idiom_ = profile.isPad() ? UserInterfaceIdiom::pad : UserInterfaceIdiom::phone;
  startDevice(profile.model);
  // The window is made after startDevice, so its frame takes the new screen size.
  window_ = std::make_shared<Window>(Rect(Point{}, screenSize_));
  boldText_ = profile.boldText;
  idleTimerDisabled_ = false;
  resetApplicationActive();
  openedURLs_.clear();
  firstResponder_ = nullptr;
  layoutPassScheduled_ = false;
}

void Application::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
  idiom_ = idiom;
  // The same model is started again under the new idiom, and the existing window is resized to
  // match.
  startDevice(DeviceProfile::current().model);
  setScreenSize(screenSize_);
}

void Application::setScreenSize(Size size) {
  screenSize_ = size;
  window_->setFrame(Rect(Point{}, size));
}

void Application::setDeviceOrientation(DeviceOrientation orientation) {
  // Setting the same orientation again posts nothing.
  if (orientation == deviceOrientation_) return;
  deviceOrientation_ = orientation;
  NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
  turnInterfaceToDevice();
}

void Application::turnInterfaceToDevice() {
  const auto wanted = interfaceOrientationFor(deviceOrientation_);
  // The device orientation and the notification have already changed, but the interface keeps its
  // orientation when none matches the device or the top controller does not allow the match.
  if (!wanted || *wanted == interfaceOrientation_) return;
  if ((supportedInterfaceOrientations() & orientationMaskBit(*wanted)) == 0) return;
  interfaceOrientation_ = *wanted;
  const Size size = screenSizeIn(*wanted);
  // Each controller in the presented chain hears the new size before the window takes it.
  for (ViewController* shown = root_.get(); shown != nullptr; shown = shown->presentedViewController()) {
    shown->viewWillTransitionToSize(size);
  }
  setScreenSize(size);
  scheduleLayoutPass();
}

void Application::setRootViewController(std::shared_ptr<ViewController> controller) {
  transitions_.request([this, controller = std::move(controller)] {
    auto old = root_;
    // Setting the same root again returns false, so the queue moves on at once. A null root
    // removes the old view, ends its disappearance at once and frees the queue.
    if (old == controller) return false;
    if (old) {
      old->beginAppearanceTransition(false, false);
      if (old->isViewLoaded()) old->view().removeFromSuperview();
    }
    root_ = controller;
    if (!controller) {
      if (old) old->endAppearanceTransition();
      return false;
    }
    auto view = controller->viewPointer();
    view->setFrame(window_->bounds());
    view->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    // Index 0 puts the root's view beneath presented views and system views.
    window_->insertSubview(view, 0);
    controller->beginAppearanceTransition(true, false);
    view->layoutIfNeeded();
    // Both appearances end, and the queue frees, on the next turn; requests made in between wait.
    MainQueue::shared().async([this, old, controller] {
      if (old) old->endAppearanceTransition();
      controller->endAppearanceTransition();
      transitions_.finish({});
    });
    return true;
  });
}

ViewController* Application::topPresentedViewController() const {
  ViewController* top = root_.get();
  while (top != nullptr && top->presentedViewController() != nullptr) top = top->presentedViewController();
  return top;
}

ViewController* Application::visibleViewController() const {
  ViewController* top = topPresentedViewController();
  // Goes down through nested navigation controllers and stops at one with an empty stack.
  while (auto* navigation = dynamic_cast<NavigationController*>(top)) {
    if (navigation->topViewController() == nullptr) break;
    top = navigation->topViewController();
  }
  return top;
}

std::uint32_t Application::supportedInterfaceOrientations() const {
  // The topmost controller that fills the screen decides, as the platform asks it.
  ViewController* top = topPresentedViewController();
  return top != nullptr ? top->supportedInterfaceOrientations() : kOrientationAll;
}

void Application::openURL(const std::string& url, std::map<std::string, std::string> options,
                          std::function<void(bool)> completion) {
  openedURLs_.push_back(url);
  // The completion is always called with true, on the next turn.
  if (completion) MainQueue::shared().async([completion = std::move(completion)] { completion(true); });
}

bool Application::canOpenURL(const std::string& url) const {
  // Any string with a colon counts, kOpenSettingsURLString among them.
  return url.find(':') != std::string::npos;
}

void Application::scheduleLayoutPass() {
  // A pass that was dropped with the queue's tasks (a test switching clocks) no longer counts as pending.
  if (layoutPassScheduled_ && MainQueue::shared().pendingTaskCount() > 0) return;
  layoutPassScheduled_ = true;
  MainQueue::shared().async([this] {
    // Cleared before the layout runs, so a layout that schedules another pass gets a new one.
    layoutPassScheduled_ = false;
    window_->layoutIfNeeded();
  });
}

}  // namespace platform::ui
