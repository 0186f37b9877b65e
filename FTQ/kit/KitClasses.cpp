/*
 * Registers each kit class with the class registry once per process. A once flag makes later or
 * concurrent calls wait for the first run and then skip it.
 */
#include "FTQ/kit/KitClasses.h"

#include <mutex>

#include "FTQ/kit/AssessmentCollectionCell.h"
#include "FTQ/kit/CustomAssessmentConditionAlertVC.h"
#include "FTQ/kit/CustomBioYesNoAlertVC.h"
#include "FTQ/kit/CustomDateTreatmentVC.h"
#include "FTQ/kit/CustomEmailAlert.h"
#include "FTQ/kit/CustomEmailUnlockAlert.h"
#include "FTQ/kit/CustomGPSConfirmAlertVC.h"
#include "FTQ/kit/CustomLongPressAlertVC.h"
#include "FTQ/kit/CustomNonAPIInfoAlert.h"
#include "FTQ/kit/CustomTargetInfoView.h"
#include "FTQ/kit/CustomTreatmentVC.h"
#include "FTQ/kit/CustomWarningAlertVC.h"
#include "FTQ/kit/CustomWarningTreatmentVC.h"
#include "FTQ/kit/CustomYesNoAlertVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/kit/ZediNavigationVC.h"

namespace ftq {

void registerKitClasses() {
  // With std::call_once, concurrent first calls block until one of them finishes. If a
  // registration throws, the flag stays unset and the next call runs the whole list again.
  static std::once_flag registered;
  std::call_once(registered, [] {
    ZediNavigationVC::registerClass();
    AssessmentCollectionCell::registerClass();
    CustomWarningAlertVC::registerClass();
    CustomGPSConfirmAlertVC::registerClass();
    CustomYesNoAlertVC::registerClass();
    CustomBioYesNoAlertVC::registerClass();
    CustomYesOnlyAlertVC::registerClass();
    CustomAssessmentConditionAlertVC::registerClass();
    CustomEmailAlert::registerClass();
    CustomWarningTreatmentVC::registerClass();
    CustomEmailUnlockAlert::registerClass();
    CustomTargetInfoView::registerClass();
    CustomNonAPIInfoAlert::registerClass();
    CustomDateTreatmentVC::registerClass();
    CustomTreatmentVC::registerClass();
    CustomLongPressAlertVC::registerClass();
    // The derived menu comes after CustomLongPressAlertVC, which it names as its parent.
    CustomLongBPressAlertVC::registerClass();
  });
}

}  // namespace ftq
