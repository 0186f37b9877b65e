/*
 * Drives the conditions-of-use screen as the start screen shows it: pushed over a plain screen in
 * a navigation controller, with its process exit replaced by a recorder. The tests tap the check
 * box and the accept and reject buttons by accessibility identifier. They then read the screen's
 * outlets, the stored defaults and the top of the navigation stack. Ticking the box is what
 * enables both buttons; accepting stores the accepted version and opens home, and rejecting ends
 * in an alert with no way back. A separate group pins how colorFromHex reads hex text, including
 * the inputs that fall back to the system grey.
 */
#include <gmock/gmock.h>

#include "FTQ/shell/COUController.h"
#include "FTQ/shell/HomeVC.h"
#include "platform/ui/alert_controller.h"
#include "start_road_fixture.h"

namespace ftq::testing {
namespace {

using platform::ui::Button;
using platform::ui::Color;

class ConditionsOfUse : public StartRoadTest {
 protected:
  // The conditions as the start screen opens them: pushed over another screen.
  std::shared_ptr<COUController> showConditions() {
    auto storyboard = platform::ui::Storyboard::load("Main");
    // A plain screen sits below, so the conditions are second on the stack as when the start
    // screen pushes them, and popping them later has somewhere to return to.
    auto below = std::make_shared<platform::ui::ViewController>();
    navigation = std::make_shared<platform::ui::NavigationController>(below);
    driver.show(navigation);
    auto screen =
        std::static_pointer_cast<COUController>(storyboard->instantiateViewController("COUController"));
    // Replacing exitProcess makes the tap that would end the process record its status here
    // instead, so the reject test can check for status 0 and the test binary keeps running.
    screen->exitProcess = [this](int status) { exitStatuses.push_back(status); };
    navigation->pushViewController(screen, true);
    driver.settle();
    return screen;
  }

  // Walks the whole view tree, not only direct subviews, so a box added again when the screen
  // reappears is counted wherever it was placed.
  int checkBoxesOnScreen(COUController& screen) {
    int count = 0;
    screen.view().forEachInTree([&count](platform::ui::View& view) {
      if (view.accessibilityIdentifier() == "couCheckBox") ++count;
    });
    return count;
  }

