#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"

namespace platform::ui {

class TextLayout;
class TextView;

// Optional methods as for the text field's delegate; it hears the view's scrolling too.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<bool> shouldBeginEditing(TextView& view) { return std::nullopt; }
  virtual void didBeginEditing(TextView& view) {}
  virtual std::optional<bool> shouldChangeTextInRange(TextView& view, TextRange range,
                                                      const std::string& replacement) {
    return std::nullopt;
  }
  virtual void didChange(TextView& view) {}
  virtual void didEndEditing(TextView& view) {}
};

// The keys that move a text view's caret.
enum class CaretMove { left, right, up, down, lineStart, lineEnd, textStart, textEnd, pageUp, pageDown };
std::optional<CaretMove> caretMoveNamed(std::string_view name);

// A text view lays its text out within its text container's insets and sizes its content to the text, so
// that a text longer than the view scrolls; while it edits, it keeps its caret in sight.
class TextView : public ScrollView, public TextStyled {
 public:
  explicit TextView(Rect frame = {}) : ScrollView(frame), TextStyled(12) {}
  ~TextView() override;
  std::string_view platformClassName() const override { return "TextView"; }
  std::string_view kind() const override { return "textView"; }

  // The text container's insets: the room between the view's edges and its text.
  static constexpr EdgeInsets kTextContainerInset{8, 5, 8, 5};

  const std::string& text() const { return text_; }
  // A new text puts the caret at its end; the same text again keeps the caret where it is.
  void setText(std::string text);
  void setFrame(Rect frame) override;
  bool isEditable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
  void setKeyboardAppearance(KeyboardAppearance appearance) { keyboardAppearance_ = appearance; }

  // Non-owning; also the scroll delegate.
  TextViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TextViewDelegate* delegate);

  bool isFirstResponder() const override { return editing_; }
  // Only an editable text view takes the keyboard.
  bool becomeFirstResponder();
  bool resignFirstResponder() override;
  bool replaceCharacters(TextRange range, const std::string& replacement);
  // Replaces the selection (the caret: a range of no length) with `text`; the caret follows what was put in.
  bool insertText(const std::string& text);
  // Deletes the character before the caret (or the selection); false when there is nothing before it.
  bool deleteBackward();

  // The caret or the selection, in UTF-16 units of the text.
  TextRange selectedRange() const { return selection_; }
  // Held within the text; while the view edits, it scrolls the caret into sight.
  void setSelectedRange(TextRange range);
  // Moves the caret as the key does; false when the view is not editing.
  bool moveCaret(CaretMove move);
  // A finger on the text at `point` (the view's own coordinates, so its content's) puts the caret there.
  void placeCaretAt(Point point);
  // Where the caret stands in the content.
  Rect caretRect() const;
  // Sizes the content to the laid-out text and scrolls, as little as it takes, so that the caret with the
  // container's room below it is in sight.
  void scrollCaretIntoView();

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  bool connectToOwner(std::string_view name, Object& owner) override;
  void describeContent(std::vector<ViewProperty>& out) const override;
  std::string displayedText() const override { return text_; }

 private:
  double textWidth() const;
  // The content's size: the view's width, and the text's height with the container's insets.
  void sizeContentToText();
  void sizeContentTo(const TextLayout& layout);

  std::string text_;
  TextRange selection_;
  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::defaultAppearance;
  TextViewDelegate* delegate_ = nullptr;
};

}  // namespace platform::ui
