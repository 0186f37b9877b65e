#pragma once

#include <optional>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"

namespace platform::ui {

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

class TextView : public ScrollView, public TextStyled {
 public:
  explicit TextView(Rect frame = {}) : ScrollView(frame), TextStyled(12) {}
  ~TextView() override;
  std::string_view platformClassName() const override { return "TextView"; }
  std::string_view kind() const override { return "textView"; }

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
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
  bool insertText(const std::string& text);

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  bool connectToOwner(std::string_view name, Object& owner) override;
  void describeContent(std::vector<ViewProperty>& out) const override;
  std::string displayedText() const override { return text_; }

 private:
  std::string text_;
  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::defaultAppearance;
  TextViewDelegate* delegate_ = nullptr;
};

}  // namespace platform::ui
