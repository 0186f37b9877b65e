#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/target_action.h"
#include "platform/ui/view.h"

namespace platform::ui {

enum class BarStyle { defaultStyle = 0, black = 1, blackTranslucent = 2 };

// A bar of plain title buttons (a "Done" button above a number pad, say). The items stand side by side from
// the left edge, each as wide as its title, in the bar's tint colour.
class Toolbar : public View {
 public:
  explicit Toolbar(Rect frame = {});
  std::string_view platformClassName() const override { return "Toolbar"; }
  std::string_view kind() const override { return "toolbar"; }

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);

  // Adds an item whose tap sends `selector` to `target`; returns the item's button.
  std::shared_ptr<Button> addItem(const std::string& title, const std::shared_ptr<Object>& target,
                                  std::string selector, TargetActions::Action action);
  const std::vector<std::shared_ptr<Button>>& items() const { return items_; }

  void layoutSubviews() override;

 private:
  BarStyle barStyle_ = BarStyle::defaultStyle;
  std::vector<std::shared_ptr<Button>> items_;
};

}  // namespace platform::ui
