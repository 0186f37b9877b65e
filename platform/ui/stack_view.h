#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

// Lays its arranged subviews out in a row or column. There are no intrinsic sizes here: "fill" keeps each
// view's length and stretches the last to the end; "fillEqually" gives all the same length;
// "equalSpacing" keeps lengths and spreads the free space between them. Hidden views take no place.
class StackView : public View {
 public:
  enum class Axis { horizontal, vertical };
  enum class Distribution { fill, fillEqually, equalSpacing };
  enum class Alignment { fill, leading, center, trailing };

  using View::View;
  std::string_view platformClassName() const override { return "StackView"; }
  std::string_view kind() const override { return "stackView"; }

  void addArrangedSubview(std::shared_ptr<View> view);
  void removeArrangedSubview(const View& view);
  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  Axis axis() const { return axis_; }
  void setAxis(Axis axis) { axis_ = axis, setNeedsLayout(); }
  Distribution distribution() const { return distribution_; }
  void setDistribution(Distribution distribution) { distribution_ = distribution, setNeedsLayout(); }
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment alignment) { alignment_ = alignment, setNeedsLayout(); }
  double spacing() const { return spacing_; }
  void setSpacing(double spacing) { spacing_ = spacing, setNeedsLayout(); }

  void layoutSubviews() override;
  bool setAttribute(std::string_view name, const AttributeValue& value) override;

 private:
  std::vector<std::shared_ptr<View>> arranged_;
  Axis axis_ = Axis::horizontal;
  Distribution distribution_ = Distribution::fill;
  Alignment alignment_ = Alignment::fill;
  double spacing_ = 0;
};

}  // namespace platform::ui
