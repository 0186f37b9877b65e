/*
 * Implements what every application screen shares: touches that no control takes end editing,
 * store notices appear once the screen is on top, and the back action pops the screen. It also
 * finds what is presented over the screen, routes spoken yes or no answers to it, reuses one
 * progress overlay and hands voice commands to the shared speech controller.
 */
#include "FTQ/shell/ScreenBase.h"

#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/AlertScreen.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"

namespace ftq {

void ScreenBase::registerClass() {
  // Registering with "ViewController" as the parent lets every screen class registered under
  // "ScreenBase" inherit the "clickBack:" action.
  platform::ui::registerClass<ScreenBase>("ScreenBase", "ViewController")
      .action("clickBack:", &ScreenBase::clickBack);
}

void ScreenBase::touchesBegan() {
  ViewController::touchesBegan();
  view().endEditing(true);
}

void ScreenBase::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  showWaitingStoreNotices();
}

void ScreenBase::showWaitingStoreNotices() {
  auto* delegate = AppDelegate::sharedIfStarted();
  // Returning before takeStoreNotices leaves the notices with the delegate, so a later screen that
  // appears can still show them.
  if (delegate == nullptr || presentedOverScreen() != nullptr) return;
  // A screen that sits in no navigation stack passes this check.
  if (auto* navigation = navigationController();
      navigation != nullptr && navigation->topViewController() != this)
    return;
  const auto notices = delegate->takeStoreNotices();
  // All waiting notices become one notice, separated by blank lines.
  if (!notices.empty()) showNoticeText(*this, platform::joined(notices, "\n\n"));
}

void ScreenBase::clickBack(platform::ui::Object*) {
  if (auto* navigation = navigationController()) navigation->popViewController(true);
}

platform::ui::ViewController* ScreenBase::presentedOverScreen() {
  // The screen's own presented controller wins; the navigation controller's is the fallback.
  if (auto* presented = presentedViewController()) return presented;
  auto* navigation = navigationController();
  return navigation != nullptr ? navigation->presentedViewController() : nullptr;
}

bool ScreenBase::answerQuestionOnScreen(SpokenAnswer answer) {
  if (auto* navigation = navigationController();
      navigation != nullptr && navigation->topViewController() != this) {
    return false;
  }
  auto* shown = presentedOverScreen();
  // Walks up to the last one presented, so the answer goes to the question the person sees.
  while (shown != nullptr && shown->presentedViewController() != nullptr)
    shown = shown->presentedViewController();
  if (shown == nullptr) return false;
  if (auto* alert = dynamic_cast<AlertScreen*>(shown)) {
    if (answer == SpokenAnswer::yes) return alert->answerYes();
    // A no is taken as an answer if possible; otherwise the alert screen is closed unanswered.
    return alert->answerNo() || alert->closeUnanswered();
  }
  // A system alert only closes on a no, without animation; a yes to it returns false.
  if (answer == SpokenAnswer::no && dynamic_cast<platform::ui::AlertController*>(shown) != nullptr) {
    shown->dismiss(false);
    return true;
  }
  return false;
}

void ScreenBase::showProgress(const std::string& text) {
  auto overlay = platform::ui::ProgressOverlay::forView(view());
  // Reusing the overlay already on the view keeps repeated calls from stacking overlays.
  if (!overlay) overlay = platform::ui::ProgressOverlay::show(view(), true);
  overlay->setText(text);
}

void ScreenBase::takeVoiceCommands(AfterAcceptedCommand after) {
  auto& speech = sharedSpeechController();
  // isNew is true only when the screen asked for handleVoiceCommand.
  speech.isNew = after == AfterAcceptedCommand::handleVoiceCommand;
  speech.delegate = sharedAs<SpeechControllerDelegate>();
}

void leaveScreen(platform::ui::ViewController& screen) {
  if (auto* navigation = screen.navigationController()) {
    navigation->popViewController(true);
  } else {
    screen.dismiss(true);
  }
}

}  // namespace ftq
