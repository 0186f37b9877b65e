/*
 * Tests storyboards read from JSON and from the UiTest resources, covering classes registered with
 * outlets, actions, runtime attributes and an awake extension, scene instantiation and loading,
 * segue flow, gesture recognizers, table cell reuse, text-field delegation, validation messages,
 * constraint outlets and the caching of parsed files. registerTestClasses fills the shared class
 * registry once and must run before these storyboards are instantiated, which is why the fixture's
 * constructor calls it. ListVC appends each action, segue check and table event to its log, so
 * tests compare the exact order of calls. The TestDriver shows scenes and drives taps, swipes and
 * simulated time, including transitions that only finish after kTransitionDuration.
 */
#include "platform/ui/storyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/table_view.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_field.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"
#include "ui_fixture.h"

namespace platform::ui {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::UiTest;

// The classes the test storyboard names.

class RoundButton : public Button {
 public:
  double cornerRadius() const { return cornerRadius_; }
  // The setter registered for the "cornerRadius" runtime attribute; it writes the layer's radius
  // as well and turns on clipping.
  void setCornerRadius(double radius) {
    cornerRadius_ = radius;
    layer().cornerRadius = radius;
    setClipsToBounds(true);
  }
  // The storyboard initialiser's end: frame and static properties are there, runtime attributes not yet.
  void didInitFromStoryboard() override {
    // Snapshots taken at this point: the test expects height 44, title "Next" and radius 0, the 0
    // showing that runtime attributes are not applied yet.
    initHeight = frame().height();
    initTitle = currentTitle();
    initRadius = cornerRadius_;
  }
  // Runs after runtime attributes, so the test expects 12 here.
  void awakeFromNib() override { awokeWithRadius = cornerRadius_; }
  // -1 means the hook never ran.
  double initHeight = -1;
  std::string initTitle;
  double initRadius = -1;
  double awokeWithRadius = -1;
  // Set by the awake extension registered in registerTestClasses.
  bool extendedAfterAwaking = false;