  // Dereferences the optional at once, so the named colour must exist; disabled buttons and failed
  // hex parses are both compared against it.
  static Color systemGray() { return *Color::named("systemGray"); }

  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::vector<int> exitStatuses;
};

TEST_F(ConditionsOfUse, ShowsTheTextWithTheBoxUnderItAndWaitsForTheTick) {
  auto screen = showConditions();
  EXPECT_EQ(screen->conditionLabel.lock()->text(), "Conditions of use");
  auto text = screen->textViewObject.lock();
  EXPECT_FALSE(text->isEditable());
  EXPECT_TRUE(text->text().starts_with("1. Scope"));
  ASSERT_NE(screen->checkBoxButton, nullptr);
  // Two levels up from the button is the text view itself, so the box lies inside the scrolled
  // content rather than floating over it.
  EXPECT_EQ(screen->checkBoxButton->superview()->superview(), text.get()) << "the box scrolls with the text";
  EXPECT_EQ(screen->checkBoxButton->image(platform::ui::kControlStateNormal), "COUUnCheckBox");
  EXPECT_EQ(screen->checkBoxButton->image(platform::ui::kControlStateSelected), "COUCheckBox");
  EXPECT_NE(driver.findByText("I have read and agree to the conditions of use."), nullptr);

  auto accept = screen->acceptButton.lock();
  EXPECT_FALSE(accept->isUserInteractionEnabled()) << "nothing to accept before the box is ticked";
  EXPECT_EQ(accept->backgroundColor(), systemGray());
  // A tap on the disabled button must change nothing: no version is stored and the conditions stay
  // on top.
  driver.tap("acceptButton");
  EXPECT_FALSE(defaults().contains("COUAcceptedVersion"));
  EXPECT_EQ(topScreenAs<COUController>(), screen.get());
}

TEST_F(ConditionsOfUse, TickingTwiceGreysBothButtonsAgain) {
  auto screen = showConditions();
  auto accept = screen->acceptButton.lock();
  auto reject = screen->rejectButton.lock();
  ASSERT_TRUE(driver.tap("couCheckBox"));
  EXPECT_TRUE(screen->checkBoxButton->isSelected());
  EXPECT_TRUE(accept->isUserInteractionEnabled());
  EXPECT_TRUE(reject->isUserInteractionEnabled());
  EXPECT_EQ(accept->backgroundColor(), COUController::colorFromHex("#a3cf7c"));
  EXPECT_EQ(reject->backgroundColor(), COUController::colorFromHex("#ee7a67"));

  // The second tap unticks the box, and both buttons must go back to the disabled grey state they
  // had before any tick, not keep their colours.
  ASSERT_TRUE(driver.tap("couCheckBox"));
  EXPECT_FALSE(screen->checkBoxButton->isSelected());
  EXPECT_EQ(screen->checkBoxButton->image(platform::ui::kControlStateNormal), "COUUnCheckBox");
  for (const auto& button : {accept, reject}) {
    EXPECT_FALSE(button->isUserInteractionEnabled());
    EXPECT_EQ(button->backgroundColor(), systemGray());
  }
}

TEST_F(ConditionsOfUse, AcceptingStoresTheVersionAndOpensHome) {
  auto screen = showConditions();
  EXPECT_FALSE(delegate.isConditionsOfUseAccepted());
  driver.tap("couCheckBox");
  ASSERT_TRUE(driver.tap("acceptButton"));
  driver.settle();
  // Accepting writes the version under COUAcceptedVersion, and the delegate's accepted check reads
  // true only after that write.
  EXPECT_EQ(defaults().string("COUAcceptedVersion"), "3.1");
  EXPECT_TRUE(delegate.isConditionsOfUseAccepted());
  EXPECT_NE(topScreenAs<HomeVC>(), nullptr);
}

TEST_F(ConditionsOfUse, RejectingAsksOnceMoreThenEndsTheProcess) {
  auto screen = showConditions();
  driver.tap("couCheckBox");
  ASSERT_TRUE(driver.tap("rejectButton"));
  driver.settle();
  auto* alert = driver.visibleAs<platform::ui::AlertController>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Conditions not accepted");
  ASSERT_EQ(alert->actions().size(), 1u) << "there is no way back";
  EXPECT_EQ(alert->actions()[0]->style(), platform::ui::AlertAction::Style::destructive);
  // Showing the alert ends nothing by itself; the exit is asked for only by the alert's single
  // action.
  EXPECT_TRUE(exitStatuses.empty());
  ASSERT_TRUE(driver.tapText("Close the application"));
  driver.settle();
  EXPECT_EQ(exitStatuses, std::vector<int>{0});
  EXPECT_FALSE(defaults().contains("COUAcceptedVersion"));
}

TEST_F(ConditionsOfUse, ComingBackKeepsOneBoxAndItsTick) {
  auto screen = showConditions();
  driver.tap("couCheckBox");
  // Covering and uncovering the screen makes it appear a second time; the box must not be built
  // again, and its tick and the enabled accept button must survive.
  navigation->pushViewController(std::make_shared<platform::ui::ViewController>(), true);
  driver.settle();
  navigation->popViewController(true);
  driver.settle();
  EXPECT_EQ(checkBoxesOnScreen(*screen), 1);
  EXPECT_TRUE(screen->checkBoxButton->isSelected());
  EXPECT_TRUE(screen->acceptButton.lock()->isUserInteractionEnabled());
}

TEST_F(ConditionsOfUse, TheScrollIndicatorsFlashEverySecondWhileShown) {
  auto screen = showConditions();
  auto text = screen->textViewObject.lock();
  const int before = text->indicatorFlashCount();
  // advance moves the driver's clock forward in seconds; three seconds must give exactly three
  // flashes, one per second.
  driver.advance(3);
  EXPECT_EQ(text->indicatorFlashCount(), before + 3);
  navigation->popViewController(true);
  driver.settle();
  const int gone = text->indicatorFlashCount();
  // Once the screen is popped, further time adds no flashes, so the repeating flash stops when the
  // screen leaves.
  driver.advance(3);
  EXPECT_EQ(text->indicatorFlashCount(), gone);
}

TEST_F(ConditionsOfUse, TheVisibleCharacterCountShrinksAtTheEndOfTheText) {
  auto screen = showConditions();
  auto text = screen->textViewObject.lock();
  const std::size_t atTop = screen->visibleCharacterCount(*text);
  EXPECT_GT(atTop, 0u);
  EXPECT_LT(atTop, text->text().size()) << "the text is longer than the view";
  // Scrolls to the very end: the offset is the content height minus the view's own height, e.g.
  // 2000 − 600 = 1400.
  text->setContentOffset({0, text->contentSize().height - text->frame().height()});
  EXPECT_LT(screen->visibleCharacterCount(*text), atTop)
      << "only the last lines and the box's room are shown";
}

TEST(ConditionsColours, HexTexts) {
  auto rgb = [](int r, int g, int b) { return Color::rgba(r / 255.0, g / 255.0, b / 255.0); };
  const Color grey = *Color::named("systemGray");
  EXPECT_EQ(COUController::colorFromHex("#a3cf7c"), rgb(0xa3, 0xcf, 0x7c));
  // Surrounding whitespace and a missing # are both accepted.
  EXPECT_EQ(COUController::colorFromHex(" a3cf7c\n"), rgb(0xa3, 0xcf, 0x7c));
  // Only six-digit text is read; the three-digit short form falls back to grey, as the empty
  // string does.
  EXPECT_EQ(COUController::colorFromHex("#abc"), grey);
  // A bad last digit does not fall back to grey: the expected colour equals the digits before the
  // G, 0x12345, split into bytes from the right as 0x01, 0x23, 0x45.
  EXPECT_EQ(COUController::colorFromHex("12345G"), rgb(0x01, 0x23, 0x45));
  EXPECT_EQ(COUController::colorFromHex(""), grey);
}

}  // namespace
}  // namespace ftq::testing
