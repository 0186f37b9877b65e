#include "FTQ/setup/NamingOfTargetVCNew.h"

#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"

namespace ftq {

void NamingOfTargetVCNew::registerClass() {
  platform::ui::registerClass<NamingOfTargetVCNew>("NamingOfTargetVCNew", "ScreenBase")
      .outlet("uiSummaryLabel", &NamingOfTargetVCNew::uiSummaryLabel);
}

void NamingOfTargetVCNew::viewDidLoad() {
  ScreenBase::viewDidLoad();
  auto summary = uiSummaryLabel.lock();
  if (!summary || !assessmentCreatingData) return;
  const auto& record = *assessmentCreatingData;
  summary->setText(record.title.value_or("") + ": " + record.totalNumberOfTreatment.value_or("-") + " × " +
                   record.Repetition.value_or("-") + ", " + record.noOfAssTarget.value_or("-"));
}

}  // namespace ftq
