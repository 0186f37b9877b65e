#pragma once

// A change of targets on a stored assessment: a new tree of the builder's shape takes the place of the old
// one, with the plots' own data and the entered values carried over where plots and targets stay.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/setup/AssetItemsCustom.h"

namespace ftq {

// What the target screen confirmed in change mode.
struct TargetChange {
  AssessmentCreatingData creatingData;  // naming and counts, as the counts screen handed them on
  // The target screen's definitions: row j's is the first with index j; those of rows beyond the target
  // count (after the count was lowered) may follow.
  std::vector<AssetItemsCustom> definitions;
  std::string operatorName;
  std::string operatorCode;
};

struct RebuiltAssessment {
  std::shared_ptr<Assessment> assessment;
  std::vector<std::string> targetNames;  // the shown rows' column captions, in row order
};

// Replaces `old` by a new assessment with the changed targets and saves once, so the store holds either
// the old tree or the new one. The new assessment is written as a new one is built (new createTime, the
// title handed in), keeps the old gpsCode, and gets numberOfSubSample the sum of the rows' counts; its
// TargetNames also carry the operator fields and the archive. Exactly the shown rows' definitions are stored,
// in row order, so a definition's archive position is its target's. Each new plot
// takes hadEdited, gps, memo, photoNumber and plotNo of the old plot at the same creation position (the
// smaller plot code when two share one). A row keeps the values of the old target whose stored definition has
// the same index (its archive position when definitions have none), subsample by subsample; other rows start
// empty. The plot table's layout keys stay as they are: trial, order and DAA do not change.
//
// Nothing changes, and nothing is returned, when the input is incomplete: no old assessment or no whole
// old target count, no trial, order or DAA, treatments or replications not a whole number of at least 1, no
// targets, a shown row without a definition, a shown row whose subsample count is no whole number, or old
// stored definitions that cannot be read. Nor when the store refuses the change (the device full;
// AppDelegate::refusedSaves() counts it): the old tree stays as it was, in the store and the context.
std::optional<RebuiltAssessment> rebuildAssessment(AppDelegate& appDelegate,
                                                   const std::shared_ptr<Assessment>& old,
                                                   const TargetChange& change);

// The older target screen's rebuild: names typed per row, `subsamples` per target for every target, values
// carried by target position, plots' hadEdited, gps, memo and photoNumber carried; no archive and no
// operator fields. Saves once. Nothing changes, and nothing is returned, when the counts are incomplete or
// the store refuses the change.
std::shared_ptr<Assessment> rebuildAssessmentWithNames(AppDelegate& appDelegate,
                                                       const std::shared_ptr<Assessment>& old,
                                                       const AssessmentCreatingData& creatingData,
                                                       const std::vector<std::string>& targetNames);

}  // namespace ftq
