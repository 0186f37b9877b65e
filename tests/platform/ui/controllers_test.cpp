/*
 * Tests the lifecycle events, navigation pushes and pops, modal presentation styles and the
 * queueing of transitions of view controllers. It also tests how editing ends when a screen leaves
 * or is covered, and how orientation and the device profile set screen sizes. Each
 * RecordingController the fixture makes shares one log vector, and the tests expect entries of the
 * form "name.event". showRoot and showNavigation put a root on screen, let it settle and clear the
 * log, so a test sees only the events it causes. Time moves through UiTest's runUntilIdle and
 * advance, and an animated transition lasts kTransitionDuration on that clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "ui_fixture.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordingController;
using testing::UiTest;

class ControllerTest : public UiTest {
 protected:
  // Held through a shared_ptr so the fixture and every controller it makes write to the same
  // vector.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

  std::shared_ptr<RecordingController> controller(const std::string& name) {
    return std::make_shared<RecordingController>(name, log);
  }
  // Puts `root` on screen as the window's root and forgets the log of getting there.
  std::shared_ptr<RecordingController> showRoot() {
    auto root = controller("root");
    Application::shared().setRootViewController(root);
    // Running until idle lets the root finish appearing before the log is cleared.
    runUntilIdle();
    log->clear();
    return root;
  }
  // Puts a navigation controller with `root` on screen and forgets the log of getting there.
  std::shared_ptr<NavigationController> showNavigation(std::shared_ptr<ViewController> root) {
    auto navigation = std::make_shared<NavigationController>(std::move(root));
    Application::shared().setRootViewController(navigation);
    runUntilIdle();
    log->clear();
    return navigation;
  }
  // Returns what was logged and leaves the log empty in one step, so the next takeLog sees only
  // later events.
  std::vector<std::string> takeLog() { return std::exchange(*log, {}); }
};

TEST_F(ControllerTest, ViewLoadsOnceAndLazily) {
  auto a = controller("a");
  // The view is not loaded until it is first asked for.
  EXPECT_FALSE(a->isViewLoaded());
  View& first = a->view();
  View& second = a->view();
  // A second access returns the same view, and only one didLoad is logged.
  EXPECT_EQ(&first, &second);
  EXPECT_THAT(takeLog(), ElementsAre("a.didLoad"));
}

TEST_F(ControllerTest, RootAppearsWithLayoutBetweenWillAndDidAppear) {
  auto navigation = std::make_shared<NavigationController>(controller("root"));
  Application::shared().setRootViewController(navigation);
  // Loading, willAppear and both layout events happen within setRootViewController; didAppear
  // waits for the next turn.
  EXPECT_THAT(takeLog(), ElementsAre("root.didLoad", "root.willAppear", "root.willLayout", "root.didLayout"));
  runUntilIdle();
  EXPECT_THAT(takeLog(), ElementsAre("root.didAppear"));
  // The visible controller is the navigation's child, not the navigation controller itself.
  EXPECT_EQ(Application::shared().visibleViewController()->parent(), navigation.get());
}

TEST_F(ControllerTest, AnimatedPushTakesTheTransitionTimeOnTheClock) {
  auto navigation = showNavigation(controller("root"));
  navigation->pushViewController(controller("next"), true);
  // The will-events and the stack's growth to two happen at once when the push is made.
  EXPECT_THAT(takeLog(), ElementsAre("root.willDisappear", "next.didLoad", "next.willAppear",
                                     "next.willLayout", "next.didLayout"));
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  // One hundredth of a second before the transition ends, nothing more is logged; the did-events
  // arrive exactly at kTransitionDuration.
  advance(kTransitionDuration - 0.01);
  EXPECT_THAT(takeLog(), IsEmpty());
  advance(0.01);
  EXPECT_THAT(takeLog(), ElementsAre("root.didDisappear", "next.didAppear"));
}

TEST_F(ControllerTest, PopAndPopToRootShowOnlyTheOldAndNewTop) {
  auto root = controller("root");
  auto navigation = showNavigation(root);
  navigation->pushViewController(controller("second"), false);
  navigation->pushViewController(controller("third"), false);
  runUntilIdle();
  takeLog();

  // Without animation the pop still finishes on a later turn, which is why runUntilIdle comes
  // before the log is checked.
  auto popped = navigation->popViewController(false);
  ASSERT_TRUE(popped);
  runUntilIdle();
  EXPECT_THAT(takeLog(), ElementsAre("third.willDisappear", "second.willAppear", "second.willLayout",
                                     "second.didLayout", "third.didDisappear", "second.didAppear"));
  // The popped controller no longer has a parent.
  EXPECT_EQ(popped->parent(), nullptr);

  navigation->pushViewController(controller("fourth"), false);
  runUntilIdle();
  takeLog();
  // popToRoot returns both controllers above the root, but only the top one, fourth, logs its
  // disappearance; second was not on screen.
  auto poppedToRoot = navigation->popToRootViewController(true);
  EXPECT_EQ(poppedToRoot.size(), 2u);
  advance(kTransitionDuration);
  EXPECT_THAT(takeLog(), ElementsAre("fourth.willDisappear", "root.willAppear", "root.willLayout",
                                     "root.didLayout", "fourth.didDisappear", "root.didAppear"));
  EXPECT_EQ(navigation->topViewController(), root.get());
}

// A presentation over the full screen leaves the presenter with no disappear events at all. A
// full-screen one makes the root disappear and takes its view out of the window. In that case
// root.willDisappear comes after the presented controller loads, and root.didDisappear comes last.
TEST_F(ControllerTest, OverFullScreenLeavesThePresenterOnScreenAndFullScreenDoesNot) {
  auto root = showRoot();

  auto over = controller("over");
  over->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  root->present(over, false);
  runUntilIdle();
  EXPECT_THAT(takeLog(), ElementsAre("over.didLoad", "over.willAppear", "over.willLayout", "over.didLayout",
                                     "over.didAppear"));
  over->dismiss(false);
  runUntilIdle();
  EXPECT_THAT(takeLog(), ElementsAre("over.willDisappear", "over.didDisappear"));

  auto full = controller("full");
  full->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
  root->present(full, false);
  runUntilIdle();
  EXPECT_THAT(takeLog(),
              ElementsAre("full.didLoad", "root.willDisappear", "full.willAppear", "full.willLayout",
                          "full.didLayout", "full.didAppear", "root.didDisappear"));
  EXPECT_EQ(root->view().superview(), nullptr);
  full->dismiss(false);
  runUntilIdle();
  EXPECT_THAT(takeLog(), ElementsAre("full.willDisappear", "root.willAppear", "root.willLayout",
                                     "root.didLayout", "full.didDisappear", "root.didAppear"));
  // After the full-screen dismissal the root's view is back in the key window.
  EXPECT_EQ(root->view().superview(), &Application::shared().keyWindow());
}

// The style a controller had when it was presented decides how it is dismissed; a later style
// change applies only to the next presentation.
TEST_F(ControllerTest, APresentationKeepsTheStyleItWasMadeWith) {
  auto root = showRoot();
  auto full = controller("full");
  full->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
  root->present(full, false);
  runUntilIdle();

  // The shown screen presents an alert over itself and, as alert presenters do, changes its own style.
  auto alert = controller("alert");
  alert->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  // This changes full's style while it is on screen over the root.
  full->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  full->present(alert, false);
  runUntilIdle();
  alert->dismiss(false);
  runUntilIdle();
  log->clear();

  // The dismissal still behaves as full-screen: the root goes through the whole appear sequence.
  full->dismiss(false);
  runUntilIdle();
  EXPECT_THAT(takeLog(), ElementsAre("full.willDisappear", "root.willAppear", "root.willLayout",
                                     "root.didLayout", "full.didDisappear", "root.didAppear"));
  EXPECT_EQ(root->view().superview(), &Application::shared().keyWindow()) << "no blank window";
  EXPECT_EQ(full->modalPresentationStyle(), ModalPresentationStyle::overFullScreen)
      << "the change governs the next presentation";

  // Now the new style applies, so the root's view stays in the window.
  root->present(full, false);
  runUntilIdle();
  EXPECT_EQ(root->view().superview(), &Application::shared().keyWindow()) << "now presented over the root";
}

TEST_F(ControllerTest, PresentingFromAChildPresentsFromTheNavigationController) {
  auto child = controller("child");
  auto navigation = showNavigation(child);
  auto alert = controller("alert");
  alert->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  // Asking a child to present makes its navigation controller the presenter.
  child->present(alert, true);
  EXPECT_EQ(navigation->presentedViewController(), alert.get());
  EXPECT_EQ(alert->presentingViewController(), navigation.get());
  // The alert counts as being presented until the animation has run its full time.
  EXPECT_TRUE(alert->isBeingPresented());
  advance(kTransitionDuration);
  EXPECT_FALSE(alert->isBeingPresented());
  EXPECT_EQ(Application::shared().topPresentedViewController(), alert.get());
  // Dismissing from the child dismisses what its navigation controller presents.
  child->dismiss(false);
  runUntilIdle();
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
  EXPECT_EQ(alert->presentingViewController(), nullptr);
}

TEST_F(ControllerTest, CompletionsRunOnlyWhenTheTransitionHasEnded) {
  auto root = showRoot();
  auto alert = controller("alert");
  alert->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  double presentedAt = -1;
  root->present(alert, true, [&] { presentedAt = MainQueue::shared().now(); });
  double start = MainQueue::shared().now();
  // runUntilIdle does not move the clock, so the animated presentation has not ended yet and the
  // completion has not run.
  runUntilIdle();
  EXPECT_EQ(presentedAt, -1);
  advance(1.0);
  // Although the clock was moved by 1.0, the completion records the end of the transition, exactly
  // kTransitionDuration after the start.
  EXPECT_NEAR(presentedAt - start, kTransitionDuration, 1e-6);

  // Without animation: not during the call, but on the next turn.
  bool dismissed = false;
  // Even an unanimated dismissal runs its completion only on a later turn; until then the alert is
  // still presented and is marked as being dismissed.
  alert->dismiss(false, [&] { dismissed = true; });
  EXPECT_FALSE(dismissed);
  EXPECT_EQ(root->presentedViewController(), alert.get());  // still there while it closes
  EXPECT_TRUE(alert->isBeingDismissed());
  runUntilIdle();
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, RequestsDuringATransitionWaitAndRunInOrder) {
  auto root = controller("root");
  auto navigation = showNavigation(root);
  auto first = controller("first");
  first->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  auto second = controller("second");
  second->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  std::vector<std::string> order;

  // The dismissal, the second presentation and the push all arrive while this animated
  // presentation runs, so all three wait; that is the count of 3.
  root->present(first, true, [&] { order.push_back("first presented"); });
  // While it animates in: dismiss it, then present another. Both wait.
  first->dismiss(false, [&] { order.push_back("first dismissed"); });
  root->present(second, false, [&] { order.push_back("second presented"); });
  navigation->pushViewController(controller("pushed"), false);
  EXPECT_EQ(Application::shared().transitions().waitingCount(), 3u);

  // Nothing completes before the first transition's time is up, and first stays presented.
  advance(kTransitionDuration - 0.01);
  EXPECT_THAT(order, IsEmpty());
  EXPECT_EQ(navigation->presentedViewController(), first.get());
  // The waiting ones have no animation: each ends on the turn after it starts.
  advance(0.01);
  // Completions run in the order the requests were made.
  EXPECT_THAT(order, ElementsAre("first presented", "first dismissed", "second presented"));
  EXPECT_EQ(navigation->presentedViewController(), second.get());
  // The queued push has also run, so the stack holds two controllers and the queue is idle.
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_FALSE(Application::shared().transitions().isBusy());
}

TEST_F(ControllerTest, ARequestMadeInACompletionRunsAfterThatTransition) {
  auto root = showRoot();
  auto alert = controller("alert");
  alert->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  auto next = controller("next");
  next->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  root->present(alert, false);
  runUntilIdle();
  // The presentation asked for inside the completion is queued behind the dismissal that runs it.
  alert->dismiss(false, [&] { root->present(next, false); });
  runUntilIdle();
  // The second turn gives that queued presentation its chance to run.
  runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), next.get());
}

TEST_F(ControllerTest, PresentingTwiceFromTheSamePresenterIsRefused) {
  auto root = showRoot();
  auto a = controller("a");
  auto b = controller("b");
  bool bPresented = false;
  // Capture starts before both calls, so the refusal's message is among the captured lines.
  console::beginCapture();
  root->present(a, false);
  // root is already presenting a, so this request is refused and its completion never runs.
  root->present(b, false, [&] { bPresented = true; });
  runUntilIdle();
  runUntilIdle();
  auto lines = console::endCapture();
  EXPECT_EQ(root->presentedViewController(), a.get());
  EXPECT_FALSE(bPresented);
  ASSERT_FALSE(lines.empty());
  // The refusal is the last line written, and it mentions "already presenting".
  EXPECT_NE(lines.back().find("already presenting"), std::string::npos);
}

TEST_F(ControllerTest, DismissingAChainRemovesEveryControllerAboveThePresenter) {
  auto root = showRoot();
  auto a = controller("a");
  auto b = controller("b");
  root->present(a, false);
  runUntilIdle();
  a->present(b, false);
  runUntilIdle();
  takeLog();
  // Dismissing from root removes both a and the controller a presented. Will-events run from the
  // top down, then did-events in the same order.
  root->dismiss(false);
  runUntilIdle();
  EXPECT_THAT(takeLog(),
              ElementsAre("b.willDisappear", "a.willDisappear", "b.didDisappear", "a.didDisappear"));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  // Afterwards the window holds a single subview.
  EXPECT_EQ(Application::shared().keyWindow().subviews().size(), 1u);
}

TEST_F(ControllerTest, AScreenLeavingWhileItsTextIsEditedEndsTheEditingFirst) {
  // Popped from its navigation stack or dismissed: the keyboard goes away before the screen does.
  for (const bool popped : {true, false}) {
    // Each pass builds a new root, navigation controller and editing screen; the final advance
    // ends the animation before the next pass.
    SCOPED_TRACE(popped ? "popped" : "dismissed");
    auto root = controller("root");
    auto navigation = showNavigation(root);
    auto editing = controller("editing");
    auto memo = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    editing->view().addSubview(memo);
    if (popped) {
      navigation->pushViewController(editing, false);
    } else {
      editing->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
      root->present(editing, false);
    }
    runUntilIdle();
    // The text view must take first responder status for the keyboard-hide order to be tested.
    ASSERT_TRUE(memo->becomeFirstResponder());
    auto observer = NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillHideNotification, [&](const Notification&) { log->push_back("keyboardWillHide"); });
    takeLog();

    if (popped) {
      navigation->popViewController(true);
    } else {
      editing->dismiss(true);
    }
    // Checked straight after the call, before any time passes: editing has already ended within
    // the pop or dismiss call.
    EXPECT_FALSE(memo->isFirstResponder());
    EXPECT_EQ(Application::shared().firstResponder(), nullptr);
    const auto leaving = takeLog();
    ASSERT_GE(leaving.size(), 2u);
    // The keyboard-hide notification comes before the leaving screen's willDisappear.
    EXPECT_EQ(leaving[0], "keyboardWillHide");
    EXPECT_EQ(leaving[1], "editing.willDisappear");
    advance(kTransitionDuration);
  }
}

TEST_F(ControllerTest, AScreenCoveredWhileItsTextIsEditedEndsTheEditingFirst) {
  // A screen pushed over it, or presented over its whole screen: its view leaves the window, and the
  // keyboard goes with it before the screen starts to disappear.
  for (const bool pushed : {true, false}) {
    // Here the editing screen stays on the stack or under the presentation, but the cover still
    // ends its editing.
    SCOPED_TRACE(pushed ? "pushed over" : "presented over");
    auto editing = controller("editing");
    auto navigation = showNavigation(editing);
    auto memo = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    editing->view().addSubview(memo);
    runUntilIdle();
    ASSERT_TRUE(memo->becomeFirstResponder());
    auto observer = NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillHideNotification, [&](const Notification&) { log->push_back("keyboardWillHide"); });
    takeLog();

    auto cover = controller("cover");
    if (pushed) {
      navigation->pushViewController(cover, true);
    } else {
      cover->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
      navigation->present(cover, true);
    }
    EXPECT_FALSE(memo->isFirstResponder());
    EXPECT_EQ(Application::shared().firstResponder(), nullptr);
    const auto covering = takeLog();
    ASSERT_FALSE(covering.empty());
    // Again the keyboard hides first, before any other logged event.
    EXPECT_EQ(covering[0], "keyboardWillHide");
    advance(kTransitionDuration);
  }
}

TEST_F(ControllerTest, SupportedOrientationsFollowTheIdiomAndTheTopController) {
  struct LandscapeOnPhone : ViewController {
    // The answer depends on the idiom at the moment it is asked, so the same controller answers
    // differently on a phone and on a pad.
    std::uint32_t supportedInterfaceOrientations() const override {
      return Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::phone ? kOrientationLandscape
                                                                                     : kOrientationPortrait;
    }
  };
  auto root = std::make_shared<ViewController>();
  Application::shared().setRootViewController(root);
  runUntilIdle();
  // With only a plain root controller, the application reports kOrientationAllButUpsideDown.
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(), kOrientationAllButUpsideDown);
  auto alert = std::make_shared<LandscapeOnPhone>();
  root->present(alert, false);
  runUntilIdle();
  // The presented controller on top now decides the supported orientations.
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(), 24u);
  Application::shared().setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  // After the idiom switch the same top controller is asked again, with no new presentation, and
  // the windows take the pad's size.
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(), 2u);
  EXPECT_EQ(Application::shared().keyWindow().frame().size, (Size{768, 1024}));
  EXPECT_EQ(alert->view().frame().size, (Size{768, 1024}));
}

// The device profile's model is the device: its screen's pixels held upright, whichever way the interface
// is turned. The screens keep the idiom's usual size in points, for which the storyboards are laid out.
TEST_F(ControllerTest, TheDeviceModelGivesTheScreensPixels) {
  // Each case names an idiom, a model string and the upright pixel size expected for them.
  struct Case {
    const char* idiom;
    const char* model;
    Size pixels;
  };
  // Per the table, an empty model, an unlisted one or one of the other idiom falls back to the
  // idiom's default pixels: 1170x2532 on a phone, 1536x2048 on a pad.
  const Case cases[] = {{"phone", "", {1170, 2532}},          {"phone", "iPhone7,2", {750, 1334}},
                        {"phone", "iPhone12,8", {750, 1334}}, {"phone", "iPhone5,3", {640, 1136}},
                        {"phone", "iPhone10,2", {1080, 1920}}, {"phone", "iPhone99,1", {1170, 2532}},
                        {"phone", "iPad8,1", {1170, 2532}},    {"pad", "", {1536, 2048}},
                        {"pad", "iPad8,1", {1668, 2388}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.idiom) + " " + c.model);
    DeviceProfile profile;
    profile.idiom = c.idiom;
    profile.model = c.model;
    DeviceProfile::setForTesting(profile);
    // The application is reset after the profile is set so it reads the new profile.
    Application::shared().reset();
    EXPECT_EQ(Application::shared().nativeBounds(), Rect(Point{}, c.pixels));
    // The size in points ignores the model: 768x1024 on a pad and 844x390 on a phone.
    EXPECT_EQ(Application::shared().screenSize(),
              profile.isPad() ? (Size{768, 1024}) : (Size{844, 390}));
  }
  DeviceProfile::resetForTesting();
  Application::shared().reset();
  Application::shared().setDeviceOrientation(DeviceOrientation::portrait);
  // Once the profile is reset, the native bounds are the phone default and stay upright even with
  // the device turned to portrait.
  EXPECT_EQ(Application::shared().nativeBounds(), Rect(0, 0, 1170, 2532)) << "upright whatever the turn";
}

TEST_F(ControllerTest, TheInterfaceTurnsWithTheDeviceWhereTheControllerOnTopAllowsIt) {
  auto& application = Application::shared();
  // The test starts with the device in landscapeLeft and the interface in landscapeRight.
  EXPECT_EQ(application.deviceOrientation(), DeviceOrientation::landscapeLeft);
  EXPECT_EQ(application.interfaceOrientation(), InterfaceOrientation::landscapeRight);
  auto navigation = showNavigation(controller("bottom"));
  navigation->pushViewController(controller("top"), false);
  runUntilIdle();
  log->clear();
  int changes = 0;
  auto observer = NotificationCenter::defaultCenter().addObserver(
      kDeviceOrientationDidChangeNotification, [&](const Notification&) { ++changes; });

  // Landscape the other way round: the same size, told to every controller of the stack.
  application.setDeviceOrientation(DeviceOrientation::landscapeRight);
  EXPECT_EQ(application.interfaceOrientation(), InterfaceOrientation::landscapeLeft);
  EXPECT_THAT(takeLog(), ElementsAre("bottom.willTransitionTo 844x390", "top.willTransitionTo 844x390"));
  // The notification fires once for this turn.
  EXPECT_EQ(changes, 1);
  // Upright: the screen takes the upright size.
  application.setDeviceOrientation(DeviceOrientation::portrait);
  EXPECT_EQ(application.interfaceOrientation(), InterfaceOrientation::portrait);
  EXPECT_EQ(application.screenSize(), (Size{390, 844}));
  EXPECT_EQ(navigation->view().frame().size, (Size{390, 844}));
  // Each controller is told of the upright size, starting with the bottom of the stack.
  EXPECT_EQ(takeLog().front(), "bottom.willTransitionTo 390x844");
  // Upside down is not allowed on a phone; lying flat turns nothing; the same orientation again is no change.
  for (auto orientation : {DeviceOrientation::portraitUpsideDown, DeviceOrientation::faceUp,
                           DeviceOrientation::faceUp}) {
    application.setDeviceOrientation(orientation);
    EXPECT_EQ(application.interfaceOrientation(), InterfaceOrientation::portrait);
  }
  // The count reaches 4 from landscapeRight, portrait, upside down and the first faceUp; the
  // repeated faceUp posts nothing.
  EXPECT_EQ(changes, 4);

  // A screen that allows landscape only keeps the interface as it is when the device turns upright.
  struct LandscapeOnly : ViewController {
    std::uint32_t supportedInterfaceOrientations() const override { return kOrientationLandscape; }
  };
  application.setDeviceOrientation(DeviceOrientation::landscapeLeft);
  navigation->present(std::make_shared<LandscapeOnly>(), false);
  runUntilIdle();
  log->clear();
  application.setDeviceOrientation(DeviceOrientation::portrait);
  // With a landscape-only screen on top, the interface stays landscape, the size stays 844x390 and
  // no controller is told of a transition.
  EXPECT_EQ(application.interfaceOrientation(), InterfaceOrientation::landscapeRight);
  EXPECT_EQ(application.screenSize(), (Size{844, 390}));
  EXPECT_THAT(takeLog(), IsEmpty());
}

}  // namespace
}  // namespace platform::ui
