#pragma once

// The one way tests get a stored assessment: the tree exactly as the set-up wizard's builder stores it,
// made with the application's own helpers (FTQ/setup/AssessmentTree.h, AssetItemsCustom.h) in the real
// store of the given application delegate.
//
//   StoredAssessmentPlan plan;                 // trial "T1", order "1", DAA "14", 3 treatments × 2 reps,
//   plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 3),
//                   targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1)};
//   plan.values[{"101", 0}] = "12.5";          // plot code and sample position → typed value
//   plan.layout = StoredLayout{...};           // optional: the plot table's four layout keys
//   auto assessment = storeAssessment(delegate, plan);
//
// What is stored (the builder's shape):
// - Assessment: assessmentID (plan.assessmentID, else trial + order), trialNumber, assessmentOrder,
//   daaNumber, date, createTime (plan.createTime as the builder writes it), numberOfTreatment,
//   numberOfRepetition, numberOfTarget (the number of targets), numberOfSubSample (sum of the targets'
//   subsample counts), gpsCode, operatorname, operatorCode, targetArrayData (the keyed archive of
//   plan.targets), assessmentLocked when plan.locked.
// - TargetName per target: targetIndex "0" upward, targetName "<group code> <target code>".
// - Treatment per plot (t outer, r inner): treatmentIndex from "0", treatmentNumber r × 100 + t, plotNo t,
//   hadEdited false (true for a plot that got a value), empty gps and memo, photoNumber 1.
// - Sample per plot: (number of targets) × (largest subsample count), sampleIndex "0" upward, sampleValue
//   empty or the value given in plan.values. Position k is subsample k / N of target k % N.
// - With plan.layout: "SavedTreatmentArray-", "SavedTreatmentCount-", "SavedTreatmentRepetition-" and
//   "SavedPlotNoArray-" followed by the assessment's key title, in the standard user defaults.
// The context is saved before the function returns.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/foundation/date.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

