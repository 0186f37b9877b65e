#pragma once

#include <memory>
#include <vector>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// The options the plot options menu answers with: its buttons' tags.
struct TreatmentOption {
  static constexpr int movePlot = 0;
  static constexpr int moveTreatment = 1;
  static constexpr int addColumn = 2;
  static constexpr int addRow = 3;
  // Outside the options, so that the plot table changes nothing for it.
  static constexpr int cancel = 4;
};

// The plot table's options menu. Every button dismisses the menu without animation and, once it has
// gone, answers didClickTreatMentOption with the button's tag.
class CustomTreatmentVC : public AlertScreen {
 public:
  std::shared_ptr<platform::ui::Button> moveTreatmentButton;
  std::shared_ptr<platform::ui::Button> movePlotButton;
  std::shared_ptr<platform::ui::Button> addColumnsButton;
  std::shared_ptr<platform::ui::Button> cancelButton;
  std::shared_ptr<platform::ui::Button> addRowButton;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;

  void viewDidLoad() override;
  void buttonIBAction(platform::ui::Object* sender);

  static void registerClass();
};

}  // namespace ftq
