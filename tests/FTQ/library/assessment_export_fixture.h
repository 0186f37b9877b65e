/*
 * Stores one hand-made assessment through the app fixture's delegate for the export tests, then
 * alters it directly in the managed context and saves it. It also offers a plot lookup by code and
 * a language switch.
 */
#pragma once

#include <memory>
#include <string>

#include "FTQ/app/app_fixture.h"
#include "FTQ/app/entities.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "support/stored_assessment.h"

namespace ftq::testing {

// The export tests' assessment: two target definitions but three target names, values with gaps, a memo
// with a full stop, an empty memo, a GPS position, and plot codes that are not all three-digit numbers.
class AssessmentExport : public AppFixture {
 protected:
  std::shared_ptr<Assessment> storeHandMadeAssessment() {
    StoredAssessmentPlan plan;
    plan.trialNumber = "T7";
    plan.order = "2";
    plan.daa = "14";
    plan.treatments = 2;
    plan.replications = 2;
    auto weeds = targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0);
    weeds.maj1 = "BBCH12";
    weeds.min1 = "1.5";
    weeds.max1 = "14";
    weeds.maj2 = "50";
    weeds.min2 = "";
    plan.targets = {weeds, targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
    plan.gpsCode = "48.1 , 11.5";
    plan.operatorName = "Anna Feld";
    plan.operatorCode = "AC 01";
    plan.values = {{{"101", 0}, "12.5"}, {{"101", 1}, "3"}, {{"101", 3}, "0.5"}, {{"201", 2}, "7"}};
    auto assessment = storeAssessment(delegate, plan);

    // Inserted after storing, and kept only by the save at the end.
    auto extra = delegate.managedObjectContext().insert<TargetName>(TargetName::kEntityName);
    extra->setTargetIndex("2");
    extra->setTargetName("Extra");
    extra->setTargetToAss(assessment);
    plot(*assessment, "101")->setMemo("wet. soil");
    plot(*assessment, "201")->setMemo("");
    // Renamed after its memo is set, because plot looks a plot up by its current code and "201"
    // would no longer be found.
    plot(*assessment, "201")->setTreatmentNumber("999");
    plot(*assessment, "102")->setTreatmentNumber("1001");
    plot(*assessment, "202")->setTreatmentNumber("X");
    EXPECT_TRUE(delegate.saveContext());
    return assessment;
  }

  // Linear search over the assessment's plots; a missing code throws, so a wrong code fails the
  // test instead of handing back null.
  static std::shared_ptr<Treatment> plot(const Assessment& assessment, const std::string& code) {
    for (auto& candidate : assessment.assToTreatment()) {
      if (candidate->treatmentNumber() == code) return candidate;
    }
    throw std::invalid_argument("no plot " + code);
  }

  // Replaces the whole device profile, leaving other fields at their defaults, and resets the
  // bundle so localized texts are reloaded in the new language.
  static void useLanguage(const std::string& language) {
    platform::DeviceProfile profile;
    profile.language = language;
    platform::DeviceProfile::setForTesting(profile);
    platform::Bundle::main().resetForTesting();
  }
};

}  // namespace ftq::testing
