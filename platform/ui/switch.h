#pragma once

#include "platform/ui/control.h"

namespace platform::ui {

class Switch : public Control {
 public:
  using Control::Control;
  std::string_view platformClassName() const override { return "Switch"; }
  std::string_view kind() const override { return "switch"; }

  bool isOn() const { return on_; }
  // From code: no action is sent.
  void setOn(bool on, bool animated = false) { on_ = on; }
  std::optional<Color> onTintColor() const { return onTintColor_; }
  void setOnTintColor(std::optional<Color> color) { onTintColor_ = color; }
  // The user flips the switch: it changes and sends value changed.
  bool toggleByUser();
  bool simulateTap() override { return toggleByUser(); }

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  bool on_ = false;
  std::optional<Color> onTintColor_;
};

}  // namespace platform::ui
