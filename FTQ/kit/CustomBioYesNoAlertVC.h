#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// An important question with OK and Cancel buttons that keep the scene's look. OK answers didClickYes
// once the alert has gone; Cancel only closes it.
class CustomBioYesNoAlertVC : public AlertScreen {
 public:
  std::shared_ptr<platform::ui::Button> okButton;
  std::shared_ptr<platform::ui::Button> cancelButton;
  std::shared_ptr<platform::ui::Label> uiTitleLabel;
  std::shared_ptr<platform::ui::Label> uicontentLabel;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::string alertTitle;
  std::string alertContent;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;

  void viewDidLoad() override;
  void yesClickAction(platform::ui::Object* sender);
  void noClickAction(platform::ui::Object* sender) { close(true); }

  static void registerClass();
};

}  // namespace ftq
