/*
 * Runs the PIN screen of both the phone and the tablet storyboard through the same tests. The
 * fixture registers SetPinVC, resets the shared application, instantiates the scene and shows it
 * through a TestDriver. The destructor resets the application again so that no state carries over
 * to the next test. The helpers read each label's text and visible underline colour, and the tests
 * compare these with the pattern from selected(), taps on "pinKeyN" buttons, label taps and the
 * reset button.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FTQ/shell/SetPinVC.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/ui/application.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"

namespace ftq {
namespace {

using platform::ui::Color;
using platform::ui::Label;

// The PIN screen as its phone and tablet storyboards lay it out, driven through its keypad.
class SetPinTest : public ::testing::TestWithParam<std::string> {
 protected:
  SetPinTest() {
    SetPinVC::registerClass();
    platform::ui::Application::shared().reset();
    auto controller = platform::ui::Storyboard::load(GetParam())->instantiateViewController("SetPinVC");
    // The cast gives null when the scene is not a SetPinVC, so the constructor throws rather than
    // let a test dereference null.
    screen = std::dynamic_pointer_cast<SetPinVC>(controller);
    if (!screen) throw std::runtime_error("the scene SetPinVC is not a SetPinVC");
    driver.show(screen);
  }
  ~SetPinTest() override { platform::ui::Application::shared().reset(); }

  std::vector<std::string> digits() const {
    std::vector<std::string> shown;
    for (const auto& label : screen->labelCollection) shown.push_back(label->text());
    return shown;
  }

  // The underline drawn last, which is the one seen.
  static Color underlineOf(const Label& label) { return label.layer().sublayers.back().backgroundColor; }

  std::vector<Color> underlines() const {
    std::vector<Color> colors;
    for (const auto& label : screen->labelCollection) colors.push_back(underlineOf(*label));
    return colors;
  }

  // The expected underlines: four white entries with yellow at the selected position, which must
  // be below 4.
  static std::vector<Color> selected(std::size_t position) {
    std::vector<Color> colors(4, Color::white());
    colors[position] = Color::yellow();
    return colors;
  }

  void press(const std::vector<int>& keys) {
    // A failed ASSERT returns only from this helper, not from the calling test. The message names
    // the key that could not be tapped.
    for (int key : keys) ASSERT_TRUE(driver.tap("pinKey" + std::to_string(key))) << key;
  }

  FreshContainer container;
  platform::ui::TestDriver driver;
  std::shared_ptr<SetPinVC> screen;
};

TEST_P(SetPinTest, OpensWithFourEmptyDigitsAndTheFirstSelected) {
  ASSERT_EQ(screen->labelCollection.size(), 4u);
  EXPECT_EQ(digits(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(screen->selectLableIndex, 0);
  EXPECT_EQ(underlines(), selected(0));
  for (const auto& label : screen->labelCollection) {
    const auto& line = label->layer().sublayers.back().frame;
    // Each underline is a 1-point line across the full width of the label's bottom edge.
    EXPECT_EQ(line, platform::ui::Rect(0, label->frame().height() - 1, label->frame().width(), 1));
    EXPECT_TRUE(label->isUserInteractionEnabled());
  }
  EXPECT_TRUE(driver.findByText("Enter your PIN"));
  EXPECT_TRUE(driver.findByText("Delete"));
}

TEST_P(SetPinTest, DigitsFillTheLabelsInTurnAndAFifthReplacesTheFirst) {
  // After the fourth digit, the selection wraps back to 0, so a fifth digit overwrites the first
  // and moves the selection to 1.
  press({1, 2, 3, 4});
  EXPECT_EQ(digits(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(screen->selectLableIndex, 0);
  EXPECT_EQ(underlines(), selected(0));

  press({5});
  EXPECT_EQ(digits(), (std::vector<std::string>{"5", "2", "3", "4"}));
  EXPECT_EQ(underlines(), selected(1));
}

TEST_P(SetPinTest, ResetEmptiesOnlyTheTappedLabelWhichStaysSelected) {
  press({7, 8, 9, 0});
  // Tapping a label selects it. Reset then empties only that label and leaves it selected, so the
  // next digit fills the gap.
  ASSERT_TRUE(driver.tap(*screen->labelCollection[2]));
  EXPECT_EQ(underlines(), selected(2));

  ASSERT_TRUE(driver.tap("pinReset"));
  EXPECT_EQ(digits(), (std::vector<std::string>{"7", "8", "", "0"}));
  EXPECT_EQ(screen->selectLableIndex, 2);
  EXPECT_EQ(underlines(), selected(2));

  press({6});
  EXPECT_EQ(digits(), (std::vector<std::string>{"7", "8", "6", "0"}));
}

TEST_P(SetPinTest, AButtonWritesItsWholeTagWhateverItsSize) {
  auto button = platform::ui::make<platform::ui::Button>();
  button->setTag(12);
  // Called directly, the handler writes the button's tag as text, so tag 12 shows as "12" rather
  // than a single digit.
  screen->didSetThepin(button.get());
  EXPECT_EQ(digits(), (std::vector<std::string>{"12", "", "", ""}));
}

TEST_P(SetPinTest, ALabelTagOutsideTheFourPositionsChangesNothing) {
  press({3});
  for (int tag : {4, -1, 99}) {
    // The same label is retagged each time, and a tap with a tag outside 0 to 3 leaves the
    // selection at 1, so the next digit still goes to position 1.
    Label& stray = *screen->labelCollection[3];
    stray.setTag(tag);
    ASSERT_TRUE(driver.tap(stray)) << tag;
    EXPECT_EQ(screen->selectLableIndex, 1) << tag;
    EXPECT_EQ(underlines(), selected(1)) << tag;
  }
  press({4});
  EXPECT_EQ(digits(), (std::vector<std::string>{"3", "4", "", ""}));
}

// Names the instances by index: the first storyboard is "Phone" and the second is "Tablet".
INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, SetPinTest, ::testing::Values("SetPin", "SetPin~ipad"),
                         [](const auto& info) { return info.index == 0 ? "Phone" : "Tablet"; });

TEST(SetPinStoryboards, BothLayoutsAreFullyConnected) {
  FreshContainer container;
  SetPinVC::registerClass();
  for (const char* name : {"SetPin", "SetPin~ipad"}) {
    SCOPED_TRACE(name);
    // validate returns a list of problems, so an empty list means both layouts passed.
    EXPECT_EQ(platform::ui::Storyboard::load(name)->validate(), std::vector<std::string>{});
  }
}

TEST(SetPinStoryboards, AGermanDeviceReadsGermanTexts) {
  FreshContainer container;
  platform::DeviceProfile german;
  german.language = "de";
  german.region = "DE";
  // The German profile is set before the main bundle is reset and the storyboard is loaded, so the
  // texts come from the German table.
  platform::DeviceProfile::setForTesting(german);
  platform::Bundle::main().resetForTesting();
  SetPinVC::registerClass();
  auto screen = platform::ui::Storyboard::load("SetPin")->instantiateViewController("SetPinVC");
  screen->loadViewIfNeeded();
  auto& pin = dynamic_cast<SetPinVC&>(*screen);
  // The title label and reset button are held through lock(), as the view still holds them after
  // loading.
  EXPECT_EQ(pin.titlelbl.lock()->text(), "PIN eingeben");
  EXPECT_EQ(pin.resetbtn.lock()->currentTitle(), "Löschen");
}

}  // namespace
}  // namespace ftq
