#include "FTQ/setup/AssessmentRebuild.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

#include "FTQ/setup/AssessmentTree.h"
#include "platform/foundation/text.h"

namespace ftq {
namespace {

// A plot code that is no number loses to every numbered plot at its position.
std::int64_t numberOrLast(const OptionalText& text) {
  return storedWholeNumber(text).value_or(std::numeric_limits<std::int64_t>::max());
}

// The old plots by creation position. Plots without a whole-number position never match; of two at one
// position the smaller plot code counts.
std::map<std::int64_t, std::shared_ptr<Treatment>> oldPlotsByPosition(const Assessment& old) {
  std::map<std::int64_t, std::shared_ptr<Treatment>> plots;
  for (auto& plot : old.assToTreatment()) {
    auto position = storedWholeNumber(plot->treatmentIndex());
    if (!position) continue;
    auto [entry, inserted] = plots.try_emplace(*position, plot);
    if (!inserted && numberOrLast(plot->treatmentNumber()) < numberOrLast(entry->second->treatmentNumber())) {
      entry->second = plot;
    }
  }
  return plots;
}

// A plot's entered values by sample position.
std::map<std::int64_t, std::string> valuesByPosition(const Treatment& plot) {
  std::map<std::int64_t, std::string> values;
  for (const auto& sample : plot.treatmentToSample()) {
    if (auto position = storedWholeNumber(sample->sampleIndex())) {
      values.try_emplace(*position, sample->sampleValue().value_or(""));
    }
  }
  return values;
}

// How the new tree takes the old one's plots and values: new target j keeps the values of old target
// sourceTargets[j] (none: starts empty); old position k is subsample k / oldTargets of target k % oldTargets.
struct CarryOver {
  int oldTargets = 0;
  std::vector<std::optional<int>> sourceTargets;
  bool carryPlotNo = true;
};

std::vector<std::string> carriedValues(const std::map<std::int64_t, std::string>& oldValues,
                                       const CarryOver& carry, int subsamples) {
  std::vector<std::string> values;
  values.reserve(carry.sourceTargets.size() * static_cast<std::size_t>(subsamples));
  for (int subsample = 0; subsample < subsamples; ++subsample) {
    for (const auto& source : carry.sourceTargets) {
      std::string value;
      if (source) {
        auto old = oldValues.find(static_cast<std::int64_t>(subsample) * carry.oldTargets + *source);
        if (old != oldValues.end()) value = old->second;
      }
      values.push_back(std::move(value));
    }
  }
  return values;
}

// The new plots, treatment by treatment and replication by replication, each with the old plot's own data
// and values where there is one. Not saved.
void insertCarriedPlots(AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment,
                        const Assessment& old, int treatments, int replications, int subsamples,
                        const CarryOver& carry) {
  const auto oldPlots = oldPlotsByPosition(old);
  const std::map<std::int64_t, std::string> noValues;
  int creationIndex = 0;
  for (int treatment = 1; treatment <= treatments; ++treatment) {
    for (int replication = 1; replication <= replications; ++replication) {
      auto plot = insertPlot(appDelegate, assessment, creationIndex, treatment, replication,
                             std::to_string(treatment));
      auto oldPlot = oldPlots.find(creationIndex++);
      const bool matched = oldPlot != oldPlots.end();
      if (matched) {
        const Treatment& source = *oldPlot->second;
        plot->setHadEdited(source.hadEdited());
        plot->setGps(source.gps());
        plot->setMemo(source.memo());
        plot->setPhotoNumber(source.photoNumber());
        if (carry.carryPlotNo) plot->setPlotNo(source.plotNo());
      }
      insertSamples(
          appDelegate, plot,
          carriedValues(matched ? valuesByPosition(*oldPlot->second) : noValues, carry, subsamples));
    }
  }
}

// A definition's identity: its stored index, else its position in the list.
std::int64_t definitionIndex(const AssetItemsCustom& definition, std::size_t position) {
  return definition.index.value_or(static_cast<std::int64_t>(position));
}

// For each new row, the old target whose values it keeps: the one whose stored definition has the row's
// index. Editing may reorder the stored list, so the list position alone would move values to another target.
std::vector<std::optional<int>> sourceTargetsByIndex(const std::vector<AssetItemsCustom>& oldDefinitions,
                                                     int oldTargets, const std::vector<AssetItemsCustom>& rows) {
  std::vector<std::optional<int>> sources;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const auto wanted = definitionIndex(rows[row], row);
    std::optional<int> source;
    if (oldDefinitions.empty()) {
      if (wanted >= 0 && wanted < oldTargets) source = static_cast<int>(wanted);
    } else {
      for (std::size_t position = 0; position < oldDefinitions.size(); ++position) {
        if (definitionIndex(oldDefinitions[position], position) == wanted) {
          source = static_cast<int>(position);
          break;
        }
      }
    }
    sources.push_back(source);
  }
  return sources;
}

// The rows the screen shows for `targets` targets, row j being the first definition with index j (its list
// position when it has none). The definitions of rows no longer shown are left out, as a new build leaves
// them out. None when a shown row has no definition.
std::optional<std::vector<AssetItemsCustom>> rowsInShownOrder(
    const std::vector<AssetItemsCustom>& definitions, int targets) {
  std::vector<AssetItemsCustom> rows;
  std::vector<bool> taken(definitions.size(), false);
  for (int row = 0; row < targets; ++row) {
    std::size_t position = 0;
    while (position < definitions.size() &&
           (taken[position] || definitionIndex(definitions[position], position) != row)) {
      ++position;
    }
    if (position == definitions.size()) return std::nullopt;
    taken[position] = true;
    rows.push_back(definitions[position]);
  }
  return rows;
}

// The treatment and replication counts of the input, both at least 1.
std::optional<std::pair<int, int>> plotCounts(const AssessmentCreatingData& data) {
  auto treatments = storedCount(data.totalNumberOfTreatment);
  auto replications = storedCount(data.Repetition);
  if (!treatments || *treatments < 1 || !replications || *replications < 1) return std::nullopt;
  return std::pair{*treatments, *replications};
}

bool hasNaming(const AssessmentCreatingData& data) {
  return data.trialNumber && data.assessmentOrder && data.daaNumber;
}

// Takes the old tree out and stores the new one in the same transaction; false when the store refuses
// both, and the old tree stays.
bool replaceInStore(AppDelegate& appDelegate, const std::shared_ptr<Assessment>& old) {
  appDelegate.managedObjectContext().deleteObject(old);
  return appDelegate.saveContext();
}

}  // namespace

