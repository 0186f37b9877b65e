#pragma once

#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A busy indicator with a short text, laid over a view (covering it and taking its touches) while longer
// work runs.
class ProgressOverlay : public View {
 public:
  explicit ProgressOverlay(Rect frame = {});
  std::string_view platformClassName() const override { return "ProgressOverlay"; }
  std::string_view kind() const override { return "progressOverlay"; }

  // Adds a new overlay over `view`.
  static std::shared_ptr<ProgressOverlay> show(View& view, bool animated);
  // The newest overlay on `view`, if one is shown.
  static std::shared_ptr<ProgressOverlay> forView(View& view);
  // Hides the newest overlay on `view`; false when there is none.
  static bool hide(View& view, bool animated);

  const std::string& text() const { return label_->text(); }
  void setText(std::string text) { label_->setText(std::move(text)); }
  Label& label() { return *label_; }
  // Animated, the overlay fades for the transition time before it leaves the view; else it leaves now.
  void hide(bool animated);
  bool isHiding() const { return hiding_; }

  std::string displayedText() const override { return label_->text(); }

 private:
  std::shared_ptr<Label> label_;
  bool hiding_ = false;
};

}  // namespace platform::ui
