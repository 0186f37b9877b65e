/*
 * Implements the storyboard-designable controls. Each setter stores its value in a field and
 * pushes it to the view or its layer at once, while setUp, run from the constructor and again from
 * didInitFromStoryboard, replays the stored fields onto the control. The two bordered buttons
 * share applyStoredLook and differ in title face, insets and starting corner radius. The underline
 * button builds an attributed title from the string table, and the label's face depends on whether
 * a size was set. Storyboard attribute setters run after setUp, so their values overwrite what
 * setUp applied.
 */
#include "FTQ/kit/appearance/DesignableControls.h"

#include <string>

#include "platform/foundation/console.h"
#include "platform/ui/resources.h"

namespace ftq {

using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::Font;
using platform::ui::Rect;

// Font::named yields nothing when the face is missing, and the fallback keeps the requested size,
// so a 35-point request still gives a 35-point system font.
Font designableFont(std::string_view face, double size) {
  if (auto font = Font::named(face, size)) return *font;
  platform::console::writeLine("The font " + std::string(face) + " is not available; using the system font");
  return Font::system(size);
}

// DesignableBorderButton

DesignableBorderButton::DesignableBorderButton(Rect frame, double cornerRadius)
    : Button(frame, Type::custom), cornerRadius_(cornerRadius) {}

void DesignableBorderButton::setBgColor(Color color) {
  bgColor_ = color;
  setBackgroundColor(color);
}

void DesignableBorderButton::setTextColor(Color color) {
  textColor_ = color;
  setTitleColor(color, platform::ui::kControlStateNormal);
}

void DesignableBorderButton::setFontSize(float size) {
  fontSize_ = size;
  titleLabel().setFont(designableFont(kRegularFace, size));
}

void DesignableBorderButton::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  layer().cornerRadius = radius;
  // Clipping is switched on with the radius so the background colour is cut to the rounded corners
  // as well; applyStoredLook does the same.
  setClipsToBounds(true);
}

void DesignableBorderButton::setBorderColor(Color color) {
  borderColor_ = color;
  layer().borderColor = color;
}

void DesignableBorderButton::setBorderWidth(double width) {
  borderWidth_ = width;
  layer().borderWidth = width;
}

// Replays every stored field, not only the ones that changed, so a freshly built control shows the
// defaults (clear background, white 1-point border, white title at 35) until storyboard attributes
// replace them.
void DesignableBorderButton::applyStoredLook(std::string_view titleFace, EdgeInsets insets) {
  layer().cornerRadius = cornerRadius_;
  setClipsToBounds(true);
  setBackgroundColor(bgColor_);
  layer().borderColor = borderColor_;
  setTitleColor(textColor_, platform::ui::kControlStateNormal);
  layer().borderWidth = borderWidth_;
  titleLabel().setFont(designableFont(titleFace, fontSize_));
  setContentEdgeInsets(insets);
}

// VRDRoundButton

VRDRoundButton::VRDRoundButton(Rect frame) : DesignableBorderButton(frame, 0) {
  setUp();
}

void VRDRoundButton::setUp() {
  // The radius comes from the frame at set-up time, so a 40-high frame gives 20. A zero-height
  // default frame gives 0 until didInitFromStoryboard runs setUp again with the storyboard frame.
  setCornerRadius(frame().height() / 2);
  applyStoredLook(kRegularFace, EdgeInsets{5, 5, 5, 5});
}

// VRDWhiteBorderButton

VRDWhiteBorderButton::VRDWhiteBorderButton(Rect frame) : DesignableBorderButton(frame, 5) {
  setUp();
}

void VRDWhiteBorderButton::setUp() {
  applyStoredLook(kMediumFace, EdgeInsets{5, 10, 5, 10});
}

void VRDWhiteBorderButton::setLocalizable(bool localizable) {
  localizable_ = localizable;
  // The key is whatever the title label shows now, so the title must still be the key. An empty
  // title is left alone, and turning the flag off leaves an already translated title as it is.
  const std::string& key = titleLabel().text();
  if (localizable && !key.empty()) setTitle(platform::ui::localizedText(key));
}

// VRDUnderlineButton

VRDUnderlineButton::VRDUnderlineButton(Rect frame) : Button(frame, Type::custom) {
  setUp();
}

UnderlineAttributes VRDUnderlineButton::attributesForSize(int size) {
  // Always the system font at the given size, in white, whatever the theme.
  return {Font::system(size), Color::white(), 1};
}

void VRDUnderlineButton::setUp() {
  // The attributes are built even without a title, so yourAttributes always holds a value after
  // set-up. With an empty title, neither the title nor the insets are touched.
  yourAttributes_ = attributesForSize(fontSize_);
  const std::string& key = titleLabel().text();
  if (key.empty()) return;
  setAttributedTitle(platform::ui::AttributedText{platform::ui::localizedText(key), yourAttributes_->font,
                                                  yourAttributes_->foregroundColor,
                                                  yourAttributes_->underlineStyle});
  setContentEdgeInsets(EdgeInsets{5, 0, 5, 0});
}

void VRDUnderlineButton::setFontSize(int size) {
  fontSize_ = size;
  yourAttributes_ = attributesForSize(size);
}

void VRDUnderlineButton::setLocalizable(bool localizable) {
  localizable_ = localizable;
  if (localizable) platform::console::writeLine("title--- " + titleLabel().text());
}

// VRDLocaleLabel

VRDLocaleLabel::VRDLocaleLabel(Rect frame) : Label(frame) {
  setUp();
}

void VRDLocaleLabel::setUp() {
  setFont(designableFont("HelveticaNeue", fontSize_));
}

void VRDLocaleLabel::setFontSize(int size) {
  fontSize_ = size;
  setFont(designableFont("HelveticaNeue-Medium", size));
}

void VRDLocaleLabel::setLocalizable(bool localizable) {
  localizable_ = localizable;
  // The current text is translated as a key each time this is turned on, so a second call looks up
  // the already translated text.
  if (localizable && !text().empty()) setText(platform::ui::localizedText(text()));
}

}  // namespace ftq