 private:
  double cornerRadius_ = 0;
};

class RowCell : public TableViewCell {
 public:
  std::shared_ptr<Label> nameLabel;
  int reuses = 0;
  // Counts reuses; after scrolling to row 10 the test expects 1.
  void prepareForReuse() override { ++reuses; }
};

class DetailVC : public ViewController {
 public:
  std::shared_ptr<Label> messageLabel;
  std::string message;
  // Relies on prepare having set message before the view loads, and on the storyboard connecting
  // messageLabel.
  void viewDidLoad() override { messageLabel->setText(message); }
};

class ModalVC : public ViewController {
 public:
  std::string preparedBy;
  // Registered as the action "close:"; the dismissal is animated, so tests advance by a
  // transition.
  void close(Object*) { dismiss(true); }
};

class SizedVC : public ViewController {
 public:
  // Weak outlets: the controller does not own these, and each use must lock them.
  std::weak_ptr<LayoutConstraint> leftPinnedWidth, rightPinnedWidth, centredHeight;
  std::weak_ptr<Button> leftPinned, rightPinned, centred;
};

class TestNavigation : public NavigationController {
 public:
  // Landscape only; once the modal is dismissed, the application's supported orientations are
  // expected to follow this again.
  std::uint32_t supportedInterfaceOrientations() const override { return kOrientationLandscape; }
};

// The storyboard connects this one controller as the table's data source and delegate and as the
// text field's delegate.
class ListVC : public ViewController,
               public TableViewDataSource,
               public TableViewDelegate,
               public TextFieldDelegate {
 public:
  std::weak_ptr<Label> titleLabel;
  std::shared_ptr<TextField> nameField;
  std::weak_ptr<RoundButton> nextButton;
  std::shared_ptr<TableView> table;
  // An outlet collection kept in storyboard order: entry 0 is nextButton and entry 2 is titled
  // "Modal".
  std::vector<std::shared_ptr<Button>> buttons;
  std::vector<std::string> log;
  bool allowModal = true;
  // numberOfRows answers this; the table test lowers it to 2 before reloading.
  int rows = 20;

  void openDetail(Object* sender) {
    log.push_back("openDetail");
    // A segue started from code: the log shows "prepare" without a "should" entry, so
    // shouldPerformSegue is not asked.
    performSegue("goDetailByCode", sender);
  }
  void nextTapped(Object*) { log.push_back("nextTapped"); }
  void handleTap(Object* sender) {
    auto* recognizer = dynamic_cast<GestureRecognizer*>(sender);
    // Logs the tag of the recognizer's view, 2 for the "pin" view.
    log.push_back("tap on " + std::to_string(recognizer->view()->tag()));
  }
  void handleLongPress(Object* sender) {
    auto state = static_cast<GestureRecognizer*>(sender)->state();
    // A long press calls this twice, first in the began state and then once more, giving "press
    // began" then "press ended".
    log.push_back(state == GestureRecognizer::State::began ? "press began" : "press ended");
  }
  void useRow(Object* sender) {
    auto path = table->indexPathForCell(*static_cast<View*>(sender));
    // Logs the row of the tapped view's cell, or -1 when no index path is found.
    log.push_back("use " + std::to_string(path ? path->row : -1));
  }

  bool shouldPerformSegue(const std::string& identifier, Object* sender) override {
    log.push_back("should " + identifier);
    // Refuses only "goModal", and only while allowModal is false; every other identifier is
    // allowed.
    return identifier != "goModal" || allowModal;
  }
  void prepare(StoryboardSegue& segue, Object* sender) override {
    log.push_back("prepare " + segue.identifier());
    // destinationAs answers null for another class, so only the branch matching the destination
    // runs; a push by "goDetail" leaves "from goDetail".
    if (auto* detail = segue.destinationAs<DetailVC>()) detail->message = "from " + segue.identifier();
    if (auto* modal = segue.destinationAs<ModalVC>()) modal->preparedBy = "list";
  }

  int numberOfRows(TableView&, int) override { return rows; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& tableView, IndexPath path) override {
    // Dequeues from the "Row" prototype, reusing a cell that scrolled away or making a new one.
    auto cell = std::dynamic_pointer_cast<RowCell>(tableView.dequeueReusableCell("Row", path));
    cell->nameLabel->setText("Row " + std::to_string(path.row));
    return cell;
  }
  void didSelectRow(TableView&, IndexPath path) override {
    log.push_back("select " + std::to_string(path.row));
  }

  std::optional<bool> shouldChangeCharactersInRange(TextField&, TextRange,
                                                    const std::string& replacement) override {
    // Refuses any replacement that holds a digit, so typing "ab1c" leaves "abc"; it never answers
    // nullopt.
    return replacement.find_first_of("0123456789") == std::string::npos;
  }
};

void registerTestClasses() {
  // The registry is shared by the whole process and every fixture calls this, so the flag keeps
  // registration to once.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // As an application extends every button: after the button's own awake handling.
  ClassRegistry::shared().addAwakeExtension<Button>([](Button& button) {
    button.setExclusiveTouch(true);
    if (auto* round = dynamic_cast<RoundButton*>(&button))
      round->extendedAfterAwaking = round->awokeWithRadius >= 0;
  });
  // Maps the storyboard attribute name to the setter, which runs between didInitFromStoryboard and
  // awakeFromNib.
  registerClass<RoundButton>("RoundButton", "Button")
      .attribute("cornerRadius", &RoundButton::setCornerRadius);
  registerClass<RowCell>("RowCell", "TableViewCell").outlet("nameLabel", &RowCell::nameLabel);
  registerClass<DetailVC>("DetailVC", "ViewController").outlet("messageLabel", &DetailVC::messageLabel);
  // Selector names keep the trailing colon, matching how storyboard actions name them.
  registerClass<ModalVC>("ModalVC", "ViewController").action("close:", &ModalVC::close);
  registerClass<TestNavigation>("TestNavigation", "NavigationController");
  registerClass<SizedVC>("SizedVC", "ViewController")
      .outlet("leftPinnedWidth", &SizedVC::leftPinnedWidth)
      .outlet("rightPinnedWidth", &SizedVC::rightPinnedWidth)
      .outlet("centredHeight", &SizedVC::centredHeight)
      .outlet("leftPinned", &SizedVC::leftPinned)
      .outlet("rightPinned", &SizedVC::rightPinned)
      .outlet("centred", &SizedVC::centred);
  // Every outlet and action the test storyboard wires to the list must be named here, or
  // validation reports it.
  registerClass<ListVC>("ListVC", "ViewController")
      .outlet("titleLabel", &ListVC::titleLabel)
      .outlet("nameField", &ListVC::nameField)
      .outlet("nextButton", &ListVC::nextButton)
      .outlet("table", &ListVC::table)
      .outletCollection("buttons", &ListVC::buttons)
      .action("openDetail:", &ListVC::openDetail)
      .action("nextTapped:", &ListVC::nextTapped)
      .action("handleTap:", &ListVC::handleTap)
      .action("handleLongPress:", &ListVC::handleLongPress)
      .action("useRow:", &ListVC::useRow);
}

class StoryboardTest : public UiTest {
 protected:
  StoryboardTest() { registerTestClasses(); }

