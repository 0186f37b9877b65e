/*
 * Builds the wizard's screens from storyboards and pushes them onto one navigation controller,
 * created lazily with opener at its root and shown by a TestDriver. The constructor registers the
 * application classes and resets the shared application and the analytics client; the destructor
 * resets voice commands and the application again. openNaming and openCounts set a screen's inputs
 * before pushing it, so they are in place when it appears. closeNotice dismisses a presented
 * notice through its okButton. field and labelText find controls by accessibility id.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/setup/NamingOfTargetVCNew.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {

// The wizard's screens from the application's storyboards, on a navigation stack above a screen that
// stands for the one that opened them (home or library), in a fresh container with the real store.
class WizardTest : public AppFixture {
 protected:
  WizardTest() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    platform::telemetry::AnalyticsClient::resetForTesting();
  }
  ~WizardTest() override {
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
  }

  // The naming screen as the home screen opens it (state 0) or as the library opens it for a duplicate;
  // the notice it greets with is closed.
  std::shared_ptr<NamingOfAssVC> openNaming(NamingOfAssState state = NamingOfAssState::createNewAssessment,
                                            std::shared_ptr<Assessment> source = nullptr,
                                            const std::string& storyboardName = "Main") {
    auto naming = instantiate<NamingOfAssVC>(storyboardName, "NamingOfAssVC");
    naming->namingOfAssState = state;
    // True only for the duplicate state, so the default state opens the screen without it.
    naming->typeOfDisplay = state == NamingOfAssState::duplicateAndChangeAssessment;
    naming->selectedAssessment = std::move(source);
    push(naming);
    // The screen is already on the stack here, so closeNotice can compare its top against what is
    // visible.
    closeNotice();
    return naming;
  }

  std::shared_ptr<NumberOfAssementAttributeVC> openCounts(AssessmentCreatingData record,
                                                          bool changeMode = false,
                                                          std::shared_ptr<Assessment> source = nullptr,
                                                          bool duplicateModeChange = false) {
    auto counts = instantiate<NumberOfAssementAttributeVC>("Main", "NumberOfAssementAttributeVC");
    counts->assessment = std::move(record);
    counts->changeMode = changeMode;
    counts->selectedAssessment = std::move(source);
    counts->duplicateModeChange = duplicateModeChange;
    push(counts);
    return counts;
  }

  template <class Screen>
  std::shared_ptr<Screen> instantiate(const std::string& storyboardName, const std::string& identifier) {
    auto storyboard = platform::ui::Storyboard::load(storyboardName);
    // static_pointer_cast does no type check, so identifier must name a scene whose class is
    // Screen.
    return std::static_pointer_cast<Screen>(storyboard->instantiateViewController(identifier));
  }

  void push(const std::shared_ptr<platform::ui::ViewController>& screen) {
    // The first push creates and shows the stack; later pushes reuse it. Resetting navigation, as
    // the target step test does, makes the next push start a new stack.
    if (!navigation) {
      navigation = std::make_shared<platform::ui::NavigationController>(opener);
      driver.show(navigation);
      driver.settle();
    }
    navigation->pushViewController(screen, true);
    // Settling runs the animated push to completion before callers inspect the screen.
    driver.settle();
  }

  void closeNotice() {
    // If the top of the stack is what is visible, nothing is presented over it and there is
    // nothing to close. When the tap fails, ASSERT_TRUE returns from this void method.
    if (driver.visibleViewController() == navigation->viewControllers().back().get()) return;
    ASSERT_TRUE(driver.tap("okButton"));
    driver.settle();
  }

  platform::ui::TextField& field(const std::string& accessibilityId) {
    auto* found = driver.find<platform::ui::TextField>(accessibilityId);
    // Throws instead of returning null, so callers can use the reference directly.
    if (!found) throw std::runtime_error("no field " + accessibilityId);
    return *found;
  }

  std::string labelText(const std::string& accessibilityId) const {
    auto* label = driver.find<platform::ui::Label>(accessibilityId);
    return label ? label->text() : "<none>";
  }

  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::ViewController> opener = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::NavigationController> navigation;
};

}  // namespace ftq::testing
