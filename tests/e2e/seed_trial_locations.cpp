// Stores the assessments the trial-location browser test picks, in the store of $FTQ_HOME, as the set-up
// wizard stores them; and marks the home screen's one-time advice as given.
//
//   seed_trial_locations [--far]
//
// With --far a fourth one lies 20 km north of the others (FAR-20).
#include <iostream>
#include <string_view>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "platform/foundation/user_defaults.h"
#include "support/stored_assessment.h"

int main(int argc, char** argv) {
  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  struct Trial {
    const char* number;
    const char* gpsCode;
    double daysAgo;
  };
  std::vector<Trial> trials = {Trial{"NORTH-7", "48.1372 , 11.5756", 1},
                               Trial{"WEST-3", "48.1310 , 11.5420", 2}, Trial{"NOGPS-1", "", 3}};
  if (argc > 1 && std::string_view(argv[1]) == "--far") trials.push_back(Trial{"FAR-20", "48.3140 , 11.5600", 4});
  for (const Trial& trial : trials) {
    ftq::testing::StoredAssessmentPlan plan;
    plan.trialNumber = trial.number;
    plan.gpsCode = trial.gpsCode;
    plan.date = platform::Date::fromReferenceDate(800'000'000 - trial.daysAgo * 86400);
    ftq::testing::storeAssessment(delegate, plan);
  }
  platform::UserDefaults::standard().set("BatterLogin", platform::PropertyList(true));
  ftq::AppDelegate::setShared(nullptr);
  std::cout << "stored " << trials.size() << " assessments" << std::endl;
  return 0;
}
