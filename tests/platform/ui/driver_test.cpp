/*
 * Drives a code-built form and other views through TestDriver's simulated input: toggles, taps,
 * date picking, typing, long presses and taps on text. It checks the results in the controls'
 * action logs, the texts on screen and the posted notifications. DriverTest shows a fresh FormVC
 * on construction, so each test starts with the form on screen. The tests cover input views and
 * accessory bars docked while a field is edited, the keyboard frames announced per idiom and
 * window size, and when an alert's handler runs. They also cover a progress overlay, opened URLs,
 * and touch order with gesture recognisers. The collection tests check flow and custom layouts,
 * scrolling against insets and cell reuse.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"
#include "ui_fixture.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::UiTest;

// A screen built in code: a title, a switch, a date picker and a button that ends editing.
class FormVC : public ViewController {
 public:
  // Subviews are made together with the controller but only added to its view in viewDidLoad.
  std::shared_ptr<Label> title = make<Label>(Rect(0, 0, 200, 30));
  std::shared_ptr<Switch> toggle = make<Switch>(Rect(0, 40, 50, 30));
  std::shared_ptr<DatePicker> picker = make<DatePicker>(Rect(0, 80, 300, 200));
  std::shared_ptr<TextField> field = make<TextField>(Rect(0, 290, 200, 30));
  std::vector<std::string> log;
  int touches = 0;

  void viewDidLoad() override {
    title->setText("Form");
    field->setPlaceholder("Type here");
    for (auto v : std::vector<std::shared_ptr<View>>{title, toggle, picker, field}) view().addSubview(v);
    // The controller is the target of its controls' actions; this needs it to be owned by a
    // shared_ptr, as DriverTest's form is.
    auto self = shared_from_this();
    toggle->addTarget(self, "toggled:", ControlEvent::valueChanged,
                      [this](Object*) { log.push_back(toggle->isOn() ? "on" : "off"); });
    picker->addTarget(self, "picked:", ControlEvent::valueChanged, [this](Object*) {
      // std::to_string on the seconds gives six decimals, hence "1000.000000" in the test's
      // expected log.
      log.push_back("picked " + std::to_string(picker->date().secondsSince1970));
    });
  }
  // Touches that reach the screen end any editing in its view.
  void touchesBegan() override {
    ++touches;
    view().endEditing(true);
  }
};

class DriverTest : public UiTest {
 protected:
  TestDriver driver;
  std::shared_ptr<FormVC> form = std::make_shared<FormVC>();
  DriverTest() { driver.show(form); }
};

TEST_F(DriverTest, TogglesPicksAndReadsTheScreen) {
  EXPECT_TRUE(driver.toggle(*form->toggle));
  EXPECT_TRUE(driver.tap(*form->toggle));
  form->picker->setMinimumDate(platform::Date{1000});
  EXPECT_TRUE(driver.pickDate(*form->picker, platform::Date{10}));
  // The toggle goes on and then off again. The date 10 lies below the minimum of 1000, and the
  // logged value is 1000.
  EXPECT_THAT(form->log, ElementsAre("on", "off", "picked 1000.000000"));
  // Only "Form" is listed while the field is empty; its placeholder is not reported as a text.
  EXPECT_THAT(driver.textsOnScreen(), ElementsAre("Form"));
  driver.type(*form->field, "hi");
  EXPECT_THAT(driver.textsOnScreen(), ElementsAre("Form", "hi"));
  EXPECT_EQ(driver.findByText("hi"), form->field.get());
}

TEST_F(DriverTest, AFieldsInputViewIsDockedUnderTheScreenWhileItIsEdited) {
  auto dockedPicker = std::make_shared<DatePicker>();
  dockedPicker->setAccessibilityIdentifier("dockedPicker");
  dockedPicker->setMode(DatePicker::Mode::date);
  form->field->setInputView(dockedPicker);
  // A field's input view is not in the hierarchy until the field is being edited.
  EXPECT_EQ(driver.findByAccessibilityId("dockedPicker"), nullptr) << "not while the field is not edited";

  ASSERT_TRUE(driver.tap(*form->field));
  auto* shown = driver.find<DatePicker>("dockedPicker");
  ASSERT_EQ(shown, dockedPicker.get());
  const Rect window = Application::shared().keyWindow().bounds();
  // A window less than 500 high and wider than tall gets 162; otherwise 216. For example, 844x390
  // gives 162.
  const double keyboardHeight = window.height() < 500 && window.width() > window.height() ? 162 : 216;
  // The date picker docks at the window's bottom, full width, at that keyboard height.
  EXPECT_EQ(shown->frame(), Rect(0, window.height() - keyboardHeight, window.width(), keyboardHeight));
  EXPECT_TRUE(driver.pickDate(*shown, platform::Date{86400}));
  EXPECT_EQ(dockedPicker->date(), platform::Date{86400});

  // Replaced while edited: the new view docks at once, at its own height.
  auto other = std::make_shared<View>(Rect(0, 0, 10, 100));
  other->setAccessibilityIdentifier("otherInput");
  form->field->setInputView(other);
  EXPECT_EQ(driver.findByAccessibilityId("dockedPicker"), nullptr);
  ASSERT_NE(driver.findByAccessibilityId("otherInput"), nullptr);
  // The replacement keeps its own height of 100 and docks at the bottom at once.
  EXPECT_EQ(other->frame(), Rect(0, window.height() - 100, window.width(), 100));

  // The tap reaches FormVC's touchesBegan, which ends the editing and takes the input view away.
  EXPECT_TRUE(driver.tap(*form->title));  // ends editing
  EXPECT_EQ(driver.findByAccessibilityId("otherInput"), nullptr);
}

TEST_F(DriverTest, BeginningToEditAnnouncesTheKeyboardFrameOfTheDeviceAndItsAccessoryBar) {
  struct Case {
    UserInterfaceIdiom idiom;
    Size window;
    double keyboard;
  };
  // The idiom together with the window's shape picks the keyboard height.
  const Case cases[] = {{UserInterfaceIdiom::phone, {375, 667}, 216},
                        {UserInterfaceIdiom::phone, {667, 375}, 162},
                        {UserInterfaceIdiom::pad, {768, 1024}, 264},
                        {UserInterfaceIdiom::pad, {1024, 768}, 352}};
  std::vector<Rect> announced;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      kKeyboardWillShowNotification, [&](const platform::Notification& notification) {
        announced.push_back(keyboardFrameEnd(notification).value_or(Rect{}));
      });
  // The field gives up editing at the end of each pass, so the next becomeFirstResponder starts a
  // fresh edit and a fresh announcement.
  for (const auto& [idiom, window, keyboard] : cases) {
    SCOPED_TRACE(window.width);
    Application::shared().setUserInterfaceIdiom(idiom);
    Application::shared().setScreenSize(window);
    announced.clear();
    ASSERT_TRUE(form->field->becomeFirstResponder());
    ASSERT_EQ(announced.size(), 1u);
    // The announced frame lies at the window's bottom and spans its width. For the pad at 1024x768
    // it is (0, 416, 1024, 352).
    EXPECT_EQ(announced[0], Rect(0, window.height - keyboard, window.width, keyboard));
    form->field->resignFirstResponder();
  }

  // A "Done" bar above the keyboard: docked at the window's bottom while the field is edited (the browser
  // draws no keyboard), counted into the frame, and its item ends the editing.
  auto bar = std::make_shared<Toolbar>(Rect(0, 0, 320, 50));
  bar->setBarStyle(BarStyle::blackTranslucent);
  bar->setTintColor(Color::white());
  bar->setAccessibilityIdentifier("doneBar");
  int done = 0;
  auto item = bar->addItem("Done", form, "done", [&](Object*) {
    ++done;
    form->field->resignFirstResponder();
  });
  // The item's title colour follows the bar's white tint.
  EXPECT_EQ(item->currentTitleColor(), Color::white());
  form->field->setInputAccessoryView(bar);
  announced.clear();
  ASSERT_TRUE(driver.tap(*form->field));
  const Rect window = Application::shared().keyWindow().bounds();
  ASSERT_EQ(driver.findByAccessibilityId("doneBar"), bar.get());
  // The bar keeps its own height of 50 and docks at the bottom of the window.
  EXPECT_EQ(bar->frame(), Rect(0, window.height() - 50, window.width(), 50));
  ASSERT_EQ(announced.size(), 1u);
  // The last case left a pad window of 1024x768, so the announced height is 352 for the keyboard
  // plus 50 for the bar.
  EXPECT_EQ(announced[0].height(), 352 + 50);
  ASSERT_TRUE(driver.tap(*item));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(form->field->isEditing());
  // Once the item's action has ended the editing, the bar is gone from the hierarchy.
  EXPECT_EQ(driver.findByAccessibilityId("doneBar"), nullptr);
}

TEST_F(DriverTest, ATextViewAnnouncesTheKeyboardToo) {
  auto notes = std::make_shared<TextView>(Rect(0, 330, 200, 60));
  form->view().addSubview(notes);
  int announced = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      kKeyboardWillShowNotification, [&](const platform::Notification&) { ++announced; });
  ASSERT_TRUE(notes->becomeFirstResponder());
  EXPECT_EQ(announced, 1);
  // Becoming first responder again while already editing still succeeds, but posts nothing.
  ASSERT_TRUE(notes->becomeFirstResponder());
  EXPECT_EQ(announced, 1) << "not again while it is edited";
}

TEST_F(DriverTest, HiddenOrDisabledViewsTakeNoTouches) {
  form->toggle->setHidden(true);
  EXPECT_FALSE(driver.tap(*form->toggle));
  form->toggle->setHidden(false);
  // Turning off interaction on the parent view also stops touches to the switch inside it.
  form->view().setUserInteractionEnabled(false);
  EXPECT_FALSE(driver.tap(*form->toggle));
  EXPECT_THAT(form->log, IsEmpty());
  // Looking for text that appears nowhere gives nullptr.
  EXPECT_EQ(driver.findByText("Missing"), nullptr);
}

TEST_F(DriverTest, ATouchOnThePlainViewReachesTheScreenAndEndsEditing) {
  driver.type(*form->field, "x");
  EXPECT_TRUE(form->field->isEditing());
  // The label does not take the touch, so it reaches the controller, which counts it and ends the
  // editing.
  EXPECT_TRUE(driver.tap(*form->title));
  EXPECT_EQ(form->touches, 1);
  EXPECT_FALSE(form->field->isEditing());
}

TEST_F(DriverTest, SystemAlertRunsTheHandlerOnlyAfterItHasGone) {
  std::vector<std::string> handled;
  auto alert = AlertController::make("Reject?", "The app will close.");
  alert->addAction(std::make_shared<AlertAction>("Keep", AlertAction::Style::cancel));
  // Only the destructive action has a handler, and it records the title of the action that was
  // tapped.
  alert->addAction(
      std::make_shared<AlertAction>("Close", AlertAction::Style::destructive,
                                    [&](AlertAction& action) { handled.push_back(action.title()); }));
  form->present(alert, true);
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), alert.get());
  EXPECT_THAT(driver.textsOnScreen(),
              ::testing::IsSupersetOf({"Reject?", "The app will close.", "Keep", "Close"}));

  ASSERT_TRUE(driver.tapText("Close"));
  // Right after the tap the handler has not run, because the alert is still animating away.
  EXPECT_THAT(handled, IsEmpty());
  driver.advance(kTransitionDuration);
  // The handler runs once the dismissal's transition time has passed, and the form is visible
  // again.
  EXPECT_THAT(handled, ElementsAre("Close"));
  EXPECT_EQ(driver.visibleViewController(), form.get());
}

TEST_F(DriverTest, ProgressOverlayCoversTheViewUntilHidden) {
  auto overlay = ProgressOverlay::show(form->view(), true);
  overlay->setText("loading..");
  EXPECT_EQ(ProgressOverlay::forView(form->view()), overlay);
  // The overlay covers the view and takes the hit test at a point inside it.
  EXPECT_EQ(form->view().hitTest({10, 50}), overlay.get());
  EXPECT_THAT(driver.textsOnScreen(), ::testing::Contains("loading.."));

  EXPECT_TRUE(ProgressOverlay::hide(form->view(), true));
  // Once hidden, the view no longer reports the overlay, but the overlay stays in the view until
  // its fade ends.
  EXPECT_EQ(ProgressOverlay::forView(form->view()), nullptr);
  EXPECT_EQ(overlay->superview(), &form->view());  // still fading
  driver.advance(kTransitionDuration);
  EXPECT_EQ(overlay->superview(), nullptr);
  // With no overlay registered any more, a second hide returns false.
  EXPECT_FALSE(ProgressOverlay::hide(form->view(), true));
}

TEST_F(DriverTest, ApplicationRecordsOpenedUrlsAndAnswersOnALaterTurn) {
  bool answered = false;
  Application::shared().openURL("https://example.test/imprint", {},
                                [&](bool success) { answered = success; });
  // The callback does not run during openURL, only on a later turn.
  EXPECT_FALSE(answered);
  driver.runUntilIdle();
  EXPECT_TRUE(answered);
  EXPECT_THAT(Application::shared().openedURLs(), ElementsAre("https://example.test/imprint"));
}

// A view that logs the touches it is told of, for the order of touch and action.
class TouchLog : public View {
 public:
  using View::View;
  // This must be set before any touch reaches the view.
  std::vector<std::string>* log = nullptr;
  void touchesBegan() override { log->push_back("began"); }
  void touchesEnded() override { log->push_back("ended"); }
  void touchesCancelled() override { log->push_back("cancelled"); }
};

TEST_F(DriverTest, TouchesBeginThenEndOrAreCancelledByTheRecogniserThatTakesThem) {
  struct Case {
    const char* name;
    std::function<void(View&, std::vector<std::string>&)> attach;
    bool longPress;
    std::vector<std::string> expected;
  };
  auto tapRecognizer = [](bool cancels) {
    // Each case attaches its recogniser to a fresh view and logs its action into that case's log.
    return [cancels](View& view, std::vector<std::string>& log) {
      auto tap = std::make_shared<TapGestureRecognizer>();
      tap->setCancelsTouchesInView(cancels);
      tap->addTarget(view.shared_from_this(), "tapped:", [&log](Object*) { log.push_back("tapped"); });
      view.addGestureRecognizer(tap);
    };
  };
  auto pressRecognizer = [](bool cancels) {
    return [cancels](View& view, std::vector<std::string>& log) {
      auto press = std::make_shared<LongPressGestureRecognizer>();
      press->setCancelsTouchesInView(cancels);
      // The action reads the recogniser's state when it is called; began logs "press began" and
      // any other state logs "press ended".
      press->addTarget(view.shared_from_this(), "pressed:", [&log, press = press.get()](Object*) {
        log.push_back(press->state() == GestureRecognizer::State::began ? "press began" : "press ended");
      });
      view.addGestureRecognizer(press);
    };
  };
  // A recogniser that cancels touches makes the view get "cancelled" before the action's entry.
  // One that lets them through delivers "ended": before "tapped" for a tap, and after "press
  // ended" for a long press.
  const std::vector<Case> cases = {
      {"plain tap", [](View&, std::vector<std::string>&) {}, false, {"began", "ended"}},
      {"tap recogniser", tapRecognizer(true), false, {"began", "cancelled", "tapped"}},
      {"tap recogniser letting touches through", tapRecognizer(false), false, {"began", "ended", "tapped"}},
      {"long press", pressRecognizer(true), true, {"began", "press began", "cancelled", "press ended"}},
      {"long press letting touches through",
       pressRecognizer(false),
       true,
       {"began", "press began", "press ended", "ended"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    // The view spans x from 300 to 400 and y from 0 to 100, clear of the form's controls, which
    // end at x 300 or less. The tap therefore lands on it.
    auto view = make<TouchLog>(Rect(300, 0, 100, 100));
    view->log = &log;
    form->view().addSubview(view);
    c.attach(*view, log);
    EXPECT_TRUE(c.longPress ? driver.longPress(*view) : driver.tap(*view)) << c.name;
    EXPECT_EQ(log, c.expected) << c.name;
    // Removing the view after each case keeps one case's recogniser from taking another case's
    // touches.
    view->removeFromSuperview();
  }
}

// Collections -------------------------------------------------------------------------------------------

class GridDataSource : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  int items = 30;
  std::vector<IndexPath> selected;
  // The section is ignored, so every section reports the same count.
  int numberOfItems(CollectionView&, int) override { return items; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collection, IndexPath path) override {
    // Each cell comes from the "Card" reuse queue, which is registered in CollectionTest's
    // constructor.
    return collection.dequeueReusableCell("Card", path);
  }
  void didSelectItem(CollectionView&, IndexPath path) override { selected.push_back(path); }
};

// One item per line, each 100 high, 10 apart: a custom layout.
class ColumnLayout : public CollectionViewLayout {
 public:
  Size contentSize(CollectionView& collection) override {
    // With 30 items the content is 3300 high, including the 10-point gap after the last item.
    return {collection.bounds().width(), 110.0 * collection.numberOfItems(0)};
  }
  Rect frameForItem(CollectionView& collection, IndexPath path) override {
    // Item i starts at y = 110 × i, spans the full width and is 100 high.
    return Rect(0, 110.0 * path.item(), collection.bounds().width(), 100);
  }
};

class CollectionTest : public UiTest {
 protected:
  // It is declared before the collection, which holds pointers to it, so it outlives the
  // collection.
  GridDataSource data;
  std::shared_ptr<CollectionView> collection = make<CollectionView>(Rect(0, 0, 230, 200));
  CollectionTest() {
    // The "Card" cells are registered before the data source is set, so dequeuing in cellForItem
    // can find them.
    collection->registerCell("Card", [] { return std::make_shared<CollectionViewCell>(); });
    collection->setDataSource(&data);
    collection->setDelegate(&data);
  }
};

TEST_F(CollectionTest, FlowLayoutWrapsLinesAtTheWidth) {
  // The cast relies on the default layout being a FlowLayout.
  auto& flow = static_cast<FlowLayout&>(collection->collectionViewLayout());
  flow.itemSize = {100, 50};
  collection->reloadData();
  // Two items fit in 230 points (100 + 10 + 100); the third starts the next line.
  EXPECT_EQ(collection->frameForItem({0, 1}), Rect(110, 0, 100, 50));
  EXPECT_EQ(collection->frameForItem({0, 2}), Rect(0, 60, 100, 50));
  // Two items fit per line, so 30 items make 15 lines, each 50 high with 10 between: 890.
  EXPECT_EQ(collection->contentSize().height, 15 * 50 + 14 * 10);
  // 200 points show lines 0 to 3 (the fourth starts at 180).
  EXPECT_EQ(collection->indexPathsForVisibleItems().size(), 8u);
}

// A bottom inset (a keyboard over the lower part): an item under it is not in sight, and scrolling brings
// it up into the part left free, as far as content and inset allow.
TEST_F(CollectionTest, ScrollingToAnItemKeepsItClearOfTheInsets) {
  collection->setCollectionViewLayout(std::make_shared<ColumnLayout>());  // items 100 high, 110 apart
  collection->reloadData();
  collection->setContentOffset({0, 105});  // shows 105 to 305
  collection->scrollToItem({0, 1});          // 110 to 210
  EXPECT_EQ(collection->contentOffset(), (Point{0, 105})) << "in sight: no scroll";

  collection->setContentInset({0, 0, 120, 0});  // only 105 to 185 stay free
  collection->scrollToItem({0, 1});
  // Only 80 points stay free above the inset, which cannot hold the 100-high item, so the offset
  // lands on its top, 110.
  EXPECT_EQ(collection->contentOffset(), (Point{0, 110}));
  collection->scrollToItem({0, 29});  // the last comes to the top: the inset gives room past the end
  // The bottom inset raises the largest offset from 3300 − 200 = 3100 to 3300 + 120 − 200 = 3220,
  // so 3190 is allowed.
  EXPECT_EQ(collection->contentOffset(), (Point{0, 110 * 29}));

  collection->setContentInset({40, 0, 0, 0});
  collection->scrollToItem({0, 0});
  // A top inset of 40 lets the offset go to −40, so item 0 sits just below the inset.
  EXPECT_EQ(collection->contentOffset(), (Point{0, -40})) << "the first item just below the top inset";
}

TEST_F(CollectionTest, AReloadGivesEachItemInSightTheCellItHad) {
  collection->reloadData();
  std::vector<ReusableCell*> before;
  for (const auto& path : collection->indexPathsForVisibleItems()) before.push_back(collection->visibleCell(path));
  ASSERT_GT(before.size(), 2u);
  collection->reloadData();
  std::vector<ReusableCell*> after;
  for (const auto& path : collection->indexPathsForVisibleItems()) after.push_back(collection->visibleCell(path));
  // The pointer vectors are compared in visible order, so each item must keep the very cell object
  // it had before.
  EXPECT_EQ(after, before) << "cells traded between items are drawn anew though nothing moved";
}

TEST_F(CollectionTest, CustomLayoutPlacesItemsAndScrollingReusesCells) {
  collection->setCollectionViewLayout(std::make_shared<ColumnLayout>());
  collection->reloadData();
  EXPECT_EQ(collection->frameForItem({0, 3}), Rect(0, 330, 230, 100));
  // At offset 0 the items from 0 to 100 and from 110 to 210 reach into the 200-point view.
  EXPECT_EQ(collection->indexPathsForVisibleItems().size(), 2u);
  int created = collection->cellsCreated();
  for (int step = 1; step <= 20; ++step) {
    collection->setContentOffset({0, 50.0 * step});
    collection->layoutIfNeeded();
  }
  // Scrolling 20 steps of 50 to an offset of 1000 may create at most two new cells; the rest are
  // reused.
  EXPECT_LE(collection->cellsCreated(), created + 2);
  ASSERT_TRUE(collection->selectItemByUser({0, 29}));
  EXPECT_THAT(data.selected, ElementsAre(IndexPath{0, 29}));
  // Before the selection the offset of 1000 left item 29 out of sight, but now it has a cell, and
  // that cell is selected.
  EXPECT_NE(collection->cellForItem({0, 29}), nullptr);
  EXPECT_TRUE(collection->cellForItem({0, 29})->isSelected());
  // There are only 30 items, 0 to 29, so index 30 is refused.
  EXPECT_FALSE(collection->selectItemByUser({0, 30}));
}

}  // namespace
}  // namespace platform::ui
