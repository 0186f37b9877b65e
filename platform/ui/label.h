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

class Label : public View {
 public:
  using View::View;
  std::string_view platformClassName() const override { return "Label"; }
  std::string_view kind() const override { return "label"; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  // Setting attributed text sets the plain text and takes its font and colour.
  const std::optional<AttributedText>& attributedText() const { return attributedText_; }
  void setAttributedText(AttributedText text);
  const Font& font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = color; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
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
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::natural;
  int numberOfLines_ = 1;
  bool adjustsFontSizeToFitWidth_ = false;
  double minimumScaleFactor_ = 0;
};

// Reads the text-alignment, font and colour attributes shared by labels, fields and text views.
bool setTextAttribute(std::string_view name, const AttributeValue& value, Font& font, Color& color,
                      TextAlignment& alignment);

}  // namespace platform::ui
