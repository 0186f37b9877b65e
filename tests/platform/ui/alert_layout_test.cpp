/*
 * Checks where an alert's card, title, message and buttons land on two screen sizes, one wider
 * than tall and one taller than wide. The fixture sets the parameter's screen size and then shows
 * a plain view controller through the test driver. present() adds two actions, presents the alert
 * with animation and settles. It then looks up the card, the message label and the text scroll
 * view by their identifiers. Frames are turned into window coordinates by onScreen, so containment
 * and order checks compare views from different superviews in one space.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/alert_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_layout.h"
#include "ui_fixture.h"

namespace platform::ui {
namespace {

using testing::UiTest;

// A rectangle in the window's coordinates.
Rect onScreen(const View& view) {
  // Only the origin goes through convertToRoot; width and height are taken from the frame as they
  // are.
  Point origin = view.convertToRoot({0, 0});
  return Rect(origin.x, origin.y, view.frame().width(), view.frame().height());
}

// Edges are inclusive: a rect sharing an edge with the outer one, or equal to it, still counts as
// enclosed.
bool encloses(const Rect& outer, const Rect& inner) {
  return outer.x() <= inner.x() && outer.y() <= inner.y() && inner.maxX() <= outer.maxX() &&
         inner.maxY() <= outer.maxY();
}

int linesOf(const Label& label) {
  // The height of one line is measured from a single glyph in the label's font at width 0.
  double oneLine = TextLayout("X", label.font(), 0).size().height;
  return static_cast<int>(
      TextLayout(label.text(), label.font(), label.frame().width()).size().height / oneLine + 0.5);
}

// The name becomes the test-name suffix through the generator given to INSTANTIATE_TEST_SUITE_P.
struct Screen {
  const char* name;
  Size size;
};

class AlertLayout : public UiTest, public ::testing::WithParamInterface<Screen> {
 protected:
  AlertLayout() {
    // The screen size is set before the root is shown, so the root controller is laid out at the
    // parameter's size.
    Application::shared().setScreenSize(GetParam().size);
    driver.show(std::make_shared<ViewController>());
  }

  void present(const std::string& text) {
    alert = AlertController::make("Low Power Mode", text);
    alert->addAction(std::make_shared<AlertAction>("Cancel", AlertAction::Style::cancel));
    alert->addAction(std::make_shared<AlertAction>("Settings", AlertAction::Style::defaultStyle));
    driver.rootViewController()->present(alert, true);
    // The lookups come after settle, so they find the alert's views where the animated
    // presentation leaves them.
    driver.settle();
    card = driver.find<View>("alert");
    message = driver.find<Label>("alert.message");
    texts = driver.find<ScrollView>("alert.texts");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(texts, nullptr);
  }

  // Sits at the origin with the parameter's size; it is the reference for centring and for staying
  // inside the screen.
  Rect screen() const { return Rect(Point{}, GetParam().size); }

  TestDriver driver;
  std::shared_ptr<AlertController> alert;
  View* card = nullptr;
  Label* message = nullptr;
  ScrollView* texts = nullptr;
};

TEST_P(AlertLayout, AThreeLineMessageFitsItsLabelAndTheCentredCard) {
  present("Low Power Mode is on. Photos and the heat map may be slow; switch it off in the Settings.");
  // This is a precondition: the later checks are only about a multi-line message if the sample
  // text really wraps to three lines at this width.
  ASSERT_EQ(linesOf(*message), 3) << "the fixture's message should wrap to three lines";

  double needed = TextLayout(message->text(), message->font(), message->frame().width()).size().height;
  // The label must be at least as tall as its wrapped text and less than one point taller, so it
  // is sized to the text.
  EXPECT_GE(message->frame().height(), needed);
  EXPECT_LT(message->frame().height(), needed + 1);
  Label* title = driver.find<Label>("alert.title");
  EXPECT_LE(onScreen(*title).maxY(), onScreen(*message).y()) << "title and message overlap";
  EXPECT_TRUE(encloses(onScreen(*card), onScreen(*message)));
  EXPECT_TRUE(encloses(onScreen(*texts), onScreen(*message)));
  // A message that fits needs no scrolling, so scrolling stays off.
  EXPECT_FALSE(texts->isScrollEnabled());
  for (const auto& action : alert->actions()) {
    Rect button = onScreen(*alert->buttonForAction(*action));
    EXPECT_TRUE(encloses(onScreen(*card), button));
    // Each button must sit at or below the message's bottom edge and inside the card.
    EXPECT_GE(button.y(), onScreen(*message).maxY()) << action->title();
  }
  Rect cardRect = onScreen(*card);
  // The card's centre must lie within half a point of the screen's centre on both axes.
  EXPECT_NEAR(cardRect.midX(), screen().midX(), 0.5);
  EXPECT_NEAR(cardRect.midY(), screen().midY(), 0.5);
  // The tap goes through hit testing, so it fails if the grown texts lie over the buttons.
  EXPECT_TRUE(driver.tapText("Settings")) << "the buttons take touches below the grown texts";
}

TEST_P(AlertLayout, AMessageTallerThanTheScreenScrollsAndKeepsTheButtonsInSight) {
  std::string longMessage;
  // Adds 200 short sentences, far more than either screen can show at once.
  for (int line = 1; line <= 200; ++line) longMessage += "Condition " + std::to_string(line) + " of use. ";
  present(longMessage);

  Rect cardRect = onScreen(*card);
  EXPECT_TRUE(encloses(screen(), cardRect));
  EXPECT_GT(cardRect.y(), 0) << "the dimmed screen still shows above the card";
  EXPECT_TRUE(texts->isScrollEnabled());
  // This is an exact comparison: the scrollable height ends at the message label's bottom edge.
  EXPECT_EQ(texts->contentSize().height, message->frame().maxY()) << "the whole message can be scrolled to";
  EXPECT_GT(texts->contentSize().height, texts->frame().height());
  for (const auto& action : alert->actions()) {
    EXPECT_TRUE(encloses(cardRect, onScreen(*alert->buttonForAction(*action)))) << action->title();
  }
}

// This case builds its own alert, because present() would look up a message label that does not
// exist here.
TEST_P(AlertLayout, AnEmptyMessageTakesNoPlaceBetweenTitleAndButtons) {
  alert = AlertController::make("Change the targets?", "");
  alert->addAction(std::make_shared<AlertAction>("No", AlertAction::Style::cancel));
  alert->addAction(std::make_shared<AlertAction>("Yes", AlertAction::Style::defaultStyle));
  driver.rootViewController()->present(alert, true);
  driver.settle();
  // An empty message leaves no message label in the hierarchy at all.
  EXPECT_EQ(driver.find<Label>("alert.message"), nullptr);
  Label* title = driver.find<Label>("alert.title");
  ASSERT_NE(title, nullptr);
  // The front action is the first one added, so this is the top of the first button.
  const double firstButtonTop = onScreen(*alert->buttonForAction(*alert->actions().front())).y();
  // The gap from the title's bottom to that button may be at most 32 points.
  EXPECT_LE(firstButtonTop - onScreen(*title).maxY(), 2 * 16.0) << "only the card's inset under the title";
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, AlertLayout,
                         ::testing::Values(Screen{"phone", {844, 390}}, Screen{"tablet", {768, 1024}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::ui