std::optional<RebuiltAssessment> rebuildAssessment(AppDelegate& appDelegate,
                                                   const std::shared_ptr<Assessment>& old,
                                                   const TargetChange& change) {
  if (!old) return std::nullopt;
  const auto oldTargets = storedCount(old->numberOfTarget());
  const auto counts = plotCounts(change.creatingData);
  const auto targets = storedCount(change.creatingData.noOfAssTarget);
  if (!oldTargets || !counts || !hasNaming(change.creatingData) || !targets || *targets < 1)
    return std::nullopt;
  const auto shownRows = rowsInShownOrder(change.definitions, *targets);
  if (!shownRows) return std::nullopt;
  const std::vector<AssetItemsCustom>& rows = *shownRows;
  const bool everyRowCounted = std::all_of(rows.begin(), rows.end(), [](const AssetItemsCustom& row) {
    return storedCount(row.subSample).has_value();
  });
  // The old values are matched by their stored definitions: without them nothing is rebuilt.
  const auto oldDefinitions = targetDefinitionsOf(*old);
  if (!everyRowCounted || !oldDefinitions) return std::nullopt;
  const auto [treatments, replications] = *counts;

  RebuiltAssessment result;
  auto& assessment = result.assessment = insertAssessment(appDelegate, change.creatingData);
  assessment->setGpsCode(old->gpsCode());
  // Value entry sizes its grid by this sum, also when targets were removed.
  assessment->setNumberOfSubSample(std::to_string(subsampleTotal(rows)));
  assessment->setTargetArrayData(archiveTargetDefinitions(rows));
  assessment->setOperatorname(change.operatorName);
  assessment->setOperatorCode(change.operatorCode);

  for (const auto& row : rows) result.targetNames.push_back(targetDisplayName(row));
  insertTargetNames(appDelegate, assessment, result.targetNames);
  for (const auto& targetName : assessment->assToTargetName()) {
    targetName->setOperatorname(assessment->operatorname());
    targetName->setOperatorCode(assessment->operatorCode());
    targetName->setTargetArrayData(assessment->targetArrayData());
  }

  const CarryOver carry{*oldTargets, sourceTargetsByIndex(*oldDefinitions, *oldTargets, rows), true};
  insertCarriedPlots(appDelegate, assessment, *old, treatments, replications, largestSubsampleCount(rows),
                     carry);
  if (!replaceInStore(appDelegate, old)) return std::nullopt;
  return result;
}

std::shared_ptr<Assessment> rebuildAssessmentWithNames(AppDelegate& appDelegate,
                                                       const std::shared_ptr<Assessment>& old,
                                                       const AssessmentCreatingData& creatingData,
                                                       const std::vector<std::string>& targetNames) {
  const auto counts = plotCounts(creatingData);
  const auto targets = storedCount(creatingData.noOfAssTarget);
  const auto subsamples = storedCount(creatingData.noOfSubSamples);
  if (!old || !counts || !targets || !subsamples || !hasNaming(creatingData) ||
      targetNames.size() < static_cast<std::size_t>(*targets)) {
    return nullptr;
  }
  const auto [treatments, replications] = *counts;
  // An old target count that is no whole number carries no values.
  const int oldTargets = storedCount(old->numberOfTarget()).value_or(0);

  auto assessment = insertAssessment(appDelegate, creatingData);
  assessment->setNumberOfSubSample(creatingData.noOfSubSamples);
  assessment->setGpsCode(old->gpsCode());
  insertTargetNames(appDelegate, assessment,
                    std::vector<std::string>(targetNames.begin(), targetNames.begin() + *targets));

  CarryOver carry{oldTargets, {}, false};
  for (int target = 0; target < *targets; ++target) {
    carry.sourceTargets.push_back(target < oldTargets ? std::optional<int>(target) : std::nullopt);
  }
  insertCarriedPlots(appDelegate, assessment, *old, treatments, replications, *subsamples, carry);
  if (!replaceInStore(appDelegate, old)) return nullptr;
  return assessment;
}

}  // namespace ftq
