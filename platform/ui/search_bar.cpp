/*
 * Puts a text field, inset on a grey bar, in front of the user and serves as that field's
 * delegate, so each edit and each press of the return key reach the bar's own delegate as a text
 * change and a search click.
 */
#include "platform/ui/search_bar.h"

#include "platform/ui/text_editing.h"

namespace platform::ui {

namespace {
constexpr double kFieldInset = 8;
}  // namespace

SearchBar::SearchBar(Rect frame) : View(frame), field_(std::make_shared<TextField>()) {
  setBackgroundColor(Color::lightGray());
  field_->setBackgroundColor(Color::white());
  field_->setReturnKeyType(ReturnKeyType::search);
  field_->setDelegate(this);
  addSubview(field_);
  layoutSubviews();
}

SearchBar::~SearchBar() {
  // The field keeps a raw delegate pointer to this bar, so it is cleared before the bar goes away.
  field_->setDelegate(nullptr);
}

void SearchBar::layoutSubviews() {
  field_->setFrame(bounds().insetBy(EdgeInsets{kFieldInset, kFieldInset, kFieldInset, kFieldInset}));
}

void SearchBar::cancel() {
  if (delegate_) delegate_->cancelButtonClicked(*this);
}

std::optional<bool> SearchBar::shouldChangeCharactersInRange(TextField& field, TextRange range,
                                                             const std::string& replacement) {
  auto edited = replacingUtf16Range(field.text(), range, replacement);
  if (!edited) return false;
  field.setText(*edited);
  if (delegate_) delegate_->textDidChange(*this, *edited);
  // False because the edit was already applied above; a range that does not apply changes nothing
  // and tells no one.
  return false;
}

std::optional<bool> SearchBar::shouldReturn(TextField&) {
  if (delegate_) delegate_->searchButtonClicked(*this);
  return false;
}

}  // namespace platform::ui
