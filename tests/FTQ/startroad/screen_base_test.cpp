/*
 * Loads a one-scene storyboard built from inline JSON whose root screen is a ScreenBase. It then
 * checks what that base class gives such a screen: the text field gets the dark keyboard, the
 * button takes touches exclusively, and a tap on the root view outside the controls ends editing
 * in the field that had focus.
 */
#include <gtest/gtest.h>

#include "FTQ/shell/ScreenBase.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "start_road_fixture.h"

namespace ftq::testing {
namespace {

// A screen of the application's own, loaded from a storyboard with a field and a button.
constexpr const char* kScene = R"({ "initialScene": "screen", "scenes": [
  { "id": "screen", "class": "ScreenBase", "storyboardIdentifier": "Screen",
    "view": { "id": "root", "kind": "view", "frame": [0, 0, 844, 390],
              "subviews": [ { "id": "field", "kind": "textField", "frame": [20, 20, 200, 40],
                              "properties": { "accessibilityIdentifier": "field" } },
                            { "id": "button", "kind": "button", "frame": [20, 80, 200, 40],
                              "properties": { "accessibilityIdentifier": "button" } } ] } } ] })";

class ApplicationScreens : public StartRoadTest {};

TEST_F(ApplicationScreens, ATouchBesideTheControlsEndsEditingAndStoryboardControlsTakeTheirHabits) {
  auto storyboard = platform::ui::Storyboard::fromJson("Screens", kScene);
  auto screen = storyboard->instantiateInitialViewController();
  driver.show(screen);
  auto* field = driver.find<platform::ui::TextField>("field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->keyboardAppearance(), platform::ui::KeyboardAppearance::dark);
  EXPECT_TRUE(driver.find<platform::ui::Button>("button")->isExclusiveTouch());

  ASSERT_TRUE(driver.tap(*field));
  ASSERT_TRUE(field->isFirstResponder());
  // The tap lands on the root view, not on a control, and that alone must take focus from the
  // field.
  ASSERT_TRUE(driver.tap(screen->view()));
  EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
}  // namespace ftq::testing
