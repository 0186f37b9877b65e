#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class AlertAction {
 public:
  enum class Style { defaultStyle, cancel, destructive };
  using Handler = std::function<void(AlertAction&)>;

  AlertAction(std::string title, Style style, Handler handler = {})
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

  const std::string& title() const { return title_; }
  Style style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  void runHandler() {
    if (handler_) handler_(*this);
  }

 private:
  std::string title_;
  Style style_;
  Handler handler_;
  bool enabled_ = true;
};

// The system's alert: a title, a message, optional text fields and one button per action. Presented like
// any controller (over the full screen); a button dismisses the alert, animated, and its action's handler
// runs once the alert has gone. The alert answers once: after the first button, the others do nothing. Title and message wrap at the card's width and the card grows to hold
// them; texts taller than the screen scroll (the scroll view "alert.texts") between a fixed margin.
class AlertController : public ViewController {
 public:
  enum class Style { actionSheet, alert };

  AlertController(std::string title, std::string message, Style style = Style::alert);
  static std::shared_ptr<AlertController> make(std::string title, std::string message,
                                               Style style = Style::alert) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
  }
  std::string_view platformClassName() const override { return "AlertController"; }

  const std::string& message() const { return message_; }
  Style preferredStyle() const { return style_; }
  void addAction(std::shared_ptr<AlertAction> action);
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  // The action shown in bold, in place of the cancel action; one of the added actions.
  void setPreferredAction(std::shared_ptr<AlertAction> action) { preferredAction_ = std::move(action); }
  const std::shared_ptr<AlertAction>& preferredAction() const { return preferredAction_; }
  void addTextField(const std::function<void(TextField&)>& configure = {});
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }
  // The button of an action, once the view has loaded.
  Button* buttonForAction(const AlertAction& action);

  void loadView() override;
  // Shown again, the alert answers again.
  void viewWillAppear(bool animated) override { actionTaken_ = false; }

 private:
  // Lays title and message out from the top of `texts`; gives their height.
  double addTextLabels(View& texts) const;
  std::shared_ptr<Button> makeButton(const std::shared_ptr<AlertAction>& action, double y);
  void actionTapped(const std::shared_ptr<AlertAction>& action);

  std::string message_;
  Style style_;
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::shared_ptr<AlertAction> preferredAction_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  std::vector<std::shared_ptr<Button>> buttons_;
  bool actionTaken_ = false;
};

}  // namespace platform::ui
