#pragma once

#include "platform/ui/class_registry.h"

namespace ftq {

// The outlets by which the scenes connect a target row's controls, named once for every form of the row
// (the table rows of the target screen and the collection-view row kept for the storyboards).

// The six list buttons and the subsample field.
template <class Row>
void connectListOutlets(platform::ui::ClassRegistration<Row>& row) {
  row.outlet("partRatedButton", &Row::partRatedButton)
      .outlet("assessmentUnitButton", &Row::assessmentUnitButton)
      .outlet("assessmentTypeButton", &Row::assessmentTypeButton)
      .outlet("assessGroupButton", &Row::assessGroupButton)
      .outlet("cropTargetButton", &Row::cropTargetButton)
      .outlet("cropTargetListButton", &Row::cropTargetListButton)
      .outlet("subSampleField", &Row::subSampleField);
}

// The two growth-stage triples.
template <class Row>
void connectGrowthStageOutlets(platform::ui::ClassRegistration<Row>& row) {
  row.outlet("maj1TextField", &Row::maj1TextField)
      .outlet("min1TextField", &Row::min1TextField)
      .outlet("max1TextField", &Row::max1TextField)
      .outlet("maj2TextField", &Row::maj2TextField)
      .outlet("min2TextField", &Row::min2TextField)
      .outlet("max2TextField", &Row::max2TextField);
}

}  // namespace ftq
