#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/ui/application.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/switch.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// Drives the screens as a user would, for tests: finds views, taps, long-presses, types, picks, selects,
// moves the virtual clock and reads what is on screen. Touches only reach views that are shown and take
// touches. Taps run their actions at once; whatever they start (transitions, delays) needs the clock.
class TestDriver {
 public:
  TestDriver() = default;

  // The screen stack.
  // Makes the controller the window's root and lets its appearance finish.
  void show(std::shared_ptr<ViewController> root);
  ViewController* rootViewController() const;
  // What the user sees: the top of the presented chain (inside a navigation controller, its top).
  ViewController* visibleViewController() const;
  template <class T>
  T* visibleAs() const {
    return dynamic_cast<T*>(visibleViewController());
  }
  // The root, then each controller it presents, up to the top.
  std::vector<ViewController*> presentedChain() const;
  // The navigation stack of the navigation controller nearest the top of the presented chain.
  std::vector<ViewController*> navigationStack() const;

  // Time: the main queue's virtual clock.
  void advance(double seconds);
  void runUntilIdle();
  // Runs until no transition is running or waiting (at most `limit` seconds of clock).
  void settle(double limit = 10);

  // Finding views among what is shown, the topmost screen first. nullptr when nothing matches.
  View* findByAccessibilityId(const std::string& identifier) const;
  View* findByStoryboardId(const std::string& identifier) const;
  // A label, button, field or text view that shows exactly this text.
  View* findByText(const std::string& text) const;
  // The view a controller's scene connects to the outlet (collections: the first view).
  View* findByOutlet(ViewController& controller, const std::string& outlet) const;
  template <class T>
  T* find(const std::string& accessibilityId) const {
    return dynamic_cast<T*>(findByAccessibilityId(accessibilityId));
  }

  // Touches. Each answers false when the touch reached nothing that took it.
  // A control gets touch down and touch up inside (a switch flips, a field begins editing); another view
  // is told the touch began and, as the finger lifts, that it ended (cancelled when a tap recogniser takes
  // it over); then it runs its (or its nearest ancestor's) tap recognisers, or
  // selects the table or collection cell it lies in.
  bool tap(View& view);
  bool tap(const std::string& accessibilityId);
  bool tapText(const std::string& text);
  // Touches the view, holds it for its long-press recogniser's minimum duration (on the clock), then
  // lifts. The view's touch is cancelled when the recogniser begins, unless it lets touches through.
  bool longPress(View& view);
  // A quick stroke across the view: the first swipe recogniser on it or its ancestors that takes the
  // direction runs. False when none does.
  bool swipe(View& view, SwipeDirection direction);
  // Drags the scroll view's content so that it comes to rest at `offset` (as the browser's scrolling does):
  // the delegate hears that the drag ends. False when the view is not on screen or does not scroll.
  bool drag(ScrollView& view, Point offset);
  // Types character by character, each through the delegate's check; refused characters never appear.
  // Returns false when any character was refused.
  bool type(TextField& field, const std::string& text);
  bool type(TextView& view, const std::string& text);
  bool deleteBackward(TextField& field, int count = 1);
  void pressReturn(TextField& field);
  bool pickDate(DatePicker& picker, platform::Date date);
  bool toggle(Switch& control);
  bool selectRow(TableView& table, IndexPath path);
  bool selectItem(CollectionView& collection, IndexPath path);

  // Reading the screen: the texts of the visible views of the top screens, in drawing order.
  std::vector<std::string> textsOnScreen() const;
  bool isOnScreen(const View& view) const;

 private:
  View* findFirst(const std::function<bool(View&)>& matches) const;
  static void liftFinger(View& view, bool cancelled);
  bool reachable(const View& view) const;
};

}  // namespace platform::ui
