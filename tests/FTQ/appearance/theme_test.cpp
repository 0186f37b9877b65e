#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "FTQ/kit/appearance/VRDControls.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_field.h"
#include "scene_views.h"

namespace ftq {
namespace {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Label;
using platform::ui::TextField;
using platform::ui::View;
using platform::ui::ViewController;

// One of each themed control, a designable button, and plain platform views with colours of their own.
constexpr const char* kThemeStoryboard = R"({
  "scenes": [ { "id": "s", "storyboardIdentifier": "Themed",
    "view": { "id": "root", "class": "VRDVCView", "frame": [0, 0, 844, 390], "subviews": [
      { "id": "group", "class": "VRDGroupView", "frame": [10, 10, 200, 100] },
      { "id": "groupPad", "class": "VRDGroupViewiPad", "frame": [10, 120, 200, 100] },
      { "id": "home", "kind": "button", "class": "VRDHomeButton", "frame": [220, 10, 160, 60],
        "properties": { "title": "Start" } },
      { "id": "button", "kind": "button", "class": "VRDButton", "frame": [220, 80, 100, 44],
        "properties": { "title": "OK" } },
      { "id": "framedLabel", "kind": "label", "class": "VRDLabelWithBorder", "frame": [400, 10, 100, 30] },
      { "id": "label", "kind": "label", "class": "VRDLabel", "frame": [400, 50, 100, 30],
        "properties": { "backgroundColor": "gray" } },
      { "id": "field", "kind": "textField", "class": "VRDTextfield", "frame": [400, 90, 100, 30] },
      { "id": "round", "kind": "button", "class": "VRDRoundButton", "frame": [520, 10, 100, 40] },
      { "id": "plainLabel", "kind": "label", "frame": [520, 60, 100, 30],
        "properties": { "textColor": "red", "backgroundColor": "gray" } },
      { "id": "plainButton", "kind": "button", "frame": [520, 100, 100, 30],
        "properties": { "titleColor": "red", "layer.borderWidth": 4 } }
    ] } } ] })";

// What the appearance gives a view. A colour the view does not take from the appearance is nullopt.
struct Look {
  double borderWidth = 0;
  Color borderColor = Color::black();
  double cornerRadius = 0;
  std::optional<Color> backgroundColor;
  std::optional<Color> textColor;
};

std::optional<Color> textColorOf(View& view) {
  if (auto* button = dynamic_cast<Button*>(&view))
    return button->titleColor(platform::ui::kControlStateNormal);
  if (auto* label = dynamic_cast<Label*>(&view)) return label->textColor();
  if (auto* field = dynamic_cast<TextField*>(&view)) return field->textColor();
  return std::nullopt;
}

void expectLook(View& view, const Look& expected) {
  EXPECT_EQ(view.layer().borderWidth, expected.borderWidth);
  EXPECT_EQ(view.layer().borderColor, expected.borderColor);
  EXPECT_EQ(view.layer().cornerRadius, expected.cornerRadius);
  EXPECT_EQ(view.backgroundColor(), expected.backgroundColor);
  EXPECT_EQ(textColorOf(view), expected.textColor);
}

class ThemeTest : public ::testing::Test {
 protected:
  ThemeTest() { registerAppearanceClasses(); }
  ~ThemeTest() override { setDarkAppearanceEnabled(std::nullopt); }

  // Builds the scene's views, which awake with the theme in force now.
  std::shared_ptr<ViewController> loadScene(std::optional<bool> dark) {
    setDarkAppearanceEnabled(dark);
    auto controller =
        platform::ui::Storyboard::fromJson("Theme", kThemeStoryboard)->instantiateViewController("Themed");
    controller->loadViewIfNeeded();
    return controller;
  }
};

