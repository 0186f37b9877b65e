#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

namespace ftq {

// Controls whose look the screen designer sets in the storyboard, property by property (user-defined
// runtime attributes, registered by name). Each runs its set-up when it is created from a frame and when
// it has been built from a storyboard (frame and static properties in place); the storyboard's attribute
// values arrive after that, each taking effect at once. Their looks do not follow the theme.

// The typeface at a size; where the platform lacks that typeface, the system font of that size (with a
// line on the console), so that a storyboard naming a face this machine does not have still loads.
platform::ui::Font designableFont(std::string_view face, double size);

// What the rounded and the bordered button share: colours, border, corner radius and title size, each
// applied as soon as it is set.
class DesignableBorderButton : public platform::ui::Button {
 public:
  platform::ui::Color bgColor() const { return bgColor_; }
  void setBgColor(platform::ui::Color color);
  platform::ui::Color textColor() const { return textColor_; }
  void setTextColor(platform::ui::Color color);
  float fontSize() const { return fontSize_; }
  // The title in the regular face at this size, whatever face the set-up chose.
  void setFontSize(float size);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  platform::ui::Color borderColor() const { return borderColor_; }
  void setBorderColor(platform::ui::Color color);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);

  void didInitFromStoryboard() override { setUp(); }

 protected:
  DesignableBorderButton(platform::ui::Rect frame, double cornerRadius);
  virtual void setUp() = 0;
  // The set-up steps both buttons share: rounded clipped corners, colours, border, title font, insets.
  void applyStoredLook(std::string_view titleFace, platform::ui::EdgeInsets insets);

  static constexpr std::string_view kRegularFace = "Helvetica Neue";
  static constexpr std::string_view kMediumFace = "HelveticaNeue-Medium";

 private:
  platform::ui::Color bgColor_ = platform::ui::Color::clear();
  platform::ui::Color textColor_ = platform::ui::Color::white();
  float fontSize_ = 35;
  double cornerRadius_;
  platform::ui::Color borderColor_ = platform::ui::Color::white();
  double borderWidth_ = 1;
};

// A button rounded to half its height, unless the storyboard gives it a corner radius.
class VRDRoundButton : public DesignableBorderButton {
 public:
  explicit VRDRoundButton(platform::ui::Rect frame = {});

 protected:
  void setUp() override;
};

// A button with a thin white frame whose title can be a key of the string table.
class VRDWhiteBorderButton : public DesignableBorderButton {
 public:
  explicit VRDWhiteBorderButton(platform::ui::Rect frame = {});

  bool localizable() const { return localizable_; }
  // Turned on: the title shown becomes the localized text of the title as a key.
  void setLocalizable(bool localizable);

 protected:
  void setUp() override;

 private:
  bool localizable_ = false;
};

// The attributes of an underlined title.
struct UnderlineAttributes {
  platform::ui::Font font;
  platform::ui::Color foregroundColor;
  int underlineStyle = 0;
  friend bool operator==(const UnderlineAttributes&, const UnderlineAttributes&) = default;
};

// A text-only button, white and underlined; its title is always a key of the string table.
class VRDUnderlineButton : public platform::ui::Button {
 public:
  explicit VRDUnderlineButton(platform::ui::Rect frame = {});

  const std::optional<UnderlineAttributes>& yourAttributes() const { return yourAttributes_; }
  int fontSize() const { return fontSize_; }
  // Rebuilds the attributes for the new size; the title already shown keeps its size.
  void setFontSize(int size);
  bool localizable() const { return localizable_; }
  // The title was translated at set-up already; turning this on only reports the title on the console.
  void setLocalizable(bool localizable);

  void didInitFromStoryboard() override { setUp(); }

 private:
  void setUp();
  static UnderlineAttributes attributesForSize(int size);

  std::optional<UnderlineAttributes> yourAttributes_;
  int fontSize_ = 14;
  bool localizable_ = true;
};

// A label whose text can be a key of the string table.
class VRDLocaleLabel : public platform::ui::Label {
 public:
  explicit VRDLocaleLabel(platform::ui::Rect frame = {});

  int fontSize() const { return fontSize_; }
  // The medium face at this size: a label sized in the storyboard shows the medium weight.
  void setFontSize(int size);
  bool localizable() const { return localizable_; }
  // Turned on: the text becomes the localized text of the text as a key.
  void setLocalizable(bool localizable);

  void didInitFromStoryboard() override { setUp(); }

 private:
  void setUp();

  int fontSize_ = 14;
  bool localizable_ = false;
};

}  // namespace ftq
