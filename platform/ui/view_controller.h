#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/object.h"
#include "platform/ui/view.h"

namespace platform::ui {

class NavigationController;
class Storyboard;
class StoryboardSegue;
struct SceneDescription;

// An animated push, pop, present or dismiss takes this long on the main queue's clock; one without
// animation completes on the next turn of the queue.
inline constexpr double kTransitionDuration = 0.35;

enum class ModalPresentationStyle {
  automatic,
  fullScreen,
  pageSheet,
  formSheet,
  currentContext,
  overFullScreen,
  overCurrentContext,
  popover,
};
std::optional<ModalPresentationStyle> modalPresentationStyleNamed(std::string_view name);
// Whether the presenter's view leaves the screen (and the presenter disappears) under this style.
bool coversPresenter(ModalPresentationStyle style);

// The platform's interface-orientation mask bits.
enum InterfaceOrientationMask : std::uint32_t {
  kOrientationPortrait = 1 << 1,
  kOrientationPortraitUpsideDown = 1 << 2,
  kOrientationLandscapeRight = 1 << 3,
  kOrientationLandscapeLeft = 1 << 4,
  kOrientationLandscape = kOrientationLandscapeLeft | kOrientationLandscapeRight,
  kOrientationAllButUpsideDown = kOrientationPortrait | kOrientationLandscape,
  kOrientationAll = kOrientationAllButUpsideDown | kOrientationPortraitUpsideDown,
};

// Where a controller is in its appearance: the platform's callbacks move it around this cycle.
enum class AppearanceState { disappeared, appearing, appeared, disappearing };

// A screen: owns its root view, loaded once and lazily (from its storyboard scene when it has one), and
// hears the platform's lifecycle callbacks in the platform's order. Controllers live in shared pointers.
class ViewController : public Object {
 public:
  using Completion = std::function<void()>;

  ViewController();
  ~ViewController() override;
  std::string_view platformClassName() const override { return "ViewController"; }

  // The root view, loaded on first use: loadView, then viewDidLoad.
  View& view();
  std::shared_ptr<View> viewPointer();
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded();
  // Makes the root view: the storyboard scene's views when there is one, else an empty view.
  virtual void loadView();
  void setView(std::shared_ptr<View> view);

  // Lifecycle callbacks: override; the platform calls them.
  virtual void awakeFromNib() {}
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // A touch on the screen's view that no control or recogniser took: it begins, then ends or is
  // cancelled (a recogniser took it over).
  virtual void touchesBegan() {}
  virtual void touchesEnded() {}
  virtual void touchesCancelled() {}

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

  // Containment.
  ViewController* parent() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  void addChild(std::shared_ptr<ViewController> child);
  void removeFromParent();
  // The nearest navigation controller among this controller and its parents.
  NavigationController* navigationController();
  // The outermost parent (this controller when it has none).
  ViewController& rootParent();

  // Modal presentation. Requests wait while another transition runs and then start in order; the
  // completion runs when the transition has ended, on a later turn of the main queue.
  void present(std::shared_ptr<ViewController> controller, bool animated, Completion completion = {});
  // Dismisses what this controller presents or, when it presents nothing, this controller itself.
  void dismiss(bool animated, Completion completion = {});
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParent() const { return movingToParent_; }
  bool isMovingFromParent() const { return movingFromParent_; }

  // Supported orientations; by default all but upside down on a phone and all on a tablet.
  virtual std::uint32_t supportedInterfaceOrientations() const;
  // The screen is about to take this size, as the interface turns with the device; by default the
  // controller tells its children.
  virtual void viewWillTransitionToSize(Size size);

  // Storyboards.
  const std::shared_ptr<Storyboard>& storyboard() const { return storyboard_; }
  const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }
  // Runs the segue of this controller's scene (prepare, then show or present). Throws when the scene has
  // no segue of that name: a programming error. While a segue of this controller is under way (until its
  // show or present has ended, or was refused), another one is not performed.
  void performSegue(const std::string& identifier, Object* sender);
  // Asked only for segues a control of the scene triggers, not for performSegue from code.
  virtual bool shouldPerformSegue(const std::string& identifier, Object* sender) { return true; }
  virtual void prepare(StoryboardSegue& segue, Object* sender) {}
  // Shows a controller in the navigation controller when there is one, else presents it.
  void show(std::shared_ptr<ViewController> controller, Object* sender);

  // Appearance, as containers forward it to their children.
  AppearanceState appearanceState() const { return appearance_; }
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  // Set by the storyboard that instantiates the controller.
  void attachToStoryboard(std::shared_ptr<Storyboard> storyboard, const SceneDescription* scene);
  const SceneDescription* scene() const { return scene_; }

  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }

 protected:
  // The children that appear and disappear with this controller.
  virtual std::vector<ViewController*> appearanceChildren() const;
  // Makes `children` this controller's children in that order; others let go of them first.
  void replaceChildren(std::vector<std::shared_ptr<ViewController>> children);
  void setMovingToParent(bool moving) { movingToParent_ = moving; }
  void setMovingFromParent(bool moving) { movingFromParent_ = moving; }

 private:
  friend class PresentationTransitions;
  friend class NavigationController;

  std::shared_ptr<View> view_;
  std::string title_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::automatic;
  // The style of the presentation that shows this controller now; dismissing it undoes that one.
  ModalPresentationStyle stylePresentedWith_ = ModalPresentationStyle::automatic;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool movingToParent_ = false;
  bool movingFromParent_ = false;
  AppearanceState appearance_ = AppearanceState::disappeared;
  bool appearanceAnimated_ = false;
  std::shared_ptr<Storyboard> storyboard_;
  const SceneDescription* scene_ = nullptr;
  std::string storyboardIdentifier_;
  std::weak_ptr<const bool> segueUnderWay_;
};

}  // namespace platform::ui
