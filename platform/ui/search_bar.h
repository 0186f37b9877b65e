#pragma once

#include <memory>
#include <string>

#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace platform::ui {

class SearchBar;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual void textDidChange(SearchBar& bar, const std::string& text) {}
  virtual void cancelButtonClicked(SearchBar& bar) {}
  virtual void searchButtonClicked(SearchBar& bar) {}
};

// A search field: typing goes through its text field (and so through the page's keyboard like any field),
// and each edit tells the delegate the new text. The return key is the search button.
class SearchBar : public View, private TextFieldDelegate {
 public:
  explicit SearchBar(Rect frame = {});
  ~SearchBar() override;
  std::string_view platformClassName() const override { return "SearchBar"; }
  std::string_view kind() const override { return "searchBar"; }

  const std::string& text() const { return field_->text(); }
  // From code: no delegate is told.
  void setText(std::string text) { field_->setText(std::move(text)); }
  const std::string& placeholder() const { return field_->placeholder(); }
  void setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }
  TextField& textField() { return *field_; }

  // Non-owning.
  SearchBarDelegate* delegate() const { return delegate_; }
  void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }

  bool isFirstResponder() const override { return field_->isFirstResponder(); }
  bool resignFirstResponder() override { return field_->resignFirstResponder(); }
  // The cancel button.
  void cancel();

  void layoutSubviews() override;

 private:
  std::optional<bool> shouldChangeCharactersInRange(TextField& field, TextRange range,
                                                    const std::string& replacement) override;
  std::optional<bool> shouldReturn(TextField& field) override;

  std::shared_ptr<TextField> field_;
  SearchBarDelegate* delegate_ = nullptr;
};

}  // namespace platform::ui
