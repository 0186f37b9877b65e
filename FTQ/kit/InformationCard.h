#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"

namespace ftq {

// The shape of the information cards: a framed panel with a text and one OK button that closes the
// card, animated, without an answer.
class InformationCard : public AlertScreen {
 public:
  std::shared_ptr<platform::ui::Label> titleLabel;
  std::shared_ptr<platform::ui::View> backgroundView;
  std::shared_ptr<platform::ui::Button> okButton;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::string alertTitle;
  std::string alertContent;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;

  // Rounds the button and frames the panel.
  void viewDidLoad() override;
  void okButtonAction(platform::ui::Object* sender) { close(true); }

 protected:
  template <class T>
  static platform::ui::ClassRegistration<T> registerCard(const std::string& name) {
    using namespace platform::ui;
    auto registration = platform::ui::registerClass<T>(name, "ViewController");
    registration.template outlet<Label>("titleLabel", &T::titleLabel)
        .template outlet<View>("backgroundView", &T::backgroundView)
        .template outlet<Button>("okButton", &T::okButton)
        .template outletCollection<Button>("uiBtnCollection", &T::uiBtnCollection)
        .action("okButtonAction:", static_cast<void (T::*)(Object*)>(&T::okButtonAction));
    return registration;
  }
};

}  // namespace ftq
