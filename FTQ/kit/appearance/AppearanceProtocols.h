#pragma once

#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace ftq {

// The common look of the storyboard views. A view class adopts one of these protocols to say which visual
// property it wants; applyProtocolUIAppearance gives the view what it adopted, and only that.
namespace appearance {

class BorderWidth {
 public:
  virtual ~BorderWidth() = default;
  virtual double pBorderWidth() const = 0;
};

class BorderColor {
 public:
  virtual ~BorderColor() = default;
  virtual platform::ui::Color pBorderColor() const = 0;
};

class CornerRadius {
 public:
  virtual ~CornerRadius() = default;
  virtual double pCornerRadius() const = 0;
};

class BackgroundColor {
 public:
  virtual ~BackgroundColor() = default;
  virtual platform::ui::Color pBackgroundColor() const = 0;
};

// A button's normal-state title colour; a label's or text field's text colour.
class TextColor {
 public:
  virtual ~TextColor() = default;
  virtual platform::ui::Color pTextColor() const = 0;
};

// A label's or text field's font.
class Font {
 public:
  virtual ~Font() = default;
  virtual platform::ui::Font pFont() const = 0;
};

// A marker: a label or text field that adopts it shrinks its font to fit its width.
class AdjustFontSizeToFitWidthTRUE {
 public:
  virtual ~AdjustFontSizeToFitWidthTRUE() = default;
};

}  // namespace appearance

// The theme of the screens: true dark, false light, nullopt before the first screen chose one. The start
// and home screens set it when they are created, the home screen's switch whenever it flips.
std::optional<bool> darkAppearanceEnabled();
void setDarkAppearanceEnabled(std::optional<bool> dark);

// The colour of the current theme. Before any screen chose a theme the dark one is used, as the start
// screen would choose it anyway.
platform::ui::Color themeColor(platform::ui::Color dark, platform::ui::Color light);

// Gives the view the properties of the protocols it adopts: border width, border colour, corner radius,
// background colour; then a button's normal title colour, or a label's or text field's text colour, font
// and font shrinking. Properties the view does not adopt are left as they are, and subviews are not visited.
void applyProtocolUIAppearance(platform::ui::View& view);

// Registers the themed controls and the designable controls with the class registry and makes every
// storyboard view take its appearance when it awakes. Safe to call more than once.
void registerAppearanceClasses();

}  // namespace ftq