  // Each test gets the UiTest storyboard from the resource folder given by UI_TEST_RESOURCES.
  std::shared_ptr<Storyboard> storyboard = Storyboard::load("UiTest", UI_TEST_RESOURCES);
  TestDriver driver;

  // Shows the initial scene (navigation with the list) and answers the list.
  ListVC& showList() {
    // The initial scene is the TestNavigation with the list at its root, and the list is the
    // visible screen.
    driver.show(storyboard->instantiateInitialViewController());
    auto* list = driver.visibleAs<ListVC>();
    EXPECT_NE(list, nullptr);
    return *list;
  }
};

TEST_F(StoryboardTest, TheInitialSceneIsTheNavigationControllerWithItsRootScene) {
  auto initial = storyboard->instantiateInitialViewController();
  auto* navigation = dynamic_cast<TestNavigation*>(initial.get());
  ASSERT_NE(navigation, nullptr);
  EXPECT_EQ(navigation->className(), "TestNavigation");
  ASSERT_EQ(navigation->viewControllers().size(), 1u);
  ViewController& list = *navigation->topViewController();
  EXPECT_EQ(list.className(), "ListVC");
  EXPECT_EQ(list.storyboardIdentifier(), "ListVC");
  EXPECT_EQ(list.title(), "List");
  // Instantiation creates the controller without loading its view.
  EXPECT_FALSE(list.isViewLoaded());
}

TEST_F(StoryboardTest, OutletsPropertiesAndRuntimeAttributesAreConnectedBeforeAwaking) {
  auto list = std::dynamic_pointer_cast<ListVC>(storyboard->instantiateViewController("ListVC"));
  // Outlets, properties and runtime attributes are connected while the view loads, so it must load
  // first.
  list->loadViewIfNeeded();
  auto title = list->titleLabel.lock();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Trials");
  EXPECT_EQ(title->font(), *Font::named("HelveticaNeue-Medium", 22));
  EXPECT_EQ(title->textColor(), Color::white());
  EXPECT_EQ(title->textAlignment(), TextAlignment::center);
  EXPECT_EQ(title->storyboardId(), "title");

  auto next = list->nextButton.lock();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->tag(), 7);
  EXPECT_EQ(next->title(kControlStateSelected), "Chosen");
  EXPECT_EQ(next->layer().cornerRadius, 12);
  EXPECT_EQ(next->layer().borderColor, Color::white());
  // Together with the next three lines, this traces the order: frame and title before
  // didInitFromStoryboard, radius 12 from the runtime attribute, then awakeFromNib, then the
  // extension.
  EXPECT_EQ(next->awokeWithRadius, 12);
  EXPECT_EQ(next->initHeight, 44);
  EXPECT_EQ(next->initTitle, "Next");
  EXPECT_EQ(next->initRadius, 0);
  EXPECT_TRUE(next->extendedAfterAwaking);
  // Exclusive touch comes from the Button awake extension, so the label, which is not a button,
  // lacks it.
  EXPECT_TRUE(list->buttons[1]->isExclusiveTouch());
  EXPECT_FALSE(title->isExclusiveTouch());

  ASSERT_EQ(list->buttons.size(), 3u);
  EXPECT_EQ(list->buttons[0], next);
  EXPECT_EQ(list->buttons[2]->currentTitle(), "Modal");
  EXPECT_EQ(list->nameField->delegate(), static_cast<TextFieldDelegate*>(list.get()));
  EXPECT_EQ(list->table->dataSource(), static_cast<TableViewDataSource*>(list.get()));
  EXPECT_EQ(list->view().owningViewController(), list.get());
}

