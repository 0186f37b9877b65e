#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum class TextAlignment { natural, left, center, right, justified };
std::optional<TextAlignment> textAlignmentNamed(std::string_view name);

// Attributes over one range of an attributed text; what a run leaves unset comes from the whole text (or
// from the view that shows it).
struct AttributeRun {
  TextRange range{};  // UTF-16 units, as the platform's text ranges count
  std::optional<Font> font{};
  std::optional<Color> foregroundColor{};
  friend bool operator==(const AttributeRun&, const AttributeRun&) = default;
};

// Text with attributes over its whole length (what attributed titles use) and runs of attributes over
// parts of it. The runs are kept sorted, disjoint and merged, so a renderer draws them in one pass.
struct AttributedText {
  std::string text{};
  std::optional<Font> font{};
  std::optional<Color> foregroundColor{};
  int underlineStyle = 0;  // 0 none, 1 single line
  std::vector<AttributeRun> runs{};

  // Like the platform's addAttribute(_:value:range:): the range takes the value, whatever it had before.
  // A range beyond the text's end is a programming error and throws std::out_of_range.
  AttributedText& addForegroundColor(Color color, TextRange range);
  AttributedText& addFont(Font font, TextRange range);
  // The run covering a UTF-16 position, if any.
  const AttributeRun* runAt(int position) const;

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
  // Setting attributed text sets the plain text and takes its whole-text font and colour; its runs stay
  // with the label until plain text is set.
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
