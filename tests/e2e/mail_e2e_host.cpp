// A host for the mail composer's browser test: one scene of its own (MailTest.storyboard.json beside this
// file) whose E-mail button mails a stored assessment as the library and the plot table do, until those
// screens lead to the composer themselves. The assessment is the export tests' hand-made one, stored at
// launch in the host's container.

#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/library/AssessmentMail.h"
#include "platform/ui/class_registry.h"
#include "platform/web/hosted_application.h"
#include "support/stored_assessment.h"

namespace {

namespace ui = platform::ui;

std::shared_ptr<ftq::Assessment> storeAssessmentToMail(ftq::AppDelegate& delegate) {
  ftq::testing::StoredAssessmentPlan plan;
  plan.trialNumber = "T7";
  plan.order = "2";
  plan.targets = {
      ftq::testing::targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
      ftq::testing::targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
  plan.gpsCode = "48.1 , 11.5";
  plan.operatorName = "Anna Feld";
  plan.values = {{{"101", 0}, "12.5"}, {{"101", 1}, "3"}, {{"201", 2}, "7"}};
  return ftq::testing::storeAssessment(delegate, plan);
}

class AssessmentMailTestController : public ui::ViewController, public ftq::AssessmentMailComposeDelegate {
 public:
  void sendMail() {
    auto& delegate = ftq::AppDelegate::shared();
    if (!assessment_) assessment_ = storeAssessmentToMail(delegate);
    auto composer = ftq::makeAssessmentMailComposer({assessment_}, sharedAs<AssessmentMailTestController>());
    ftq::sendAssessmentMail(*this, composer, ftq::libraryNoMailAlertTexts());
  }

 private:
  std::shared_ptr<ftq::Assessment> assessment_;
};

}  // namespace

int main(int argc, char** argv) {
  ui::registerClass<AssessmentMailTestController>("AssessmentMailTestController", "ViewController")
      .action("sendMail:", &AssessmentMailTestController::sendMail);

  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  platform::web::HostedApplication application;
  application.resourceDirectories = {E2E_RESOURCES};
  return platform::web::runHostedApplication(std::vector<std::string>(argv, argv + argc), application);
}
