#pragma once

#include "FTQ/kit/TitledAlert.h"

namespace ftq {

// A question with Yes and No. Yes answers didClickYes once the alert has gone; No only closes it.
class CustomYesNoAlertVC : public TitledAlert {
 public:
  void clickYes(platform::ui::Object* sender);

  static void registerClass();
};

}  // namespace ftq
