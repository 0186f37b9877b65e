/*
 * Registers, once per process, the class of every screen and control the storyboards name, by
 * calling each area's registration in turn.
 */
#include "FTQ/entry/ApplicationClasses.h"

#include <mutex>

#include "FTQ/kit/KitClasses.h"
#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "FTQ/library/AssessmentLocationSelectorVC.h"
#include "FTQ/library/LoadAssessmentVC.h"
#include "FTQ/library/TreatmentLocationVC.h"
#include "FTQ/photos/AlbumPreviewVC.h"
#include "FTQ/photos/CameraPreviewVC.h"
#include "FTQ/photos/CameraViewController.h"
#include "FTQ/photos/PhotoPresentorVC.h"
#include "FTQ/plots/PlotClasses.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/setup/NamingOfTargetVC.h"
#include "FTQ/setup/NamingOfTargetVCNew.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/ShellClasses.h"

namespace ftq {

void registerApplicationClasses() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls wait for the first run and then do nothing; if a
  // registration throws, the next call runs them all again.
  std::call_once(once, [] {
    registerKitClasses();
    registerAppearanceClasses();
    registerShellClasses();
    LoadAssessmentVC::registerClass();
    AssessmentLocationSelectorVC::registerClass();
    TreatmentLocationVC::registerClass();
    // The map's classes come from the platform rather than the application's own areas.
    platform::map::registerMapClasses();
    AlbumPreviewVC::registerClass();
    PhotoPresentorVC::registerClass();
    CameraViewController::registerClass();
    CameraPreviewVC::registerClass();
    NamingOfAssVC::registerClass();
    NumberOfAssementAttributeVC::registerClass();
    NamingOfTargetVCNew::registerClass();
    NamingOfTargetVC::registerClass();
    registerPlotClasses();
  });
}

}  // namespace ftq
