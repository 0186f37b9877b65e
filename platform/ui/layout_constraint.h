#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/object.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A constraint that holds one dimension of its view at a constant, the one kind the storyboards use. The
// view owns it; an outlet may name it, so that a screen can change the constant and then update the
// constraints. Applied, the view keeps the edge its autoresizing pins: the left (top) one unless only the
// left (top) margin is flexible, the middle when both margins are.
class LayoutConstraint : public Object {
 public:
  enum class Attribute { width, height };

  LayoutConstraint(const std::shared_ptr<View>& item, Attribute attribute, double constant)
      : item_(item), attribute_(attribute), constant_(constant) {}
  std::string_view platformClassName() const override { return "LayoutConstraint"; }

  Attribute attribute() const { return attribute_; }
  double constant() const { return constant_; }
  void setConstant(double constant) { constant_ = constant; }
  // Gives the view the constant's length when it has another.
  void apply() const;

 private:
  std::weak_ptr<View> item_;
  Attribute attribute_;
  double constant_;
};

}  // namespace platform::ui
