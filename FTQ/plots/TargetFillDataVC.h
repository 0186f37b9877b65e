#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/plots/PlotTableDelegates.h"
#include "FTQ/shell/ScreenBase.h"
#include "platform/foundation/property_list.h"

namespace ftq {

// Value entry for one plot. For now the screen takes what the plot table hands it and leads back; the
// plot table opens it with "goTargetFillDataVC".
class TargetFillDataVC : public ScreenBase {
 public:
  static void registerClass();

  std::shared_ptr<Treatment> selectedTreatment;
  // The plot table's label list itself: what value entry changes there, the plot table sees.
  std::shared_ptr<platform::PropertyList::Array> plotNoArray;
  // The assessment's targets in target order.
  std::vector<std::shared_ptr<TargetName>> targetNames;
  std::weak_ptr<TargetDataHaveUpdateDelegate> targetDataHaveUpdateDelegate;
  std::weak_ptr<UpdateSequenceDelegate> delegate;
  std::optional<int> targetCount;
  std::optional<int> subSampleCount;
  std::shared_ptr<Assessment> selectedAssessment;
};

}  // namespace ftq
