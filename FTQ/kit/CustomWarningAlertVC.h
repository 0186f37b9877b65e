#pragma once

#include <memory>
#include <string>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// A warning notice: shows its text and closes itself 2.0 s after it has appeared. No buttons, no answer.
class CustomWarningAlertVC : public SelfClosingNotice {
 public:
  std::shared_ptr<platform::ui::Label> uiContextLabel;
  std::string alertContent;

  void viewWillAppear(bool animated) override;

  static void registerClass();
};

}  // namespace ftq
