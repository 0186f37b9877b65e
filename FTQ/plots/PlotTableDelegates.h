#pragma once

#include "FTQ/app/entities.h"

namespace ftq {

// Value entry tells the plot table which plot it has moved to.
class UpdateSequenceDelegate {
 public:
  virtual ~UpdateSequenceDelegate() = default;
  virtual void highlightEditedPlot(const Treatment& plot) = 0;
};

// Value entry tells the plot table that it has written a value of a plot.
class TargetDataHaveUpdateDelegate {
 public:
  virtual ~TargetDataHaveUpdateDelegate() = default;
  virtual void markPlot(const Treatment& plot) = 0;
};

// Value entry, leaving by its back action, asks the heat map below it to redraw with the new values.
class UpdateheatMapDelegate {
 public:
  virtual ~UpdateheatMapDelegate() = default;
  virtual void updateHeatMap() = 0;
};

}  // namespace ftq