TEST_F(StoryboardTest, AnActionRunsItsSelectorAndACodeSegueIsNotAskedWhetherToPerform) {
  ListVC& list = showList();
  // The "Open" button's action is openDetail:, which performs "goDetailByCode" from code.
  ASSERT_TRUE(driver.tapText("Open"));
  EXPECT_THAT(list.log, ElementsAre("openDetail", "prepare goDetailByCode"));
  driver.settle();
  auto* detail = driver.visibleAs<DetailVC>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->messageLabel->text(), "from goDetailByCode");
  EXPECT_EQ(driver.navigationStack().size(), 2u);
}

TEST_F(StoryboardTest, ATriggeredSegueAsksThenPreparesTheDestinationChosenByClass) {
  ListVC& list = showList();
  ASSERT_TRUE(driver.tap(*list.nextButton.lock()));
  // The button's own action runs before its triggered segue, which is asked and then prepared.
  EXPECT_THAT(list.log, ElementsAre("nextTapped", "should goDetail", "prepare goDetail"));
  // The push animates: the detail screen is on the stack at once and fully shown after the transition.
  EXPECT_EQ(driver.navigationStack().size(), 2u);
  driver.advance(kTransitionDuration);
  EXPECT_EQ(driver.visibleAs<DetailVC>()->messageLabel->text(), "from goDetail");
}

TEST_F(StoryboardTest, ASecondSegueWhileTheFirstIsUnderWayIsNotPerformed) {
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    std::size_t stack;
    std::size_t presented;
  };
  // Stack and presented counts after both attempts; the presented chain counts the root as well,
  // so 1 means nothing is presented and the second segue in each case is dropped.
  const Case cases[] = {
      {"pushed twice", "goDetail", "goDetail", 2, 1},
      {"pushed, then presented", "goDetail", "goModal", 2, 1},
      {"presented, then pushed", "goModal", "goDetailByCode", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListVC& list = showList();
    list.performSegue(c.first, nullptr);
    // Half a transition, so the first segue is still under way when the second is asked for.
    driver.advance(kTransitionDuration / 2);
    list.performSegue(c.second, nullptr);
    driver.advance(kTransitionDuration);
    driver.settle();
    EXPECT_EQ(driver.navigationStack().size(), c.stack);
    EXPECT_EQ(driver.presentedChain().size(), c.presented);
  }
  // Once the destination is shown, the screen segues again.
  ListVC& list = showList();
  list.performSegue("goModal", nullptr);
  driver.settle();
  // Dismisses without animation, so a single settle finishes it.
  driver.visibleViewController()->dismiss(false);
  driver.settle();
  list.performSegue("goDetail", nullptr);
  driver.settle();
  EXPECT_EQ(driver.navigationStack().size(), 2u);
}

TEST_F(StoryboardTest, ShouldPerformRefusingStopsTheSegueBeforePrepare) {
  ListVC& list = showList();
  list.allowModal = false;
  // Tapping "Modal" triggers "goModal"; refused, it logs only the check and presents nothing.
  ASSERT_TRUE(driver.tapText("Modal"));
  driver.settle();
  EXPECT_THAT(list.log, ElementsAre("should goModal"));
  EXPECT_EQ(driver.presentedChain().size(), 1u);

  list.allowModal = true;
  driver.tapText("Modal");
  driver.settle();
  auto* modal = driver.visibleAs<ModalVC>();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->preparedBy, "list");
  // While this overFullScreen modal is up, the application is expected to report all orientations
  // but upside down instead of the navigation's landscape.
  EXPECT_EQ(modal->modalPresentationStyle(), ModalPresentationStyle::overFullScreen);
  EXPECT_EQ(driver.presentedChain().size(), 2u);
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(), kOrientationAllButUpsideDown);

  // Taps "close", the control wired to ModalVC::close, and waits out the animated dismissal.
  driver.tap("close");
  driver.advance(kTransitionDuration);
  EXPECT_EQ(driver.presentedChain().size(), 1u);
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(), kOrientationLandscape);
}

