#pragma once

#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace ftq {

// The application's themed controls. Each adopts the appearance protocols it needs, with fixed values or
// with colours that follow the theme; applyProtocolUIAppearance gives them their look when they awake from
// a storyboard, and again whenever a screen re-styles them after a theme change.

// A screen's root view: black in the dark theme, white in the light one.
class VRDVCView : public platform::ui::View, public appearance::BackgroundColor {
 public:
  using View::View;
  platform::ui::Color pBackgroundColor() const override;
};

// The frame drawn around a group of controls: a border that contrasts with the theme, rounded corners.
class ThemedGroupView : public platform::ui::View,
                        public appearance::BorderWidth,
                        public appearance::BorderColor,
                        public appearance::CornerRadius {
 public:
  double pBorderWidth() const override { return pBorderWidth_; }
  platform::ui::Color pBorderColor() const override;
  double pCornerRadius() const override { return pCornerRadius_; }

 protected:
  ThemedGroupView(platform::ui::Rect frame, double cornerRadius)
      : View(frame), pCornerRadius_(cornerRadius) {}

 private:
  double pBorderWidth_ = 3;
  double pCornerRadius_;
};

class VRDGroupView : public ThemedGroupView {
 public:
  explicit VRDGroupView(platform::ui::Rect frame = {}) : ThemedGroupView(frame, 8) {}
};

// The tablet's larger screens take a rounder frame.
class VRDGroupViewiPad : public ThemedGroupView {
 public:
  explicit VRDGroupViewiPad(platform::ui::Rect frame = {}) : ThemedGroupView(frame, 30) {}
};

// A button in the theme's colours: background of the theme, border and title in its contrasting colour.
class ThemedButton : public platform::ui::Button,
                     public appearance::BorderWidth,
                     public appearance::BorderColor,
                     public appearance::CornerRadius,
                     public appearance::BackgroundColor,
                     public appearance::TextColor {
 public:
  double pBorderWidth() const override { return pBorderWidth_; }
  platform::ui::Color pBorderColor() const override;
  platform::ui::Color pBackgroundColor() const override;
  platform::ui::Color pTextColor() const override;

 protected:
  ThemedButton(platform::ui::Rect frame, double borderWidth)
      : Button(frame, Type::custom), pBorderWidth_(borderWidth) {}

 private:
  double pBorderWidth_;
};

// The home screen's tiles: a pill whose radius is half the button's height when it is styled.
class VRDHomeButton : public ThemedButton {
 public:
  explicit VRDHomeButton(platform::ui::Rect frame = {}) : ThemedButton(frame, 3) {}
  double pCornerRadius() const override { return bounds().height() / 2; }
};

// The ordinary square button of the screens.
class VRDButton : public ThemedButton {
 public:
  explicit VRDButton(platform::ui::Rect frame = {}) : ThemedButton(frame, 2) {}
  double pCornerRadius() const override { return 0; }
};

// Black text in a black frame, the same in both themes: for texts shown on a light panel.
template <class TextView>
class BlackFramedText : public TextView,
                        public appearance::BorderWidth,
                        public appearance::BorderColor,
                        public appearance::TextColor {
 public:
  explicit BlackFramedText(platform::ui::Rect frame = {}) : TextView(frame) {}
  platform::ui::Color pTextColor() const override { return pTextColor_; }
  double pBorderWidth() const override { return pBorderWidth_; }
  platform::ui::Color pBorderColor() const override { return pBorderColor_; }

 private:
  platform::ui::Color pTextColor_ = platform::ui::Color::black();
  double pBorderWidth_ = 3;
  platform::ui::Color pBorderColor_ = platform::ui::Color::black();
};

class VRDLabelWithBorder : public BlackFramedText<platform::ui::Label> {
 public:
  using BlackFramedText::BlackFramedText;
};

class VRDTextfield : public BlackFramedText<platform::ui::TextField> {
 public:
  using BlackFramedText::BlackFramedText;
};

// A label whose text contrasts with the theme.
class VRDLabel : public platform::ui::Label, public appearance::TextColor {
 public:
  using Label::Label;
  platform::ui::Color pTextColor() const override;
};

}  // namespace ftq
