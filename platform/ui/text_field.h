#pragma once

#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace platform {
struct Notification;
}  // namespace platform

namespace platform::ui {

enum class UserInterfaceIdiom;

// Posted on the default notification centre when a text field or text view stops editing and its keyboard
// goes away (the browser field lost its focus), before the editing-ended calls.
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";

// Posted on the default notification centre when a text field or text view begins editing, after the
// editing-began calls. Its user info holds the keyboard's end frame under kKeyboardFrameEndUserInfoKey.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
// The keyboard's frame in window coordinates, as the array {x, y, width, height}.
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

// The keyboard's end frame carried by a keyboard notification; nothing when it carries none.
std::optional<Rect> keyboardFrameEnd(const platform::Notification& notification);

// The notional keyboard's height in a window of `windowSize` on the device of `idiom` (the browser draws
// no keyboard, but screens make room for one): 216 points on a phone, 162 on a phone held landscape, 264 on
// a tablet, 352 on a tablet held landscape.
double keyboardHeight(UserInterfaceIdiom idiom, Size windowSize);

class TextField;

enum class KeyboardType {
  defaultType,
  asciiCapable,
  numbersAndPunctuation,
  url,
  numberPad,
  phonePad,
  emailAddress,
  decimalPad
};
enum class KeyboardAppearance { defaultAppearance, dark, light };
enum class ReturnKeyType { defaultKey, go, next, done, search, send };

// The text field's delegate. Every method is optional: a question answered with nullopt is "not
// implemented" and the field goes on as if allowed; a notification's empty body is "not implemented".
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual std::optional<bool> shouldBeginEditing(TextField& field) { return std::nullopt; }
  virtual void didBeginEditing(TextField& field) {}
  virtual std::optional<bool> shouldEndEditing(TextField& field) { return std::nullopt; }
  virtual void didEndEditing(TextField& field) {}
  // `range` counts UTF-16 code units of the current text; `replacement` is the typed or pasted text
  // (empty for a deletion).
  virtual std::optional<bool> shouldChangeCharactersInRange(TextField& field, TextRange range,
                                                            const std::string& replacement) {
    return std::nullopt;
  }
  virtual std::optional<bool> shouldReturn(TextField& field) { return std::nullopt; }
  virtual std::optional<bool> shouldClear(TextField& field) { return std::nullopt; }
};

class TextField : public Control, public TextStyled {
 public:
  explicit TextField(Rect frame = {}) : Control(frame), TextStyled(17) {}
  ~TextField() override;
  std::string_view platformClassName() const override { return "TextField"; }
  std::string_view kind() const override { return "textField"; }

  // Setting the text from code asks no delegate and sends no action.
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
  void setKeyboardAppearance(KeyboardAppearance appearance) { keyboardAppearance_ = appearance; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }

  // Shown instead of the keyboard while the field is edited (a date picker, say): docked at the bottom of
  // the key window, over the screens, full width at its own height (when it has none, the keyboard's: 216
  // points, 162 on a landscape phone). Set while the field is edited, it replaces the docked view at once.
  const std::shared_ptr<View>& inputView() const { return inputView_; }
  void setInputView(std::shared_ptr<View> view);

  // The keyboard's primary language: the device's language, "emoji" while the emoji keyboard is chosen.
  std::optional<std::string> textInputModePrimaryLanguage() const;
  static void setEmojiKeyboardForTesting(bool chosen);

  // A bar docked above the keyboard while the field is edited (a toolbar with a "Done" button, say). As
  // the browser draws no keyboard, the bar stands at the bottom of the key window, or on top of the input
  // view when the field has one, full width at its own height. The keyboard frame announced grows by it.
  const std::shared_ptr<View>& inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(std::shared_ptr<View> view);

  // Non-owning: the delegate outlives the field or clears itself.
  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // Editing. Only one view of the application is first responder at a time.
  bool isEditing() const { return editing_; }
  bool isFirstResponder() const override { return editing_; }
  bool becomeFirstResponder();
  bool resignFirstResponder() override;

  // The keyboard: each edit replaces a UTF-16 range after asking the delegate, and sends editing changed.
  // Returns false when the delegate refused (the text is then unchanged). Editing begins first if needed.
  bool replaceCharacters(TextRange range, const std::string& replacement);
  bool insertText(const std::string& text);
  bool deleteBackward();
  // The return key: asks the delegate, then sends "did end on exit".
  void pressReturn();

  bool simulateTap() override;
  bool connectToOwner(std::string_view name, Object& owner) override;
  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;
  std::string displayedText() const override { return secure_ ? std::string(text_.size(), '*') : text_; }

 private:
  std::string text_;
  std::string placeholder_;
  bool adjustsFontSizeToFitWidth_ = false;
  KeyboardType keyboardType_ = KeyboardType::defaultType;
  KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::defaultAppearance;
  ReturnKeyType returnKeyType_ = ReturnKeyType::defaultKey;
  bool secure_ = false;
  bool editing_ = false;
  TextFieldDelegate* delegate_ = nullptr;
  std::shared_ptr<View> inputView_;
  std::shared_ptr<View> inputAccessoryView_;

  // Docks the input and accessory views; returns the height they and the keyboard take.
  double dockInputView();
  void undockInputView();
};

}  // namespace platform::ui
