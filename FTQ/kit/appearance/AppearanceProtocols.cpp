/*
 * Applies per-class looks to views as they wake from a storyboard. A view class opts in by also
 * deriving from an appearance interface such as BorderWidth or TextColor.
 * applyProtocolUIAppearance, installed as an awake hook, tests each interface with dynamic_cast
 * and copies its value onto the view. Buttons take only the title colour, while labels and text
 * fields take colour, font and fit-to-width. The file also registers the themed and designable
 * control classes and keeps a process-wide dark-theme flag that themeColor reads.
 */
#include "FTQ/kit/appearance/AppearanceProtocols.h"

#include <mutex>

#include "FTQ/kit/appearance/DesignableControls.h"
#include "FTQ/kit/appearance/VRDControls.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"

namespace ftq {

using platform::ui::Color;
using platform::ui::View;

namespace {

std::optional<bool>& themeFlag() {
  // A function-local static is created on first use, so callers in other files never read it
  // before it exists; it starts empty.
  static std::optional<bool> dark;
  return dark;
}

void applyViewAppearance(View& view) {
  // The checks are independent, so a view that adopts several interfaces gets every one, in this
  // order, and a view that adopts none is left unchanged.
  if (auto* adopter = dynamic_cast<const appearance::BorderWidth*>(&view))
    view.layer().borderWidth = adopter->pBorderWidth();
  if (auto* adopter = dynamic_cast<const appearance::BorderColor*>(&view))
    view.layer().borderColor = adopter->pBorderColor();
  if (auto* adopter = dynamic_cast<const appearance::CornerRadius*>(&view))
    view.layer().cornerRadius = adopter->pCornerRadius();
  if (auto* adopter = dynamic_cast<const appearance::BackgroundColor*>(&view))
    view.setBackgroundColor(adopter->pBackgroundColor());
}

void applyButtonAppearance(platform::ui::Button& button) {
  // Only the title colour of the normal state is set; other states keep whatever they had.
  if (auto* adopter = dynamic_cast<const appearance::TextColor*>(&button))
    button.setTitleColor(adopter->pTextColor(), platform::ui::kControlStateNormal);
}

// Labels and text fields take the same steps; they share no base that has all three setters.
template <class TextView>
void applyTextAppearance(TextView& view) {
  if (auto* adopter = dynamic_cast<const appearance::TextColor*>(&view))
    view.setTextColor(adopter->pTextColor());
  if (auto* adopter = dynamic_cast<const appearance::Font*>(&view)) view.setFont(adopter->pFont());
  // A marker interface with no value: adopting it only turns fit-to-width on, and nothing here
  // turns it off.
  if (dynamic_cast<const appearance::AdjustFontSizeToFitWidthTRUE*>(&view) != nullptr)
    view.setAdjustsFontSizeToFitWidth(true);
}

template <class Control>
void registerDesignableBorderButton(platform::ui::ClassRegistration<Control>& registration) {
  // Ties each storyboard attribute to a setter that takes the given value type; both border
  // buttons share this set.
  registration.template attribute<Color>("bgColor", &Control::setBgColor)
      .template attribute<Color>("textColor", &Control::setTextColor)
      .template attribute<float>("fontSize", &Control::setFontSize)
      .template attribute<double>("cornerRadius", &Control::setCornerRadius)
      .template attribute<Color>("borderColor", &Control::setBorderColor)
      .template attribute<double>("borderWidth", &Control::setBorderWidth);
}

void registerThemedControls() {
  using platform::ui::registerClass;
  // These classes are registered with a parent name only and get no storyboard attributes.
  registerClass<VRDVCView>("VRDVCView", "View");
  registerClass<VRDGroupView>("VRDGroupView", "View");
  registerClass<VRDGroupViewiPad>("VRDGroupViewiPad", "View");
  registerClass<VRDHomeButton>("VRDHomeButton", "Button");
  registerClass<VRDButton>("VRDButton", "Button");
  registerClass<VRDLabelWithBorder>("VRDLabelWithBorder", "Label");
  registerClass<VRDLabel>("VRDLabel", "Label");
  registerClass<VRDTextfield>("VRDTextfield", "TextField");
}

void registerDesignableControls() {
  using platform::ui::registerClass;
  // The registrations are kept in variables so that the shared attributes can be added first and
  // the extra ones after.
  auto round = registerClass<VRDRoundButton>("VRDRoundButton", "Button");
  registerDesignableBorderButton(round);
  auto whiteBorder = registerClass<VRDWhiteBorderButton>("VRDWhiteBorderButton", "Button");
  registerDesignableBorderButton(whiteBorder);
  // Of the two border buttons, only the white one takes localizable.
  whiteBorder.attribute("localizable", &VRDWhiteBorderButton::setLocalizable);
  registerClass<VRDUnderlineButton>("VRDUnderlineButton", "Button")
      .attribute("fontSize", &VRDUnderlineButton::setFontSize)
      .attribute("localizable", &VRDUnderlineButton::setLocalizable);
  registerClass<VRDLocaleLabel>("VRDLocaleLabel", "Label")
      .attribute("fontSize", &VRDLocaleLabel::setFontSize)
      .attribute("localizable", &VRDLocaleLabel::setLocalizable);
}

}  // namespace

std::optional<bool> darkAppearanceEnabled() {
  // Returns a copy, so the flag changes only through setDarkAppearanceEnabled.
  return themeFlag();
}

void setDarkAppearanceEnabled(std::optional<bool> dark) {
  themeFlag() = dark;
}

Color themeColor(Color dark, Color light) {
  // An empty flag counts as dark: with no choice made, themeColor(a, b) returns a, and after
  // setDarkAppearanceEnabled(false) it returns b.
  return darkAppearanceEnabled().value_or(true) ? dark : light;
}

void applyProtocolUIAppearance(View& view) {
  applyViewAppearance(view);
  // Only one of the three branches runs, tested in this order; views of other kinds get only the
  // view-level steps.
  if (auto* button = dynamic_cast<platform::ui::Button*>(&view)) {
    applyButtonAppearance(*button);
  } else if (auto* label = dynamic_cast<platform::ui::Label*>(&view)) {
    applyTextAppearance(*label);
  } else if (auto* field = dynamic_cast<platform::ui::TextField*>(&view)) {
    applyTextAppearance(*field);
  }
}

void registerAppearanceClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerThemedControls();
    registerDesignableControls();
    // Added inside the once block with the registrations, so repeated calls never install the hook
    // twice.
    platform::ui::ClassRegistry::shared().addAwakeExtension<View>(applyProtocolUIAppearance);
  });
}

}  // namespace ftq
