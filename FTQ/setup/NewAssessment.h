#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/foundation/date.h"

namespace ftq {

struct NewAssessment {
  std::shared_ptr<Assessment> assessment;
  // The column caption of each target, in row order.
  std::vector<std::string> targetNames;
};

// Stores a new assessment from the wizard's record and the target screen's definitions: the assessment,
// one TargetName per target and T × R plots with N × M empty samples each (N targets, M the largest
// subsample count). The targets are exactly the rows 0 … N − 1, each row's first definition, in row order,
// whatever order the definitions were stored in. Saves the whole tree at once. Expects what the screens
// guarantee: whole-number counts, T and R at least 1. Stores nothing and returns no assessment when a plot
// layout left under the new key title cannot be removed from the defaults (clearLeftoverPlotLayout), or when
// the store refuses the tree (the device full; AppDelegate::refusedSaves() counts it): nothing of it stays.
NewAssessment buildNewAssessment(AppDelegate& appDelegate, const AssessmentCreatingData& record,
                                 const std::vector<AssetItemsCustom>& definitions,
                                 const std::string& operatorName, const std::string& operatorCode,
                                 platform::Date moment);

}  // namespace ftq
