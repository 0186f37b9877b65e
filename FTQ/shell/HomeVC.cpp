/*
 * Runs the home screen. Button actions or recognised voice words open the screens behind the
 * segues kGoNaming, kGoLibrary, kGoLocations and kGoAlbum. The first load shows a low-power advice
 * alert, then, once it is closed, a Bold Text warning. Later loads go straight to the warning,
 * which appears only when the system setting is on. A defaults flag records that the screen has
 * loaded before. popToHome lets other screens return to the first HomeVC in the navigation stack.
 */
#include "FTQ/shell/HomeVC.h"

#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/switch.h"

namespace ftq {

using platform::PropertyList;
using platform::ui::AlertAction;
using platform::ui::Object;

namespace {

// Defaults key marking that the home screen has loaded at least once. It is set to true on every
// load.
constexpr const char* kBatterLogin = "BatterLogin";
constexpr const char* kGoNaming = "goNamingOfAssVC";
constexpr const char* kGoLibrary = "goLoadAssessmentVC";
constexpr const char* kGoLocations = "goAssessmentLocationSelectorVC";
constexpr const char* kGoAlbum = "goAlbumPreviewVC";

}  // namespace

void HomeVC::registerClass() {
  platform::ui::registerClass<HomeVC>("HomeVC", "ScreenBase")
      .outletCollection("uiBtnCollection", &HomeVC::uiBtnCollection)
      .outlet("LeftTopView", &HomeVC::LeftTopView)
      .outlet("RightTopView", &HomeVC::RightTopView)
      .outlet("LeftBottomView", &HomeVC::LeftBottomView)
      .outlet("RightBottomView", &HomeVC::RightBottomView)
      .action("createAssessment:", &HomeVC::createAssessment)
      .action("loadAssessment:", &HomeVC::loadAssessment)
      .action("openTrialsLocation:", &HomeVC::openTrialsLocation)
      .action("openAlbum:", &HomeVC::openAlbum)
      .action("changeStyle:", &HomeVC::changeStyle);
}

HomeVC::HomeVC() {
  // Starts in the dark appearance; changeStyle can switch it later.
  setDarkAppearanceEnabled(true);
}

void HomeVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  // The flag is read before it is set below, so the first load sees false and every later load
  // sees true.
  const bool loadedBefore = defaults.boolValue(kBatterLogin);
  platform::console::writeLine(loadedBefore ? "Second" : "First");
  defaults.set(kBatterLogin, PropertyList(true));
  // One alert at a time: the Bold Text warning waits until the advice has been closed.
  if (loadedBefore) {
    showBoldTextWarningIfNeeded();
  } else {
    std::weak_ptr<Object> weakSelf = weak_from_this();
    // The screen is captured weakly, so closing the advice after the screen is gone does nothing.
    showLowPowerAdvice([weakSelf] {
      if (auto self = std::static_pointer_cast<HomeVC>(weakSelf.lock())) self->showBoldTextWarningIfNeeded();
    });
  }
}

void HomeVC::showLowPowerAdvice(std::function<void()> next) {
  const std::string message = platform::ui::localizedText("Batter_Alert") + " \n \n " +
                              platform::ui::localizedText("GoSettings") + " \n " +
                              platform::ui::localizedText("MakeSure") + " ";
  auto alert = platform::ui::AlertController::make(platform::ui::localizedText("Low Power Mode"), message);
  // Both buttons share this handler, so cancelling and continuing both move on to the next step.
  // An empty next is skipped.
  auto closed = [next](AlertAction&) {
    if (next) next();
  };
  alert->addAction(std::make_shared<AlertAction>(platform::ui::localizedText("Cancel"),
                                                 AlertAction::Style::cancel, closed));
  auto proceed = std::make_shared<AlertAction>(platform::ui::localizedText("Continue"),
                                               AlertAction::Style::defaultStyle, closed);
  alert->addAction(proceed);
  alert->setPreferredAction(proceed);
  present(alert, true);
}