TEST_F(StoryboardTest, GestureRecognizersOfTheSceneReachTheController) {
  ListVC& list = showList();
  ASSERT_TRUE(driver.tap(*driver.findByStoryboardId("pin")));
  // Simulated time; the long press is expected to take 0.8 seconds of it.
  double before = MainQueue::shared().now();
  ASSERT_TRUE(driver.longPress(*driver.findByStoryboardId("card")));
  EXPECT_NEAR(MainQueue::shared().now() - before, 0.8, 1e-6);
  EXPECT_THAT(list.log, ElementsAre("tap on 2", "press began", "press ended"));
}

TEST_F(StoryboardTest, TableShowsTheViewportsRowsAndReusesCellsFromThePrototype) {
  ListVC& list = showList();
  TableView& table = *list.table;
  // 390 points of rows 60 high: rows 0 to 6 are (at least partly) visible.
  EXPECT_EQ(table.indexPathsForVisibleItems().size(), 7u);
  EXPECT_EQ(table.cellsCreated(), 7);
  EXPECT_EQ(table.contentSize().height, 20 * 60);

  // At offset 600 the first visible row is 600 / 60 = 10; no new cell is made, and row 10 reuses a
  // cell once.
  table.setContentOffset({0, 600});
  table.layoutIfNeeded();
  auto visible = table.indexPathsForVisibleItems();
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible.front(), (IndexPath{0, 10}));
  EXPECT_EQ(table.cellsCreated(), 7);
  auto* cell = dynamic_cast<RowCell*>(table.cellForRow({0, 10}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->nameLabel->text(), "Row 10");
  EXPECT_EQ(cell->reuses, 1);

  ASSERT_TRUE(driver.selectRow(table, {0, 12}));
  // The last subview of row 11's content view sends useRow:, logging "use 11" while row 12 stays
  // selected.
  ASSERT_TRUE(driver.tap(*table.cellForRow({0, 11})->contentView().subviews().back()));
  EXPECT_THAT(list.log, ElementsAre("select 12", "use 11"));
  EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 12}));

  // Reloading with 2 rows clears the selection of row 12, which no longer exists.
  list.rows = 2;
  table.reloadData();
  EXPECT_EQ(table.numberOfRows(0), 2);
  EXPECT_FALSE(table.indexPathForSelectedRow());
}

TEST_F(StoryboardTest, TypingGoesThroughTheFieldDelegateConnectedInTheScene) {
  ListVC& list = showList();
  auto* field = driver.find<TextField>("nameField");
  ASSERT_NE(field, nullptr);
  // The delegate drops the digit, and the driver reports false; the field ends with "abc".
  EXPECT_FALSE(driver.type(*field, "ab1c"));
  EXPECT_EQ(list.nameField->text(), "abc");
}

TEST_F(StoryboardTest, TheTestStoryboardValidatesClean) {
  EXPECT_THAT(storyboard->validate(), IsEmpty());
}

TEST_F(StoryboardTest, ValidateListsEveryUnconnectedOrUnknownThing) {
  // Holds one fault of each kind: a missing action, a segue to an absent scene, an unknown
  // property and view kind, an unknown class, a wrongly typed outlet, an unknown outlet and
  // unconnected outlets.
  auto broken = Storyboard::fromJson("Broken", R"({
    "initialScene": "a",
    "scenes": [
      { "id": "a", "class": "DetailVC", "storyboardIdentifier": "A",
        "view": { "id": "root", "subviews": [
          { "id": "b", "kind": "button", "properties": { "title": "Go", "colour": "red" } },
          { "id": "odd", "kind": "slider" } ] },
        "actions": [ { "view": "b", "selector": "nope:" } ],
        "segues": [ { "identifier": "away", "kind": "show", "destination": "ghost" } ] },
      { "id": "c", "class": "Nowhere" },
      { "id": "d", "class": "ListVC", "storyboardIdentifier": "D",
        "view": { "id": "root", "subviews": [ { "id": "l", "kind": "label" } ] },
        "outlets": [ { "name": "nameField", "view": "l" }, { "name": "extra", "view": "l" } ] }
    ] })");
  auto problems = broken->validate();
  // Matches when any problem contains the text.
  auto mentions = [&](const std::string& text) { return Contains(HasSubstr(text)); };
  EXPECT_THAT(problems, mentions("scene a: outlet messageLabel of DetailVC is not connected"));
  EXPECT_THAT(problems, mentions("DetailVC has no action nope:"));
  EXPECT_THAT(problems, mentions("segue away leads to the missing scene ghost"));
  EXPECT_THAT(problems, mentions("has no property colour"));
  EXPECT_THAT(problems, mentions("unknown kind slider"));
  EXPECT_THAT(problems, mentions("scene c: unknown view-controller class Nowhere"));
  EXPECT_THAT(problems, mentions("outlet nameField: view l (Label) has the wrong type"));
  EXPECT_THAT(problems, mentions("ListVC has no outlet extra"));
  EXPECT_THAT(problems, mentions("outlet table of ListVC is not connected"));
  // nameField is connected, if to the wrong type, so only the wrong-type problem is reported for
  // it.
  EXPECT_THAT(problems, Not(mentions("outlet nameField of ListVC is not connected")));
}

