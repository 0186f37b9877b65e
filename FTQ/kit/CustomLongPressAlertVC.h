#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AlertScreen.h"
#include "FTQ/kit/AssessmentCollectionCell.h"

namespace ftq {

// The menu of one stored-assessment card. Each item dismisses the menu without animation and, once it
// has gone, answers with the card the menu was opened for; Cancel closes it, animated, without an answer.
// The presenter is held weakly: an answer to a screen that has gone is dropped.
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
  virtual void clickDuplicate(platform::ui::Object* sender);
  virtual void clickDuplicateAndChange(platform::ui::Object* sender);
  void changeTarget(platform::ui::Object* sender);
  void clickSendEmail(platform::ui::Object* sender);
  void clickDelete(platform::ui::Object* sender);
  void clickCancel(platform::ui::Object* sender) { close(true); }

  static void registerClass();

 protected:
  // Borders every menu button and centres its title.
  virtual void styleMenuButtons();

 protected:
  using CellAnswer = bool (CustomAlertDelegate::*)(const CustomAlertDelegate::Cell&);
  // Dismisses without animation; once the menu has gone, sends the answer with the card.
  void dismissThenSend(CellAnswer answer);
};

// The menu's twin for storyboards: the same items and answers, its titles aligned as the storyboard sets
// them, and no analytics for the two duplicate items. Nothing opens it.
class CustomLongBPressAlertVC : public CustomLongPressAlertVC {
 public:
  void clickDuplicate(platform::ui::Object* sender) override;
  void clickDuplicateAndChange(platform::ui::Object* sender) override;

  static void registerClass();

 protected:
  void styleMenuButtons() override { borderButtons(uiBtnCollection); }
};

}  // namespace ftq
