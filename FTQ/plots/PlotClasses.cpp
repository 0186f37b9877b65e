#include "FTQ/plots/PlotClasses.h"

#include "FTQ/plots/DataQualityCheckVC.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"

namespace ftq {

void registerPlotClasses() {
  TreatmentTableVC::registerClass();
  TargetFillDataVC::registerClass();
  DataQualityCheckVC::registerClass();
}

}  // namespace ftq
