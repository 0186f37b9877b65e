#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FTQ/kit/CustomAlertDelegate.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace ftq {

// The orientations of the navigation controller and of every alert: landscape left and right on a
// phone, portrait only on any other idiom.
std::uint32_t phoneLandscapeTabletPortrait();

// The text of a key in the application's string table.
std::string localized(const std::string& key);

// Gives each button the 2-point black border of the alerts' bordered buttons.
void borderButtons(const std::vector<std::shared_ptr<platform::ui::Button>>& buttons);

// Leaves an empty text out of an alert's card, as the device's alerts do: the label hides with no height, the
// views below it move up by its height and the card shortens by as much about its centre, so no blank band
// stands where the text would be.
void leaveOutWhenEmpty(platform::ui::Label& label);

// What every alert screen shares: the orientation rule and the ways it closes and answers. Alerts are
// presented over the presenter and never touch its navigation stack.
class AlertScreen : public platform::ui::ViewController {
 public:
  using Answer = std::function<void(CustomAlertDelegate&)>;

  std::uint32_t supportedInterfaceOrientations() const override { return phoneLandscapeTabletPortrait(); }

  // The alert answered by the screen under it, for an answer that comes another way than a tap (a spoken
  // yes or no): exactly what a tap on the alert's own button of that kind does. Yes is the button
  // "yesButton"; no is "noButton" or, where the alert has none, "cancelButton". False, doing nothing, when
  // the alert has no such button (a notice, an information card) or has already answered.
  bool answerYes();
  bool answerNo();
  // Closes the alert without animation and without an answer, as its presenter's dismissal does (a spoken
  // no over a notice or an information card); false, doing nothing, when it is already closing.
  bool closeUnanswered() { return close(false); }

 protected:
  // An alert answers once: the first of its buttons taken closes it, and every later tap (a second tap on
  // Yes while it leaves, or No after Yes) does nothing. Each of the three below returns false, doing
  // nothing, when the alert is already closing.

  // Pops the alert when it sits in a navigation stack, else dismisses it.
  bool close(bool animated);
  // Dismisses without animation and answers once the alert has left the screen, so that the presenter
  // may show its next screen from the answer. A delegate that is gone by then gets no answer.
  bool dismissThenAnswer(std::weak_ptr<CustomAlertDelegate> delegate, Answer answer);
  // Starts the dismissal without animation and answers at once, while the dismissal is under way.
  bool dismissAnsweringAtOnce(const std::weak_ptr<CustomAlertDelegate>& delegate, const Answer& answer);
  // True once one of the above has started closing the alert.
  bool isClosing() const { return closing_; }

 private:
  // Marks the alert as closing; false when it already was.
  bool startClosing();
  // Taps, as a finger would, the first shown button of the alert with one of these accessibility
  // identifiers (tried in this order); false when there is none or it takes no touches.
  bool tapButton(std::initializer_list<std::string_view> accessibilityIdentifiers);

  bool closing_ = false;
};

// A notice without buttons: it closes itself, animated, kNoticeDuration after it has appeared, and
// cannot be closed earlier. The pending close keeps it alive until then.
class SelfClosingNotice : public AlertScreen {
 public:
  static constexpr double kNoticeDuration = 2.0;

  void viewDidAppear(bool animated) override;
};

// The tag of the control that sent an action; 0 for a sender that is not a view.
int senderTag(const platform::ui::Object* sender);

}  // namespace ftq
