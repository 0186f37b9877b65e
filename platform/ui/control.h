#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/target_action.h"
#include "platform/ui/view.h"

namespace platform::ui {

enum class ControlEvent {
  touchDown,
  touchUpInside,
  touchUpOutside,
  touchCancel,
  valueChanged,
  primaryActionTriggered,
  editingDidBegin,
  editingChanged,
  editingDidEnd,
  editingDidEndOnExit,
};

// Parses the storyboard's event names ("touchUpInside", "valueChanged", ...).
std::optional<ControlEvent> controlEventNamed(std::string_view name);
std::string_view controlEventName(ControlEvent event);

// A control's state: normal, or a combination of the flags.
enum ControlState : std::uint32_t {
  kControlStateNormal = 0,
  kControlStateHighlighted = 1 << 0,
  kControlStateDisabled = 1 << 1,
  kControlStateSelected = 1 << 2,
};

std::optional<ControlState> controlStateNamed(std::string_view name);

// Where a control puts its content (a button: title and image) between its top and bottom.
enum class ContentVerticalAlignment { center, top, bottom, fill };
std::optional<ContentVerticalAlignment> contentVerticalAlignmentNamed(std::string_view name);

// A view that sends actions for events: target-action pairs per event, each pair at most once.
class Control : public View {
 public:
  using View::View;
  std::string_view platformClassName() const override { return "Control"; }

  // Returns false when the same target and selector were already registered for the event.
  bool addTarget(const std::shared_ptr<Object>& target, std::string selector, ControlEvent event,
                 TargetActions::Action action);
  void removeTarget(const Object* target, const std::string& selector, ControlEvent event);
  void sendActions(ControlEvent event);
  const TargetActions& targetActions() const { return actions_; }
  std::vector<std::string> actions(ControlEvent event) const {
    return actions_.selectors(static_cast<int>(event));
  }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  std::uint32_t state() const;
  ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
  void setContentVerticalAlignment(ContentVerticalAlignment alignment) { verticalAlignment_ = alignment; }

  // A finger down and up inside: touch down, touch up inside. Nothing happens when disabled.
  virtual bool simulateTap();

  // Controls handle their touches; they do not pass them on to the screen.
  void touchesBegan() override {}

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  TargetActions actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::center;
};

}  // namespace platform::ui