TEST_F(ThemeTest, EachControlAwakesInTheLookOfTheTheme) {
  const Color black = Color::black();
  const Color white = Color::white();
  const Color red = Color::red();
  const Color gray = Color::gray();
  struct Case {
    std::string id;
    Look dark;
    Look light;
  };
  const auto none = std::nullopt;
  // border width, border colour, corner radius, background colour, text colour
  const Case cases[] = {
      {"root", {0, black, 0, black, none}, {0, black, 0, white, none}},
      {"group", {3, white, 8, none, none}, {3, black, 8, none, none}},
      {"groupPad", {3, white, 30, none, none}, {3, black, 30, none, none}},
      // Half the button's 60-point height.
      {"home", {3, white, 30, black, white}, {3, black, 30, white, black}},
      {"button", {2, white, 0, black, white}, {2, black, 0, white, black}},
      // Framed texts look the same in both themes.
      {"framedLabel", {3, black, 0, none, black}, {3, black, 0, none, black}},
      {"field", {3, black, 0, none, black}, {3, black, 0, none, black}},
      // The label takes only its text colour; its own background stays.
      {"label", {0, black, 0, gray, white}, {0, black, 0, gray, black}},
      // Designable and plain views adopt no appearance: they keep what the storyboard gave them.
      {"round", {1, white, 20, Color::clear(), white}, {1, white, 20, Color::clear(), white}},
      {"plainLabel", {0, black, 0, gray, red}, {0, black, 0, gray, red}},
      {"plainButton", {4, black, 0, none, red}, {4, black, 0, none, red}},
  };
  auto dark = loadScene(true);
  auto light = loadScene(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    {
      SCOPED_TRACE("dark");
      expectLook(sceneView(*dark, c.id), c.dark);
    }
    {
      SCOPED_TRACE("light");
      expectLook(sceneView(*light, c.id), c.light);
    }
  }
}

TEST_F(ThemeTest, BeforeAnyScreenChoseAThemeTheControlsAreDark) {
  auto screen = loadScene(std::nullopt);
  EXPECT_EQ(screen->view().backgroundColor(), Color::black());
  EXPECT_EQ(textColorOf(sceneView(*screen, "label")), Color::white());
}

TEST_F(ThemeTest, ApplyingAgainAfterASwitchRestylesOnlyTheViewsItIsAppliedTo) {
  auto screen = loadScene(true);
  View& home = sceneView(*screen, "home");
  View& label = sceneView(*screen, "label");

  setDarkAppearanceEnabled(false);
  home.setFrame(platform::ui::Rect(220, 10, 160, 80));
  applyProtocolUIAppearance(screen->view());
  applyProtocolUIAppearance(home);

  EXPECT_EQ(screen->view().backgroundColor(), Color::white());
  // The pill's radius follows the height at the moment it is styled.
  expectLook(home, {3, Color::black(), 40, Color::white(), Color::black()});
  // Not visited: the call does not walk into subviews.
  EXPECT_EQ(textColorOf(label), Color::white());
  EXPECT_EQ(sceneView(*screen, "group").layer().borderColor, Color::white());
}

// Adopters of the two text protocols that no control of the application adopts.
template <class TextView>
class FontAdopter : public TextView,
                    public appearance::Font,
                    public appearance::AdjustFontSizeToFitWidthTRUE {
 public:
  platform::ui::Font pFont() const override { return *platform::ui::Font::named("Menlo", 12); }
};

TEST_F(ThemeTest, LabelsAndFieldsTakeTheAdoptedFontAndShrinkToFit) {
  auto label = platform::ui::make<FontAdopter<Label>>();
  auto field = platform::ui::make<FontAdopter<TextField>>();
  applyProtocolUIAppearance(*label);
  applyProtocolUIAppearance(*field);
  EXPECT_EQ(label->font().name, "Menlo");
  EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
  EXPECT_EQ(field->font().name, "Menlo");
  EXPECT_TRUE(field->adjustsFontSizeToFitWidth());

  auto plain = platform::ui::make<Label>();
  applyProtocolUIAppearance(*plain);
  EXPECT_TRUE(plain->font().isSystem());
  EXPECT_FALSE(plain->adjustsFontSizeToFitWidth());
}

}  // namespace
}  // namespace ftq