// A screen changes a constraint's constant and updates the constraints: the view takes the new length,
// keeping the edge its autoresizing pins.
TEST_F(StoryboardTest, AConstraintOutletResizesItsViewWhenTheConstraintsAreUpdated) {
  // The left button pins its left edge, so its width goes from 110 to 80 at x 10; the right button
  // has a flexible left margin, so its right edge at 310 stays and x becomes 230; the centred
  // button keeps its centre at y 120, so its height of 20 gives y 110.
  auto sized = Storyboard::fromJson("Sized", R"({ "scenes": [
      { "id": "a", "class": "SizedVC", "storyboardIdentifier": "A",
        "view": { "id": "root", "frame": [0, 0, 400, 300], "subviews": [
          { "id": "l", "kind": "button", "frame": [10, 10, 110, 40],
            "constraints": [ { "id": "lw", "attribute": "width", "constant": 110 } ] },
          { "id": "r", "kind": "button", "frame": [200, 10, 110, 40], "autoresizing": ["flexibleLeftMargin"],
            "constraints": [ { "id": "rw", "attribute": "width", "constant": 110 } ] },
          { "id": "c", "kind": "button", "frame": [10, 100, 110, 40],
            "autoresizing": ["flexibleTopMargin", "flexibleBottomMargin"],
            "constraints": [ { "id": "ch", "attribute": "height", "constant": 40 } ] } ] },
        "outlets": [ { "name": "leftPinnedWidth", "constraint": "lw" }, { "name": "rightPinnedWidth", "constraint": "rw" },
                     { "name": "centredHeight", "constraint": "ch" }, { "name": "leftPinned", "view": "l" },
                     { "name": "rightPinned", "view": "r" }, { "name": "centred", "view": "c" } ] } ] })");
  EXPECT_THAT(sized->validate(), IsEmpty());
  auto screen = std::static_pointer_cast<SizedVC>(sized->instantiateViewController("A"));
  screen->loadViewIfNeeded();
  ASSERT_TRUE(screen->leftPinnedWidth.lock());
  EXPECT_EQ(screen->leftPinnedWidth.lock()->constant(), 110);
  screen->leftPinnedWidth.lock()->setConstant(80);
  screen->rightPinnedWidth.lock()->setConstant(80);
  screen->centredHeight.lock()->setConstant(20);
  // setConstant alone moves nothing; the frame changes only when constraints are updated.
  EXPECT_EQ(screen->leftPinned.lock()->frame(), Rect(10, 10, 110, 40)) << "not before the update";
  screen->view().updateConstraintsIfNeeded();
  EXPECT_EQ(screen->leftPinned.lock()->frame(), Rect(10, 10, 80, 40));
  EXPECT_EQ(screen->rightPinned.lock()->frame(), Rect(230, 10, 80, 40));
  EXPECT_EQ(screen->centred.lock()->frame(), Rect(10, 110, 110, 20));

  // An unknown constraint attribute and an outlet naming a constraint that does not exist must
  // each be reported.
  auto broken = Storyboard::fromJson("Broken", R"({ "scenes": [
      { "id": "a", "class": "SizedVC", "storyboardIdentifier": "A",
        "view": { "id": "root", "subviews": [
          { "id": "l", "kind": "button", "constraints": [ { "id": "lw", "attribute": "depth", "constant": 1 } ] } ] },
        "outlets": [ { "name": "leftPinnedWidth", "constraint": "gone" }, { "name": "leftPinned", "view": "l" } ] } ] })");
  const auto problems = broken->validate();
  EXPECT_THAT(problems, Contains(HasSubstr("constraint lw holds the unknown attribute depth")));
  EXPECT_THAT(problems, Contains(HasSubstr("outlet leftPinnedWidth names the missing constraint gone")));
}

