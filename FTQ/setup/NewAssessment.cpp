#include "FTQ/setup/NewAssessment.h"

#include "FTQ/app/StoredNumbers.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/TargetRows.h"
#include "platform/foundation/text.h"

namespace ftq {
namespace {

int countOf(const OptionalText& text) {
  return storedCount(text).value_or(0);
}

}  // namespace

NewAssessment buildNewAssessment(AppDelegate& appDelegate, const AssessmentCreatingData& record,
                                 const std::vector<AssetItemsCustom>& definitions,
                                 const std::string& operatorName, const std::string& operatorCode,
                                 platform::Date moment) {
  const int targets = countOf(record.noOfAssTarget);
  const auto rows = rowDefinitions(definitions, targets);

  // A layout left under this key title is nobody's: the new assessment starts from a seed of its own plots,
  // or is not built at all.
  if (!clearLeftoverPlotLayout(appDelegate, assessmentKeyTitle(record))) return {};
  auto& context = appDelegate.managedObjectContext();
  NewAssessment built;
  built.assessment = context.insert<Assessment>(Assessment::kEntityName);
  auto& assessment = *built.assessment;
  assessment.setAssessmentID(record.title);
  assessment.setAssessmentOrder(record.assessmentOrder);
  assessment.setTrialNumber(record.trialNumber);
  assessment.setDaaNumber(record.daaNumber);
  assessment.setDate(record.date);
  assessment.setCreateTime(createTimeText(moment));
  assessment.setNumberOfTreatment(record.totalNumberOfTreatment);
  assessment.setNumberOfRepetition(record.Repetition);
  assessment.setNumberOfTarget(record.noOfAssTarget);
  assessment.setNumberOfSubSample(std::to_string(subsampleTotal(rows)));
  assessment.setGpsCode(record.gpsCode);
  assessment.setTargetArrayData(archiveTargetDefinitions(rows));
  assessment.setOperatorname(operatorName);
  assessment.setOperatorCode(operatorCode);

  for (const auto& row : rows) built.targetNames.push_back(targetDisplayName(row));
  insertTargetNames(appDelegate, built.assessment, built.targetNames);

  const int samplesPerPlot = targets * largestSubsampleCount(rows);
  insertPlotsWithEmptySamples(appDelegate, built.assessment, countOf(record.totalNumberOfTreatment),
                              countOf(record.Repetition), samplesPerPlot);
  // The whole tree in one transaction: after a crash the store holds no new assessment or a whole one.
  if (!appDelegate.saveContext()) return NewAssessment{};
  return built;
}

}  // namespace ftq
