/*
 * These are the shared helpers of the alert screens and the one-answer rule of AlertScreen. Every
 * way of closing goes through startClosing, whose flag makes each later close, answer or simulated
 * tap do nothing and return false. tapButton lets an answer that is not a touch reuse the action
 * of the alert's own button. SelfClosingNotice schedules its own close on the main queue.
 */
#include "FTQ/kit/AlertScreen.h"

#include <utility>

#include "platform/foundation/localized_string.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"

namespace ftq {

using platform::ui::Application;
using platform::ui::UserInterfaceIdiom;

std::uint32_t phoneLandscapeTabletPortrait() {
  return Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::phone
             ? platform::ui::kOrientationLandscape
             : platform::ui::kOrientationPortrait;
}

std::string localized(const std::string& key) {
  return platform::localizedString(key);
}

void borderButtons(const std::vector<std::shared_ptr<platform::ui::Button>>& buttons) {
  for (const auto& button : buttons) {
    button->layer().borderWidth = 2;
    button->layer().borderColor = platform::ui::Color::black();
  }
}

void leaveOutWhenEmpty(platform::ui::Label& label) {
  // The early return on a hidden label means a second call does not shift the views a second time.
  if (!label.text().empty() || label.isHidden()) return;
  label.setHidden(true);
  platform::ui::View* card = label.superview();
  if (card == nullptr) return;
  const platform::ui::Rect place = label.frame();
  // Views whose top is at or below the label's old bottom move up. With the label at y 40 and
  // height 20 (maxY 60), a button at y 70 goes to 50 and a view at y 10 stays. A card of height
  // 200 becomes 180 and moves down by 10, so its centre stays put.
  const double room = place.height();
  label.setFrame(platform::ui::Rect(place.x(), place.y(), place.width(), 0));
  for (const auto& item : card->subviews()) {
    platform::ui::Rect frame = item->frame();
    if (item.get() == &label || frame.y() < place.maxY()) continue;
    item->setFrame(platform::ui::Rect(frame.x(), frame.y() - room, frame.width(), frame.height()));
  }
  const platform::ui::Rect cardFrame = card->frame();
  card->setFrame(platform::ui::Rect(cardFrame.x(), cardFrame.y() + room / 2, cardFrame.width(),
                                    cardFrame.height() - room));
}

int senderTag(const platform::ui::Object* sender) {
  const auto* view = dynamic_cast<const platform::ui::View*>(sender);
  return view != nullptr ? view->tag() : 0;
}

bool AlertScreen::startClosing() {
  // std::exchange returns the old flag, so only the first call sees false and reports true.
  return !std::exchange(closing_, true);
}

bool AlertScreen::close(bool animated) {
  if (!startClosing()) return false;
  if (platform::ui::NavigationController* navigation = navigationController()) {
    navigation->popViewController(animated);
  } else {
    dismiss(animated);
  }
  return true;
}

bool AlertScreen::dismissThenAnswer(std::weak_ptr<CustomAlertDelegate> delegate, Answer answer) {
  if (!startClosing()) return false;
  // The delegate is locked only when the dismissal completes, because the answer may need the
  // presenter free to present its next screen.
  dismiss(false, [delegate = std::move(delegate), answer = std::move(answer)] {
    if (const auto presenter = delegate.lock()) answer(*presenter);
  });
  return true;
}

bool AlertScreen::dismissAnsweringAtOnce(const std::weak_ptr<CustomAlertDelegate>& delegate,
                                         const Answer& answer) {
  if (!startClosing()) return false;
  // The completion is empty; the answer runs synchronously below while the dismissal is still
  // under way.
  dismiss(false, [] {});
  if (const auto presenter = delegate.lock()) answer(*presenter);
  return true;
}

bool AlertScreen::answerYes() {
  return tapButton({"yesButton"});
}

bool AlertScreen::answerNo() {
  return tapButton({"noButton", "cancelButton"});
}

bool AlertScreen::tapButton(std::initializer_list<std::string_view> accessibilityIdentifiers) {
  // An answered alert takes no taps. Checking isViewLoaded first keeps the search from touching
  // the view of a screen that was never loaded.
  if (closing_ || !isViewLoaded()) return false;
  for (const std::string_view identifier : accessibilityIdentifiers) {
    platform::ui::Button* found = nullptr;
    // The whole tree is walked, but the null check on `found` keeps the first visible match.
    view().forEachInTree([&](platform::ui::View& candidate) {
      auto* button = dynamic_cast<platform::ui::Button*>(&candidate);
      if (found == nullptr && button != nullptr && button->accessibilityIdentifier() == identifier &&
          !button->isHidden()) {
        found = button;
      }
    });
    // The first identifier that has a visible button wins and later ones are not tried, so
    // "noButton" takes precedence over "cancelButton".
    if (found != nullptr) return found->simulateTap();
  }
  return false;
}

void SelfClosingNotice::viewDidAppear(bool animated) {
  // The captured shared pointer keeps the notice alive until the delayed close. If something else
  // has closed it first, close returns false and nothing happens.
  platform::asyncAfter(kNoticeDuration, [self = sharedAs<SelfClosingNotice>()] { self->close(true); });
}

}  // namespace ftq
