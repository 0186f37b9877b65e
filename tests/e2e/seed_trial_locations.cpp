// Stores the assessments the trial-location browser test picks, in the store of $FTQ_HOME, as the set-up
// wizard stores them; and marks the home screen's one-time advice as given.
//
//   seed_trial_locations [--far] [--stray-log]
//
// With --far a fourth one lies 20 km north of the others (FAR-20). With --stray-log the closed store gets
// another SQLite file's log beside it, as a store put back from a backup without its own log finds one.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/coordinator.h"
#include "support/foreign_log.h"
#include "support/stored_assessment.h"
#include "support/temporary_folder.h"

namespace {

struct Trial {
  const char* number;
  const char* gpsCode;
  double daysAgo;
};

// Stores the trials and returns the store's file, closed (its own log written into it) on return.
std::filesystem::path storeTrials(const std::vector<Trial>& trials) {
  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  for (const Trial& trial : trials) {
    ftq::testing::StoredAssessmentPlan plan;
    plan.trialNumber = trial.number;
    plan.gpsCode = trial.gpsCode;
    plan.date = platform::Date::fromReferenceDate(800'000'000 - trial.daysAgo * 86400);
    ftq::testing::storeAssessment(delegate, plan);
  }
  platform::UserDefaults::standard().set("BatterLogin", platform::PropertyList(true));
  const auto storeFile = delegate.persistentStoreCoordinator()->storeURL();
  ftq::AppDelegate::setShared(nullptr);
  return storeFile.value();
}

void leaveStrayLogBeside(const std::filesystem::path& storeFile) {
  const TemporaryFolder scratch("ftq-stray-log");
  const std::string stray = ftq::testing::foreignLog(scratch.path());
  std::ofstream(storeFile.string() + "-wal", std::ios::binary) << stray;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Trial> trials = {Trial{"NORTH-7", "48.1372 , 11.5756", 1},
                               Trial{"WEST-3", "48.1310 , 11.5420", 2}, Trial{"NOGPS-1", "", 3}};
  bool strayLog = false;
  for (const std::string_view argument : std::vector<std::string_view>(argv + 1, argv + argc)) {
    if (argument == "--far") trials.push_back(Trial{"FAR-20", "48.3140 , 11.5600", 4});
    if (argument == "--stray-log") strayLog = true;
  }
  const std::filesystem::path storeFile = storeTrials(trials);
  if (strayLog) leaveStrayLogBeside(storeFile);
  std::cout << "stored " << trials.size() << " assessments" << std::endl;
  return 0;
}
