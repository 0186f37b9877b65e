#pragma once

#include "FTQ/kit/TitledAlert.h"

namespace ftq {

// A message to acknowledge: Yes closes it without an answer.
class CustomYesOnlyAlertVC : public TitledAlert {
 public:
  void clickYes(platform::ui::Object* sender) { close(false); }

  static void registerClass();
};

}  // namespace ftq