void HomeVC::showBoldTextWarningIfNeeded() {
  // Nothing is shown unless the system's Bold Text setting is on.
  if (!platform::ui::Application::shared().isBoldTextEnabled()) return;
  CustomAlertManager manager;
  manager.delegator = sharedAs<ViewController>();
  manager.alertContent = kBoldTextWarning;
  manager.alertTitle = "";
  manager.showYesOnlyAlert();
}

void HomeVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  // Voice commands are started again on each appearance, including on return from another screen.
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void HomeVC::viewDidLayoutSubviews() {
  ScreenBase::viewDidLayoutSubviews();
  // Borders are redrawn after every layout pass and again on appearance, so they follow size
  // changes.
  drawTileBorders();
}

void HomeVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  drawTileBorders();
}

void HomeVC::viewWillDisappear(bool animated) {
  ScreenBase::viewWillDisappear(animated);
  // Hides any progress overlay, such as the one openAlbum shows before its segue.
  platform::ui::ProgressOverlay::hide(view(), true);
}

void HomeVC::drawTileBorders() {
  const bool phone =
      platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::phone;
  for (const auto* outlet : {&LeftTopView, &RightTopView, &LeftBottomView, &RightBottomView}) {
    if (auto tile = outlet->lock()) {
      tile->layer().borderColor = platform::ui::Color::white();
      // Borders are 6 points wide on a phone and 10 points on any other idiom.
      tile->layer().borderWidth = phone ? 6.0 : 10.0;
    }
  }
}

void HomeVC::prepare(platform::ui::StoryboardSegue& segue, Object*) {
  // Only destinations that take album input get the stored image; other segues pass nothing.
  if (auto* album = segue.destinationAs<AlbumImageInput>()) album->setImageFromAlbum(imageFromAlbum);
}

void HomeVC::openScreen(const std::string& segue) {
  // Resets the shared speech controller's match count before each navigation.
  sharedSpeechController().matchCount = 0;
  performSegue(segue, this);
}

void HomeVC::createAssessment(Object*) {
  openScreen(kGoNaming);
}
void HomeVC::loadAssessment(Object*) {
  openScreen(kGoLibrary);
}
void HomeVC::openTrialsLocation(Object*) {
  openScreen(kGoLocations);
}

void HomeVC::openAlbum(Object*) {
  sharedSpeechController().matchCount = 0;
  // The overlay stays up until viewWillDisappear hides it as the album screen takes over.
  showProgress(platform::ui::localizedText("loading") + "..");
  performSegue(kGoAlbum, this);
}

void HomeVC::changeStyle(Object* sender) {
  // Only a Switch sender has any effect; any other sender, or null, is ignored.
  auto* control = dynamic_cast<platform::ui::Switch*>(sender);
  if (!control) return;
  setDarkAppearanceEnabled(control->isOn());
  applyProtocolUIAppearance(view());
  // The appearance is applied to the root view and to each collected button.
  for (const auto& button : uiBtnCollection) applyProtocolUIAppearance(*button);
}

// Returns true only when a word led to navigation. A trial-location mention is checked before
// switchVoiceGate, so the gate's result does not affect it. When the gate returns true, false is
// returned without trying the other words.
bool HomeVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  if (heard->mentions("trialLocation")) {
    openScreen(kGoLocations);
    return true;
  }
  if (switchVoiceGate(*heard)) return false;
  if (heard->is("newAssessment", "new")) {
    openScreen(kGoNaming);
    return true;
  }
  if (heard->is("assessmentManagement", "management")) {
    openScreen(kGoLibrary);
    return true;
  }
  if (heard->is("photoManagement", "photo", "photos")) {
    // A null sender is passed, so the overlay and segue run just as they do for a tap.
    openAlbum(nullptr);
    return true;
  }
  return false;
}

// Pops to the first HomeVC in viewControllers order. Without a navigation controller, or without a
// HomeVC in it, nothing happens.
void popToHome(platform::ui::ViewController& screen) {
  auto* navigation = screen.navigationController();
  if (!navigation) return;
  for (const auto& shown : navigation->viewControllers()) {
    if (dynamic_cast<HomeVC*>(shown.get())) {
      navigation->popToViewController(*shown, true);
      return;
    }
  }
}

}  // namespace ftq
