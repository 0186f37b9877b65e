// A builder as a child process, for the durability test: in the container that FTQ_HOME names it builds a
// new 30 × 30 assessment, duplicates the stored assessment "T1" or changes the targets of the one stored
// assessment, as the wizard and the library do. Before SQLite's n-th write it says "stopped" and waits to
// be killed; when it gets through, it says "done <writes>".
//
//   assessment_builder_child <build|duplicate|rebuild> <n, 0 for never>
//
// Exit status 0 when done, 2 on wrong arguments or a missing source.

#include <iostream>
#include <memory>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/setup/AssessmentRebuild.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NewAssessment.h"
#include "FTQ/setup/PlainDuplicate.h"
#include "platform/foundation/main_queue.h"
#include "support/stop_at_write.h"
#include "support/stored_assessment.h"

namespace {

using ftq::testing::targetDefinition;

std::vector<ftq::AssetItemsCustom> twoTargets() {
  return {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
          targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
}

std::shared_ptr<ftq::Assessment> storedAssessment(ftq::AppDelegate& delegate, const std::string& id) {
  for (auto& assessment :
       delegate.managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName})) {
    if (id.empty() || assessment->assessmentID() == id) return assessment;
  }
  return nullptr;
}

bool build(ftq::AppDelegate& delegate) {
  ftq::AssessmentCreatingData record;
  record.title = "K1";
  record.trialNumber = "K";
  record.assessmentOrder = "1";
  record.daaNumber = "7";
  record.gpsCode = "";
  record.totalNumberOfTreatment = "30";
  record.Repetition = "30";
  record.noOfAssTarget = "2";
  return ftq::buildNewAssessment(delegate, record, twoTargets(), "", "", platform::Date::now()).assessment !=
         nullptr;
}

bool duplicate(ftq::AppDelegate& delegate) {
  auto source = storedAssessment(delegate, "T11");
  if (!source) return false;
  return ftq::duplicateWithoutChange(delegate, *source, {"T1", "2", "21", std::nullopt, "T11"}).copy !=
         nullptr;
}

bool rebuild(ftq::AppDelegate& delegate) {
  auto old = storedAssessment(delegate, "");
  if (!old) return false;
  ftq::TargetChange change;
  change.creatingData = ftq::targetChangeRecordOf(*old, "T11");
  auto targets = twoTargets();
  targets.push_back(targetDefinition("EC  Efficacy Count", "CHEAL Chenopodium album Dicot", 1, 2));
  if (old->numberOfTarget() == "3") targets.pop_back();
  change.creatingData.noOfAssTarget = std::to_string(targets.size());
  change.definitions = targets;
  return ftq::rebuildAssessment(delegate, old, change).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: assessment_builder_child <build|duplicate|rebuild> <n>\n";
    return 2;
  }
  const std::string operation = argv[1];
  platform::MainQueue::shared().useVirtualClock();
  ftq::registerApplicationClasses();
  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  delegate.managedObjectContext();  // the store is open before the writes are counted

  ftq::testing::stopBeforeSqliteWrite(std::stol(argv[2]));
  bool done = false;
  if (operation == "build") done = build(delegate);
  if (operation == "duplicate") done = duplicate(delegate);
  if (operation == "rebuild") done = rebuild(delegate);
  if (!done) {
    std::cerr << operation << " did not run\n";
    return 2;
  }
  std::cout << "done " << ftq::testing::sqliteWritesSoFar() << std::endl;
  return 0;
}
