#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FTQ/kit/AssessmentCollectionCell.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/KitClasses.h"
#include "platform/foundation/date_formatter.h"
#include "platform/ui/application.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"

namespace ftq::testing {

// A screen that shows alerts without taking their answers.
class SilentPresenter : public platform::ui::ViewController {};

// A screen that takes every answer: it logs each one, with the card or the date it carries, and notes
// whether its alert was still on screen (being dismissed) when the answer came.
class Presenter : public platform::ui::ViewController, public CustomAlertDelegate {
 public:
  std::vector<std::string> answers;
  std::vector<bool> alertStillShownAtAnswer;
  std::shared_ptr<AssessmentCollectionCell> knownCard;

  bool didClickYes() override { return record("didClickYes"); }
  bool didClickOpen(const Cell& cell) override { return record("didClickOpen", cell); }
  bool didClickDuplicate(const Cell& cell) override { return record("didClickDuplicate", cell); }
  bool didClickSendEmail(const Cell& cell) override { return record("didClickSendEmail", cell); }
  bool didClickDelete(const Cell& cell) override { return record("didClickDelete", cell); }
  bool didClickDuplicateAndChange(const Cell& cell) override {
    return record("didClickDuplicateAndChange", cell);
  }
  bool didClickChangeTarget(const Cell& cell) override { return record("didClickChangeTarget", cell); }
  bool didClickTreatMentOption(int tag) override {
    return record("didClickTreatMentOption " + std::to_string(tag));
  }
  bool didClickWarningTreatmentAlertYes(int tag) override {
    return record("didClickWarningTreatmentAlertYes " + std::to_string(tag));
  }
  bool didClickCalendarWithSelectedDate(platform::Date date) override {
    return record("didClickCalendarWithSelectedDate " +
                  platform::DateFormatter("yyyy-MM-dd HH:mm", "en_US", "UTC").string(date));
  }
  bool didClickAssessmentLock() override { return record("didClickAssessmentLock"); }

 private:
  bool record(std::string answer, const Cell& cell) {
    return record(answer + (cell && cell == knownCard ? " with the card" : " with another cell"));
  }
  bool record(std::string answer) {
    answers.push_back(std::move(answer));
    alertStillShownAtAnswer.push_back(presentedViewController() != nullptr);
    return true;
  }
};

// A fresh container (virtual clock, default device profile, shipped resources), an empty window and the
// kit's classes registered.
class KitTest : public ::testing::Test {
 protected:
  KitTest() {
    registerKitClasses();
    platform::ui::Application::shared().reset();
  }
  ~KitTest() override { platform::ui::Application::shared().reset(); }

  // Puts a presenter of class T on screen, as if it had been loaded from the storyboard.
  template <class T = Presenter>
  std::shared_ptr<T> showPresenter(const std::string& storyboard = "Main") {
    auto presenter = std::make_shared<T>();
    presenter->attachToStoryboard(platform::ui::Storyboard::load(storyboard), nullptr);
    driver.show(presenter);
    return presenter;
  }

  // A manager for the presenter with the given texts.
  static CustomAlertManager managerFor(const std::shared_ptr<platform::ui::ViewController>& presenter,
                                       std::string title = "", std::string content = "") {
    CustomAlertManager manager;
    manager.delegator = presenter;
    manager.alertTitle = std::move(title);
    manager.alertContent = std::move(content);
    return manager;
  }

  // The alert on screen (nullptr when only the presenter is shown).
  platform::ui::ViewController* alert() const {
    auto chain = driver.presentedChain();
    return chain.size() > 1 ? chain.back() : nullptr;
  }

  bool tap(const std::string& accessibilityId) { return driver.tap(accessibilityId); }

  FreshContainer container;
  platform::ui::TestDriver driver;
};

}  // namespace ftq::testing
