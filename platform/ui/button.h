#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace platform::ui {

// A button with a title, title colour and image per state. A state without its own value shows the
// normal state's, as the platform does.
class Button : public Control {
 public:
  enum class Type { custom, system };

  explicit Button(Rect frame = {}, Type type = Type::system);
  std::string_view platformClassName() const override { return "Button"; }
  std::string_view kind() const override { return "button"; }

  Type buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, std::uint32_t state = kControlStateNormal);
  std::optional<std::string> title(std::uint32_t state) const;
  void setAttributedTitle(std::optional<AttributedText> title, std::uint32_t state = kControlStateNormal);
  std::optional<AttributedText> attributedTitle(std::uint32_t state) const;
  void setTitleColor(std::optional<Color> color, std::uint32_t state = kControlStateNormal);
  std::optional<Color> titleColor(std::uint32_t state) const;
  void setImage(std::optional<std::string> imageName, std::uint32_t state = kControlStateNormal);
  std::optional<std::string> image(std::uint32_t state) const;
  void setBackgroundImage(std::optional<std::string> imageName, std::uint32_t state = kControlStateNormal);
  std::optional<std::string> backgroundImage(std::uint32_t state) const;

  // What the button shows in its current state.
  std::string currentTitle() const;
  Color currentTitleColor() const;
  std::optional<std::string> currentImage() const;
  // The label that shows the title: its font is the title's font; its text follows the current title.
  Label& titleLabel() { return *titleLabel_; }
  const Label& titleLabel() const { return *titleLabel_; }
  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(EdgeInsets insets) { contentEdgeInsets_ = insets; }

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;
  std::string displayedText() const override { return currentTitle(); }

 private:
  template <class T>
  static std::optional<T> lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state);
  void refreshTitleLabel();
  // Whether a title or title colour is set for a state that holds `flag`: only then does the title look
  // different when the flag changes.
  bool hasTitleLookFor(std::uint32_t flag) const;

  Type type_;
  std::map<std::uint32_t, std::string> titles_;
  std::map<std::uint32_t, AttributedText> attributedTitles_;
  std::map<std::uint32_t, Color> titleColors_;
  std::map<std::uint32_t, std::string> images_;
  std::map<std::uint32_t, std::string> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  EdgeInsets contentEdgeInsets_;
};

}  // namespace platform::ui
