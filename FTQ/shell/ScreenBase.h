#pragma once

#include <string>

#include "platform/ui/view_controller.h"

namespace ftq {

// The base of the application's own screens: a touch on the screen that no control takes ends editing
// (the keyboard goes away), and a back button pops the screen off the navigation stack.
class ScreenBase : public platform::ui::ViewController {
 public:
  // Registered as "ScreenBase" so that every screen class registered below it inherits "clickBack:".
  static void registerClass();

  void touchesBegan() override;
  // Once on screen, shows what the store has to tell the person (see showWaitingStoreNotices).
  void viewDidAppear(bool animated) override;
  // Back to the screen below this one.
  void clickBack(platform::ui::Object* sender);
  // The alert or screen presented over this one, by it or by the navigation controller holding it.
  platform::ui::ViewController* presentedOverScreen();
  // Shows the progress overlay over this screen with `text`, or gives the one already shown that text.
  void showProgress(const std::string& text);

  // A person's spoken answer to a question: yes, or no (also heard as cancel).
  enum class SpokenAnswer { yes, no };
  // Answers the question shown over this screen exactly as a tap on its Yes or No button does. A question
  // answers once. A no also closes, unanswered and without animation, what asks nothing: a notice, an
  // information card, a system alert. Otherwise (nothing shown, an answered question, a yes to what asks
  // nothing, or this screen not the one on top) nothing happens. True when the answer was taken.
  bool answerQuestionOnScreen(SpokenAnswer answer);
  // Shows over this screen, in one notice, what the store has waiting for the person (a log it set aside at
  // the open, a record it cannot write), when this screen is the one on top and shows nothing over itself.
  // Otherwise they wait for the next screen that appears.
  void showWaitingStoreNotices();

 protected:
  // What the voice-command controller does once this screen has accepted a command: nothing more, or run
  // the screen's handleVoiceCommand() (once, until the controller takes commands again).
  enum class AfterAcceptedCommand { nothing, handleVoiceCommand };
  // Makes this screen, a SpeechControllerDelegate, the one the voice-command controller speaks to.
  void takeVoiceCommands(AfterAcceptedCommand after);
};

// A screen leaves: popped from its navigation stack, or dismissed when it is in none; animated.
void leaveScreen(platform::ui::ViewController& screen);

}  // namespace ftq
