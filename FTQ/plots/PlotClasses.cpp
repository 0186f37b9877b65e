/*
 * Registers each of the six plot screen and cell classes with the platform class registry through
 * a single call.
 */
#include "FTQ/plots/PlotClasses.h"

#include "FTQ/plots/DataQualityCheckVC.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/plots/ValueGridCells.h"

namespace ftq {

void registerPlotClasses() {
  TreatmentTableVC::registerClass();
  TargetNameCollectionViewHeaderCell::registerClass();
  SubSampleCollectionViewHeaderCell::registerClass();
  TargetValueCollectionViewCells::registerClass();
  TargetFillDataVC::registerClass();
  DataQualityCheckVC::registerClass();
}

}  // namespace ftq
