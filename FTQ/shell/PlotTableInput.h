#pragma once

#include <memory>

#include "FTQ/app/entities.h"

namespace ftq {

// What a screen that opens the plot table hands it, without depending on the plot table itself.
class PlotTableInput {
 public:
  virtual ~PlotTableInput() = default;
  // The assessment to show; `fromCreatingMode` when it was just built by the set-up wizard (the plot
  // table's back button then returns to the home screen).
  virtual void openAssessment(std::shared_ptr<Assessment> assessment, bool fromCreatingMode) = 0;
};

}  // namespace ftq
