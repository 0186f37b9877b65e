#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "FTQ/shell/ScreenBase.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"

namespace ftq {

// The conditions of use, asked once per application version: the user ticks the check box under the
// text, then accepts (the version is stored and the home screen opens) or rejects (an alert whose only
// button ends the process).
class COUController : public ScreenBase, public platform::ui::TextViewDelegate {
 public:
  static constexpr const char* kAcceptColor = "#a3cf7c";
  static constexpr const char* kRejectColor = "#ee7a67";

  static void registerClass();

  std::weak_ptr<platform::ui::Label> conditionLabel;
  std::weak_ptr<platform::ui::TextView> textViewObject;
  std::weak_ptr<platform::ui::Button> acceptButton;
  std::weak_ptr<platform::ui::Button> rejectButton;
  // Flashes the text's scroll indicators every second while the screen is shown.
  std::unique_ptr<platform::Timer> timer;
  // Made when the screen first appears, and kept for later appearances.
  std::shared_ptr<platform::ui::Button> checkBoxButton;
  // How rejecting ends the process; tests put something else in.
  std::function<void(int status)> exitProcess;

  COUController();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void acceptButtonAction(platform::ui::Object* sender);
  void rejectButtonACtion(platform::ui::Object* sender);
  void buttonCheckUncheckTappedWithSender(platform::ui::Object* sender);

  void storeAcceptedVersion();
  void showRejectAlert();
  void addAgreeCheckbox();
  void toggleAgreeCheckbox(platform::ui::Button& checkBox);
  // The characters from the text's first visible line to the end of what the text view shows.
  std::size_t visibleCharacterCount(const platform::ui::TextView& textView) const;
  // "#RRGGBB" (with or without "#", white space around it ignored); any other length gives grey.
  static platform::ui::Color colorFromHex(std::string_view hex);

  void didScroll(platform::ui::ScrollView& scrollView) override {}

 private:
  // Accept and reject take touches, and show their colours, only while the box is ticked.
  void setDecisionButtonsEnabled(bool enabled);

  std::shared_ptr<platform::ui::View> checkBoxContainer_;
};

}  // namespace ftq