namespace ftq::testing {

// A target definition as the target screen makes one.
inline AssetItemsCustom targetDefinition(std::string group, std::string target, int subsamples,
                                         std::optional<std::int64_t> index = std::nullopt) {
  AssetItemsCustom definition;
  definition.index = index;
  definition.assessmentGroup = std::move(group);
  definition.category = "TRZAW Triticum aestivum (winter) Cereal";
  definition.target = std::move(target);
  definition.assessmentType = "Percent";
  definition.assessmentUnit = "%";
  definition.partRated = "Leaf";
  definition.subSample = std::to_string(subsamples);
  return definition;
}

// The wizard's record of a new assessment "AB7" (trial AB, order 7, DAA 14, no GPS code) as the naming
// screen hands it on to the counts screen...
inline AssessmentCreatingData newAssessmentRecord() {
  AssessmentCreatingData record;
  record.title = "AB7";
  record.trialNumber = "AB";
  record.assessmentOrder = "7";
  record.daaNumber = "14";
  record.gpsCode = "";
  return record;
}

// ...and with its counts, as the counts screen hands it on to the target screen.
inline AssessmentCreatingData newAssessmentRecord(int treatments, int replications, int targets) {
  AssessmentCreatingData record = newAssessmentRecord();
  record.totalNumberOfTreatment = std::to_string(treatments);
  record.Repetition = std::to_string(replications);
  record.noOfAssTarget = std::to_string(targets);
  return record;
}

// The plot table's saved layout: the grid's columns and rows, the plot code per cell ("-1" for an empty
// cell), and the shown treatment number per cell (numbers or texts, parallel to the codes).
struct StoredLayout {
  int columns = 0;
  int rows = 0;
  std::vector<std::string> treatmentArray;
  platform::PropertyList::Array plotNoArray;
};

struct StoredAssessmentPlan {
  std::string trialNumber = "T1";
  std::string order = "1";
  std::string daa = "14";
  std::optional<std::string> assessmentID;  // default: trial number followed by order
  std::optional<platform::Date> date = platform::Date::fromReferenceDate(800'000'000);
  platform::Date createTime = platform::Date{1'700'000'000.5};
  int treatments = 3;
  int replications = 2;
  std::vector<AssetItemsCustom> targets = {
      targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 1, 0)};
  std::string gpsCode;
  std::string operatorName;
  std::string operatorCode;
  bool locked = false;
  // (plot code, sample position) → value; the plot is then marked edited.
  std::map<std::pair<std::string, int>, std::string> values;
  std::optional<StoredLayout> layout;
};

inline std::shared_ptr<Assessment> storeAssessment(AppDelegate& appDelegate,
                                                   const StoredAssessmentPlan& plan) {
  auto& context = appDelegate.managedObjectContext();
  auto assessment = context.insert<Assessment>(Assessment::kEntityName);
  assessment->setAssessmentID(plan.assessmentID.value_or(plan.trialNumber + plan.order));
  assessment->setAssessmentOrder(plan.order);
  assessment->setTrialNumber(plan.trialNumber);
  assessment->setDaaNumber(plan.daa);
  assessment->setDate(plan.date);
  assessment->setCreateTime(createTimeText(plan.createTime));
  assessment->setNumberOfTreatment(std::to_string(plan.treatments));
  assessment->setNumberOfRepetition(std::to_string(plan.replications));
  assessment->setNumberOfTarget(std::to_string(plan.targets.size()));
  assessment->setNumberOfSubSample(std::to_string(subsampleTotal(plan.targets)));
  assessment->setGpsCode(plan.gpsCode);
  assessment->setTargetArrayData(archiveTargetDefinitions(plan.targets));
  assessment->setOperatorname(plan.operatorName);
  assessment->setOperatorCode(plan.operatorCode);
  if (plan.locked) assessment->setAssessmentLocked(true);

  std::vector<std::string> names;
  for (const auto& definition : plan.targets) names.push_back(targetDisplayName(definition));
  insertTargetNames(appDelegate, assessment, names);

  const int samplesPerPlot = static_cast<int>(plan.targets.size()) * largestSubsampleCount(plan.targets);
  auto plots = insertPlotsWithEmptySamples(appDelegate, assessment, plan.treatments, plan.replications,
                                           samplesPerPlot);
  for (const auto& [position, value] : plan.values) {
    const std::string plotCode = position.first;
    const int sampleIndex = position.second;
    auto plot = std::find_if(plots.begin(), plots.end(),
                             [&](const auto& candidate) { return candidate->treatmentNumber() == plotCode; });
    if (plot == plots.end()) throw std::invalid_argument("no plot " + plotCode);
    auto samples = (*plot)->treatmentToSample();
    auto sample = std::find_if(samples.begin(), samples.end(), [&](const auto& candidate) {
      return candidate->sampleIndex() == std::to_string(sampleIndex);
    });
    if (sample == samples.end()) throw std::invalid_argument("no sample " + std::to_string(sampleIndex));
    (*sample)->setSampleValue(value);
    (*plot)->setHadEdited(true);
  }

  if (plan.layout) {
    auto& defaults = platform::UserDefaults::standard();
    const auto title = assessmentKeyTitle(*assessment);
    platform::PropertyList::Array treatmentArray(plan.layout->treatmentArray.begin(),
                                                 plan.layout->treatmentArray.end());
    defaults.set(kSavedTreatmentArrayPrefix + title, treatmentArray);
    defaults.set(kSavedTreatmentCountPrefix + title, plan.layout->columns);
    defaults.set(kSavedTreatmentRepetitionPrefix + title, plan.layout->rows);
    defaults.set(kSavedPlotNoArrayPrefix + title, plan.layout->plotNoArray);
  }
  if (!appDelegate.saveContext()) throw std::runtime_error("the store refused the stored assessment");
  return assessment;
}

// One assessment of the default plan per order given ("1", "2", ...): several assessments of one trial, as
// a library holds them.
inline void storeAssessments(AppDelegate& appDelegate, std::initializer_list<const char*> orders) {
  for (const char* order : orders) {
    StoredAssessmentPlan plan;
    plan.order = order;
    storeAssessment(appDelegate, plan);
  }
}

// Objects sorted by an index text (treatmentIndex, sampleIndex, targetIndex) read as a whole number; texts
// that are no whole number sort first.
template <class Object>
std::vector<std::shared_ptr<Object>> sortedByIndex(std::vector<std::shared_ptr<Object>> objects,
                                                   OptionalText (Object::*index)() const) {
  auto position = [&](const std::shared_ptr<Object>& object) {
    return platform::parseStrictInteger(((*object).*index)().value_or("")).value_or(INT64_MIN);
  };
  std::stable_sort(objects.begin(), objects.end(),
                   [&](const auto& a, const auto& b) { return position(a) < position(b); });
  return objects;
}

// The assessment's plots in creation order, a plot's samples and an assessment's targets by position.
inline std::vector<std::shared_ptr<Treatment>> plotsInCreationOrder(const Assessment& assessment) {
  return sortedByIndex(assessment.assToTreatment(), &Treatment::treatmentIndex);
}
inline std::vector<std::shared_ptr<Sample>> samplesInOrder(const Treatment& plot) {
  return sortedByIndex(plot.treatmentToSample(), &Sample::sampleIndex);
}
inline std::vector<std::shared_ptr<TargetName>> targetNamesInOrder(const Assessment& assessment) {
  return sortedByIndex(assessment.assToTargetName(), &TargetName::targetIndex);
}

}  // namespace ftq::testing
