#pragma once

#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

enum class TextAlignment { natural, left, center, right, justified };
std::optional<TextAlignment> textAlignmentNamed(std::string_view name);

// Text with one set of attributes over its whole length: what the application's attributed titles use.
struct AttributedText {
  std::string text;
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  int underlineStyle = 0;  // 0 none, 1 single line
  friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

// Font, colour and alignment of a view that shows text: labels, text fields and text views.
class TextStyled {
 public:
  const Font& font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = color; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }

 protected:
  explicit TextStyled(double fontSize) : font_(Font::system(fontSize)) {}
  ~TextStyled() = default;
  // "font", "textColor" and "textAlignment"; false for other names or values of another type.
  bool setTextStyleAttribute(std::string_view name, const AttributeValue& value);
  void describeTextStyle(std::vector<ViewProperty>& out) const;

 private:
  Font font_;
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::natural;
};

class Label : public View, public TextStyled {
 public:
  // Like image views, labels let touches through to what lies beneath them.
  explicit Label(Rect frame = {}) : View(frame), TextStyled(17) { setUserInteractionEnabled(false); }
  std::string_view platformClassName() const override { return "Label"; }
  std::string_view kind() const override { return "label"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // Setting attributed text sets the plain text and takes its font and colour.
  const std::optional<AttributedText>& attributedText() const { return attributedText_; }
  void setAttributedText(AttributedText text);
  // 0 means as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines) { numberOfLines_ = lines; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = factor; }

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;
  std::string displayedText() const override { return text_; }

 private:
  std::string text_;
  std::optional<AttributedText> attributedText_;
  int numberOfLines_ = 1;
  bool adjustsFontSizeToFitWidth_ = false;
  double minimumScaleFactor_ = 0;
};

}  // namespace platform::ui
