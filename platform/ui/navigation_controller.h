#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {

// A stack of screens, the top one shown. Changes of the stack take effect when their transition starts
// (at once unless another transition runs); the appearance callbacks and the end come as for
// presentation. A request that has to wait answers with nothing popped.
class NavigationController : public ViewController {
 public:
  NavigationController() = default;
  explicit NavigationController(std::shared_ptr<ViewController> root);
  std::string_view platformClassName() const override { return "NavigationController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
  ViewController* topViewController() const;
  // The top of the stack, or what the navigation controller presents when it presents something.
  ViewController* visibleViewController() const;

  // `completion` runs when the push has ended: after its transition, or at once when nothing animates
  // (off screen). A refused push never runs it.
  void pushViewController(std::shared_ptr<ViewController> controller, bool animated,
                          Completion completion = {});
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController& controller,
                                                                   bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

  bool isNavigationBarHidden() const { return navigationBarHidden_; }
  void setNavigationBarHidden(bool hidden) { navigationBarHidden_ = hidden; }

  void loadView() override;

 protected:
  std::vector<ViewController*> appearanceChildren() const override;

 private:
  // Replaces the stack by `controllers` now: the old top leaves and the new top comes in, with
  // appearance callbacks when the navigation controller is on screen. False when nothing needs to wait.
  // `completion` runs when the change has ended.
  bool replaceStack(std::vector<std::shared_ptr<ViewController>> controllers, bool animated,
                    Completion completion = {});
  void showTopView();
  bool isOnScreen() const;
  bool waitsForTransition() const;
  // Runs a change of the stack now when off screen, else through the transition queue.
  void requestStackChange(std::function<bool()> change);

  bool navigationBarHidden_ = false;
};

}  // namespace platform::ui
