/*
 * Supplies the theme-dependent colours of the themed controls: each getter asks themeColor for a
 * dark and a light value, giving black or white backgrounds and borders or text in the opposite
 * colour.
 */
#include "FTQ/kit/appearance/VRDControls.h"

namespace ftq {

using platform::ui::Color;

Color VRDVCView::pBackgroundColor() const {
  return themeColor(Color::black(), Color::white());
}

Color ThemedGroupView::pBorderColor() const {
  return themeColor(Color::white(), Color::black());
}

Color ThemedButton::pBorderColor() const {
  return themeColor(Color::white(), Color::black());
}

Color ThemedButton::pBackgroundColor() const {
  return themeColor(Color::black(), Color::white());
}

Color ThemedButton::pTextColor() const {
  return themeColor(Color::white(), Color::black());
}

Color VRDLabel::pTextColor() const {
  return themeColor(Color::white(), Color::black());
}

}  // namespace ftq
