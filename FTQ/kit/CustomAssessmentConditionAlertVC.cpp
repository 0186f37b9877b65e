/*
 * Splits the message into the three count labels when the view loads, borders the buttons before
 * each appearance, and answers Yes through dismissThenAnswer.
 */
#include "FTQ/kit/CustomAssessmentConditionAlertVC.h"

#include <sstream>

namespace ftq {

void CustomAssessmentConditionAlertVC::viewDidLoad() {
  std::vector<std::string> lines;
  std::istringstream content(alertContent);
  // With "4\n3\n10\nextra", four lines are read and resize(3) drops "extra". With "4" alone, the
  // lines become "4", "" and "". An empty message leaves all three labels empty.
  for (std::string line; std::getline(content, line);) lines.push_back(std::move(line));
  lines.resize(3);
  treatmentsLbl->setText(lines[0]);
  replicationsLbl->setText(lines[1]);
  targetLbl->setText(lines[2]);
}

void CustomAssessmentConditionAlertVC::viewWillAppear(bool animated) {
  borderButtons(uiBtnCollection);
}

void CustomAssessmentConditionAlertVC::clickYes(platform::ui::Object* sender) {
  // The answer waits until the alert has left the screen, so the presenter can go straight on to
  // its next screen.
  dismissThenAnswer(delegate, [](CustomAlertDelegate& answer) { answer.didClickYes(); });
}

void CustomAssessmentConditionAlertVC::registerClass() {
  using Screen = CustomAssessmentConditionAlertVC;
  platform::ui::registerClass<Screen>("CustomAssessmentConditionAlertVC", "ViewController")
      .outlet("treatmentsLbl", &Screen::treatmentsLbl)
      .outlet("replicationsLbl", &Screen::replicationsLbl)
      .outlet("targetLbl", &Screen::targetLbl)
      .outlet("subSampleLbl", &Screen::subSampleLbl)
      .outletCollection("uiBtnCollection", &Screen::uiBtnCollection)
      .action("clickYes:", &Screen::clickYes)
      .action("clickNo:", &Screen::clickNo);
}

}  // namespace ftq
