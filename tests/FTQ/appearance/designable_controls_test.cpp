/*
 * Checks that the designable buttons and label give themselves a default look and that storyboard
 * attributes override it. It also checks that titles and texts are translated through a string
 * table of the test's own and that an unknown font face falls back to the system font. Each
 * fixture builds one scene from the inline JSON: the appearance classes are registered first,
 * console capture runs around instantiation and view loading, and anything the controls print
 * while setting up ends up in consoleLines. TestBundle writes the table to a fresh folder and
 * points FTQ_RESOURCES at it before the main bundle is reset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "FTQ/kit/appearance/DesignableControls.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/ui/storyboard.h"
#include "scene_views.h"
#include "support/fresh_container.h"
#include "support/scoped_environment.h"

namespace ftq {
namespace {

using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::Font;
using platform::ui::View;
using platform::ui::ViewController;
using ::testing::Contains;
using ::testing::HasSubstr;

// The designable controls with and without the designer's values. "Erase" and "Greeting" are keys of the
// test's string table.
constexpr const char* kDesignableStoryboard = R"({
  "scenes": [ { "id": "s", "storyboardIdentifier": "Designable",
    "view": { "id": "root", "frame": [0, 0, 844, 390], "subviews": [
      { "id": "round", "kind": "button", "class": "VRDRoundButton", "frame": [0, 0, 120, 44],
        "properties": { "title": "Go" } },
      { "id": "roundStyled", "kind": "button", "class": "VRDRoundButton", "frame": [0, 50, 120, 44],
        "attributes": [ { "name": "cornerRadius", "type": "number", "value": 10 },
                        { "name": "bgColor", "type": "color", "value": "red" },
                        { "name": "textColor", "type": "color", "value": "black" },
                        { "name": "borderColor", "type": "color", "value": "yellow" },
                        { "name": "borderWidth", "type": "number", "value": 2 },
                        { "name": "fontSize", "type": "number", "value": 18 } ] },
      { "id": "bordered", "kind": "button", "class": "VRDWhiteBorderButton", "frame": [0, 100, 120, 44] },
      { "id": "borderedSized", "kind": "button", "class": "VRDWhiteBorderButton", "frame": [0, 150, 120, 44],
        "attributes": [ { "name": "fontSize", "type": "number", "value": 20 } ] },
      { "id": "borderedLocalized", "kind": "button", "class": "VRDWhiteBorderButton",
        "frame": [0, 200, 120, 44], "properties": { "title": "Erase" },
        "attributes": [ { "name": "localizable", "type": "boolean", "value": true } ] },
      { "id": "borderedUntitled", "kind": "button", "class": "VRDWhiteBorderButton",
        "frame": [0, 250, 120, 44],
        "attributes": [ { "name": "localizable", "type": "boolean", "value": true } ] },
      { "id": "underline", "kind": "button", "class": "VRDUnderlineButton", "frame": [200, 0, 120, 30],
        "properties": { "title": "Erase" } },
      { "id": "underlineUntitled", "kind": "button", "class": "VRDUnderlineButton",
        "frame": [200, 50, 120, 30] },
      { "id": "underlineSized", "kind": "button", "class": "VRDUnderlineButton", "frame": [200, 100, 120, 30],
        "properties": { "title": "Erase" },
        "attributes": [ { "name": "fontSize", "type": "number", "value": 20 },
                        { "name": "localizable", "type": "boolean", "value": true } ] },
      { "id": "locale", "kind": "label", "class": "VRDLocaleLabel", "frame": [400, 0, 200, 30],
        "properties": { "text": "Greeting", "font": { "name": "Georgia", "size": 30 } } },
      { "id": "localeSized", "kind": "label", "class": "VRDLocaleLabel", "frame": [400, 50, 200, 30],
        "attributes": [ { "name": "fontSize", "type": "number", "value": 20 } ] },
      { "id": "localeLocalized", "kind": "label", "class": "VRDLocaleLabel", "frame": [400, 100, 200, 30],
        "properties": { "text": "Greeting" },
        "attributes": [ { "name": "localizable", "type": "boolean", "value": true } ] },
      { "id": "localeUntitled", "kind": "label", "class": "VRDLocaleLabel", "frame": [400, 150, 200, 30],
        "attributes": [ { "name": "localizable", "type": "boolean", "value": true } ] }
    ] } } ] })";

// A main bundle of the test's own, so that what is translated does not hang on the application's texts.
class TestBundle {
 public:
  // The strings file and the variable are both in place before the main bundle is reset, so the
  // reset sees the test's folder.
  explicit TestBundle(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "en.lproj");
    std::ofstream(folder / "en.lproj" / "Localizable.strings")
        << "\"Erase\" = \"Delete\";\n\"Greeting\" = \"Good morning\";\n";
    environment_.set("FTQ_RESOURCES", folder.c_str());
    platform::Bundle::main().resetForTesting();
  }

 private:
  // The variable is set through this member, so it lasts as long as the TestBundle.
  ScopedEnvironment environment_;
};

class DesignableControlsTest : public ::testing::Test {
 protected:
  // By the time this body runs, container and bundle are already built, because members are
  // initialised in declaration order. So the string table exists before the storyboard loads.
  DesignableControlsTest() {
    registerAppearanceClasses();
    // Capture has to start before instantiation, because the controls print while they set up (see
    // the "title--- Delete" line checked below).
    platform::console::beginCapture();
    screen_ = platform::ui::Storyboard::fromJson("Designable", kDesignableStoryboard)
                  ->instantiateViewController("Designable");
    screen_->loadViewIfNeeded();
    consoleLines = platform::console::endCapture();
  }

  // This finds the view by storyboard id and throws through sceneView when no view with that id is
  // a T.
  template <class T>
  T& control(const std::string& id) {
    return sceneView<T>(*screen_, id);
  }

  FreshContainer container;
  // The bundle needs container.root(), so it must stay declared after container.
  TestBundle bundle{container.root() / "Bundle"};
  std::vector<std::string> consoleLines;

 private:
  std::shared_ptr<ViewController> screen_;
};

TEST_F(DesignableControlsTest, RoundButtonWithoutValuesIsAWhiteFramedPill) {
  // Without attributes, the radius is half the 44-point frame height (22). The theme test's
  // 40-point round button likewise gets 20.
  auto& button = control<VRDRoundButton>("round");
  EXPECT_EQ(button.layer().cornerRadius, 22);
  EXPECT_EQ(button.cornerRadius(), 22);
  EXPECT_TRUE(button.clipsToBounds());
  EXPECT_EQ(button.backgroundColor(), Color::clear());
  EXPECT_EQ(button.layer().borderColor, Color::white());
  EXPECT_EQ(button.layer().borderWidth, 1);
  EXPECT_EQ(button.titleColor(platform::ui::kControlStateNormal), Color::white());
  EXPECT_EQ(button.titleLabel().font(), *Font::named("Helvetica Neue", 35));
  EXPECT_EQ(button.contentEdgeInsets(), (EdgeInsets{5, 5, 5, 5}));
  EXPECT_EQ(button.currentTitle(), "Go");
}

TEST_F(DesignableControlsTest, StoryboardValuesReplaceWhatTheSetUpChose) {
  // Each attribute replaces its default: the radius is 10 instead of 22, and fontSize 18 keeps the
  // "Helvetica Neue" face at the new size.
  auto& button = control<VRDRoundButton>("roundStyled");
  EXPECT_EQ(button.layer().cornerRadius, 10);
  EXPECT_EQ(button.backgroundColor(), Color::red());
  EXPECT_EQ(button.titleColor(platform::ui::kControlStateNormal), Color::black());
  EXPECT_EQ(button.layer().borderColor, Color::yellow());
  EXPECT_EQ(button.layer().borderWidth, 2);
  EXPECT_EQ(button.fontSize(), 18.0f);
  EXPECT_EQ(button.titleLabel().font(), *Font::named("Helvetica Neue", 18));
}

TEST_F(DesignableControlsTest, WhiteBorderButtonUsesTheMediumFaceUntilItsSizeIsSet) {
  auto& plain = control<VRDWhiteBorderButton>("bordered");
  EXPECT_EQ(plain.titleLabel().font(), *Font::named("HelveticaNeue-Medium", 35));
  EXPECT_EQ(plain.layer().cornerRadius, 5);
  EXPECT_TRUE(plain.clipsToBounds());
  EXPECT_EQ(plain.layer().borderColor, Color::white());
  EXPECT_EQ(plain.contentEdgeInsets(), (EdgeInsets{5, 10, 5, 10}));

  // Setting fontSize 20 switches the face from HelveticaNeue-Medium to "Helvetica Neue", while the
  // radius and insets stay as they were.
  auto& sized = control<VRDWhiteBorderButton>("borderedSized");
  EXPECT_EQ(sized.titleLabel().font(), *Font::named("Helvetica Neue", 20));
  EXPECT_EQ(sized.layer().cornerRadius, 5);
  EXPECT_EQ(sized.contentEdgeInsets(), (EdgeInsets{5, 10, 5, 10}));
}

TEST_F(DesignableControlsTest, LocalizableTitlesAndTextsAreTranslatedByTheirKey) {
  // "Erase" becomes "Delete" through the test table. A button without a title keeps no title, and
  // a label without text ends with empty text.
  EXPECT_EQ(control<VRDWhiteBorderButton>("borderedLocalized").currentTitle(), "Delete");
  EXPECT_EQ(control<VRDWhiteBorderButton>("borderedUntitled").title(platform::ui::kControlStateNormal),
            std::nullopt);
  EXPECT_EQ(control<VRDLocaleLabel>("localeLocalized").text(), "Good morning");
  EXPECT_EQ(control<VRDLocaleLabel>("localeUntitled").text(), "");
}

TEST_F(DesignableControlsTest, UnderlineButtonTranslatesItsTitleAtSetUp) {
  // This button translates its title even without the localizable attribute. Its attributed title
  // uses the 14-point system font in white.
  auto& button = control<VRDUnderlineButton>("underline");
  platform::ui::AttributedText expected{"Delete", Font::system(14), Color::white(), 1};
  EXPECT_EQ(button.attributedTitle(platform::ui::kControlStateNormal), expected);
  EXPECT_EQ(button.currentTitle(), "Delete");
  EXPECT_EQ(button.contentEdgeInsets(), (EdgeInsets{5, 0, 5, 0}));
  EXPECT_EQ(button.yourAttributes(), (UnderlineAttributes{Font::system(14), Color::white(), 1}));

  auto& untitled = control<VRDUnderlineButton>("underlineUntitled");
  EXPECT_EQ(untitled.attributedTitle(platform::ui::kControlStateNormal), std::nullopt);
  // A button without a title gets no attributed title, and its insets stay zero, so the insets are
  // set only along with a title.
  EXPECT_EQ(untitled.contentEdgeInsets(), EdgeInsets{});
}

TEST_F(DesignableControlsTest, UnderlineButtonSizeAndLocalizableChangeNothingShown) {
  auto& button = control<VRDUnderlineButton>("underlineSized");
  // The stored attributes do follow fontSize 20.
  EXPECT_EQ(button.yourAttributes()->font, Font::system(20));
  // The title was built at set-up, before the storyboard's size arrived.
  EXPECT_EQ(button.attributedTitle(platform::ui::kControlStateNormal)->font, Font::system(14));
  EXPECT_EQ(button.currentTitle(), "Delete");
  // The capture in the fixture is what makes this set-up line visible.
  EXPECT_THAT(consoleLines, Contains("title--- Delete"));
}

TEST_F(DesignableControlsTest, LocaleLabelIsRegularUntilItsSizeIsSet) {
  auto& label = control<VRDLocaleLabel>("locale");
  // The set-up runs after the storyboard's own font, as after the base initialiser.
  EXPECT_EQ(label.font(), *Font::named("HelveticaNeue", 14));
  EXPECT_EQ(label.text(), "Greeting");
  // Here fontSize 20 switches the face to HelveticaNeue-Medium, which is the reverse of what the
  // white border button does.
  EXPECT_EQ(control<VRDLocaleLabel>("localeSized").font(), *Font::named("HelveticaNeue-Medium", 20));
}

TEST(DesignableControls, CreatedFromAFrameTheyAreSetUpAsFromAStoryboard) {
  // Built from a frame rather than a storyboard, the controls run the same set-up. For example,
  // the 44-point height again gives radius 22.
  auto round = platform::ui::make<VRDRoundButton>(platform::ui::Rect(0, 0, 100, 44));
  EXPECT_EQ(round->layer().cornerRadius, 22);
  EXPECT_EQ(round->titleLabel().font(), *Font::named("Helvetica Neue", 35));
  auto label = platform::ui::make<VRDLocaleLabel>(platform::ui::Rect(0, 0, 100, 20));
  EXPECT_EQ(label->font(), *Font::named("HelveticaNeue", 14));
}

TEST(DesignableControls, AMissingFaceFallsBackToTheSystemFontOfThatSize) {
  platform::console::beginCapture();
  // The capture shows that the fallback prints a line naming the missing face, while a known face
  // is returned as named.
  Font font = designableFont("NoSuchFace-Bold", 20);
  auto lines = platform::console::endCapture();
  EXPECT_EQ(font, Font::system(20));
  EXPECT_THAT(lines, Contains(HasSubstr("NoSuchFace-Bold")));
  EXPECT_EQ(designableFont("Helvetica Neue", 20), *Font::named("Helvetica Neue", 20));
}

}  // namespace
}  // namespace ftq
