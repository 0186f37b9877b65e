#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"
#include "FTQ/kit/AssessmentCollectionCell.h"

namespace ftq {

// The menu of one stored-assessment card. Each item dismisses the menu without animation and, once it
// has gone, answers with the card the menu was opened for; Cancel closes it, animated, without an answer.
class CustomLongPressAlertVC : public AlertScreen {
 public:
  std::shared_ptr<platform::ui::Label> uiTitleLabel;
  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::string alertTitle;
  // The presenter, which owns the alert: never owning back.
  std::weak_ptr<CustomAlertDelegate> delegate;
  std::shared_ptr<AssessmentCollectionCell> selectedCell;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void clickOpen(platform::ui::Object* sender);
  void clickDuplicate(platform::ui::Object* sender);
  void clickDuplicateAndChange(platform::ui::Object* sender);
  void changeTarget(platform::ui::Object* sender);
  void clickSendEmail(platform::ui::Object* sender);
  void clickDelete(platform::ui::Object* sender);
  void clickCancel(platform::ui::Object* sender) { close(true); }

  static void registerClass();

 protected:
  // Borders every menu button and centres its title.
  virtual void styleMenuButtons();

 private:
  using CellAnswer = bool (CustomAlertDelegate::*)(const CustomAlertDelegate::Cell&);
  void dismissThenSend(CellAnswer answer);
};

}  // namespace ftq