TEST_F(StoryboardTest, LoadingABrokenSceneFailsLoudly) {
  auto broken = Storyboard::fromJson("Broken", R"({ "scenes": [
      { "id": "a", "class": "DetailVC", "storyboardIdentifier": "A",
        "view": { "id": "root" }, "actions": [ { "view": "root", "selector": "nope:" } ] } ] })");
  // Instantiation still succeeds; the unknown action "nope:" makes loading the view throw.
  auto controller = broken->instantiateViewController("A");
  EXPECT_THROW(controller->loadViewIfNeeded(), std::runtime_error);
  EXPECT_THROW(broken->instantiateViewController("Missing"), std::runtime_error);
  // An identifier that names no segue is a logic error, while a missing scene or storyboard is a
  // runtime error.
  EXPECT_THROW(controller->performSegue("none", nullptr), std::logic_error);
  EXPECT_THROW(Storyboard::load("NoSuchStoryboard"), std::runtime_error);
}

// A storyboard is parsed once, not again for each screen made from it; a changed file, or another device
// language (localized attributes are read while parsing), is read afresh.
TEST(StoryboardFiles, AStoryboardIsParsedOncePerFileStateAndLanguage) {
  TemporaryFolder resources("storyboard-files");
  // Goes after the environment is restored: the main bundle then finds the test resources again.
  struct Restore {
    // Locals are destroyed in reverse order, so declaring this before the environment makes it run
    // after the environment is restored.
    ~Restore() {
      DeviceProfile::resetForTesting();
      Bundle::main().resetForTesting();
    }
  } restore;
  ScopedEnvironment environment;
  environment.set("FTQ_RESOURCES", resources.path().c_str());
  // Resetting makes the main bundle read the new resource folder at once.
  Bundle::main().resetForTesting();
  std::filesystem::create_directories(resources.path() / "de.lproj");
  // A German strings table that maps "Hello" to "Hallo".
  std::ofstream(resources.path() / "de.lproj" / "Localizable.strings") << "\"Hello\" = \"Hallo\";\n";
  // Overwrites the storyboard with the given title and one localized attribute whose value is
  // "Hello".
  auto write = [&](const std::string& title) {
    std::ofstream(resources.path() / "Files.storyboard.json")
        << R"({ "scenes": [ { "id": "a", "class": "DetailVC", "title": ")" << title
        << R"(", "attributes": [ { "name": "greeting", "type": "localizedString", "value": "Hello" } ] } ] })";
  };
  auto greeting = [](const Storyboard& storyboard) {
    // The localized value is resolved while parsing, so the parsed scene already holds the
    // translated text.
    return std::get<std::string>(storyboard.scenes().at(0).attributes.at(0).value);
  };

  write("First");
  const auto first = Storyboard::load("Files");
  // Loading an unchanged file again answers the same parsed object.
  EXPECT_EQ(Storyboard::load("Files").get(), first.get());
  EXPECT_EQ(greeting(*first), "Hello");

  write("The second");
  // A changed file is parsed afresh, as the new title shows.
  const auto rewritten = Storyboard::load("Files");
  EXPECT_EQ(rewritten->scenes().at(0).title, "The second");

  DeviceProfile german;
  german.language = "de";
  DeviceProfile::setForTesting(german);
  const auto inGerman = Storyboard::load("Files");
  EXPECT_EQ(greeting(*inGerman), "Hallo");
  // The German parse is cached as well, and it reads the file as last written.
  EXPECT_EQ(Storyboard::load("Files").get(), inGerman.get());
  EXPECT_EQ(inGerman->scenes().at(0).title, "The second");
}

}  // namespace
}  // namespace platform::ui
