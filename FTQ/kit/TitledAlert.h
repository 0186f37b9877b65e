#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// The shape of the confirmations: a title, a message and bordered buttons. Shows the manager's title and
// message when loaded and borders the buttons each time it is about to appear.
class TitledAlert : public AlertScreen {
 public:
  std::shared_ptr<platform::ui::Label> uiTitleLabel;
  std::shared_ptr<platform::ui::Label> uiContentLabel;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::string alertTitle;
  std::string alertContent;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Declines close the alert, animated, and send nothing.
  void clickNo(platform::ui::Object* sender) { close(true); }

 protected:
  // Registers `T` with the outlets and the decline every titled alert has.
  template <class T>
  static platform::ui::ClassRegistration<T> registerTitled(const std::string& name) {
    using namespace platform::ui;
    auto registration = platform::ui::registerClass<T>(name, "ViewController");
    registration.template outlet<Label>("uiTitleLabel", &T::uiTitleLabel)
        .template outlet<Label>("uiContentLabel", &T::uiContentLabel)
        .template outletCollection<Button>("uiBtnCollection", &T::uiBtnCollection)
        .action("clickNo:", static_cast<void (T::*)(Object*)>(&T::clickNo));
    return registration;
  }
};

}  // namespace ftq
