/*
 * Checks CustomAlertManager's show operations through the kit fixture. A table holds one case per
 * operation, and each case shows its alert over a fresh presenter. The test then reads the shown
 * screen's class, scene identifier, presentation style, on-screen texts and delegate link,
 * confirms it or lets a notice run out, and compares the answers the presenter recorded. A
 * parameterised suite runs the table for the phone and the tablet storyboard. Separate tests cover
 * a presenter without the delegate protocol, a manager gone right after the show, an alert
 * outliving its presenter, a scene of the wrong class, and a missing presenter or storyboard.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "FTQ/kit/AlertScreen.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/kit/CustomAssessmentConditionAlertVC.h"
#include "FTQ/kit/CustomBioYesNoAlertVC.h"
#include "FTQ/kit/CustomDateTreatmentVC.h"
#include "FTQ/kit/CustomEmailAlert.h"
#include "FTQ/kit/CustomEmailUnlockAlert.h"
#include "FTQ/kit/CustomLongPressAlertVC.h"
#include "FTQ/kit/CustomNonAPIInfoAlert.h"
#include "FTQ/kit/CustomTargetInfoView.h"
#include "FTQ/kit/CustomTreatmentVC.h"
#include "FTQ/kit/CustomWarningTreatmentVC.h"
#include "FTQ/kit/CustomYesNoAlertVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "kit_fixture.h"

namespace ftq::testing {
namespace {

using platform::ui::Application;
using platform::ui::ModalPresentationStyle;
using platform::ui::UserInterfaceIdiom;
using platform::ui::ViewController;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// Two texts no scene prints by itself, so each case can tell which of title and content reached
// the screen; a scene that leaves one out lists it under notShown.
constexpr const char* kTitle = "Trial 17 title";
constexpr const char* kContent = "Plot 204 content";

// The delegate an alert holds, read through its class; nullptr for the notices, which have none.
using DelegateProbe = std::function<const CustomAlertDelegate*(ViewController&)>;
// Casts the shown alert to the expected screen class and locks its weak delegate. The cast is on a
// reference, so an alert of another class throws std::bad_cast and fails the case instead of
// yielding a null delegate.
template <class Screen>
DelegateProbe delegateOf() {
  return [](ViewController& alert) { return dynamic_cast<Screen&>(alert).delegate.lock().get(); };
}
// For screens without a delegate member; always nullptr, so it only matches cases whose
// delegateSet is false.
const DelegateProbe kNoDelegateField = [](ViewController&) -> const CustomAlertDelegate* { return nullptr; };

// One row of the table: the operation's name for the trace, a call that shows it, and the message
// handed to the manager. It also holds the scene identifier and class name expected, texts that
// must and must not appear, the delegate probe, the confirming button, and the answers expected in
// order.
struct ShowCase {
  std::string operation;
  std::function<void(CustomAlertManager&)> show;
  std::string content = kContent;
  // Storyboard identifier, which for several alerts starts in lower case and so differs from
  // screenClass (for example "customYesNoAlertVC" against "CustomYesNoAlertVC").
  std::string scene;
  std::string screenClass;
  std::vector<std::string> shown;
  std::vector<std::string> notShown;
  DelegateProbe delegate;
  bool delegateSet;
  // The button that confirms (accessibility id; none for the notices) and the answers that follow.
  std::string confirm;
  std::vector<std::string> answers;
};

// Takes the card so the long-press case passes the same card the presenter knows. Worked cases:
// the date alert given "05/03/24" must answer 2024-03-05, read as day, month, year, and
// addRowButton answers option 3. The condition alert's content is three lines, each expected on
// screen.
std::vector<ShowCase> showCases(const std::shared_ptr<AssessmentCollectionCell>& card) {
  // clang-format off
  return {
      {"showWarningAlert", [](auto& m) { m.showWarningAlert(); }, kContent,
       "customWarningAlertVC", "CustomWarningAlertVC", {kContent}, {kTitle},
       kNoDelegateField, false, "", {}},
      {"showBioYesNoAlert", [](auto& m) { m.showBioYesNoAlert(); }, kContent,
       "CustomBioYesNoAlertVC", "CustomBioYesNoAlertVC",
       {kTitle, kContent, localized("BioOk"), localized("TreatCancel")}, {},
       delegateOf<CustomBioYesNoAlertVC>(), true, "yesButton", {"didClickYes"}},
      {"showTargetInfoAlert", [](auto& m) { m.showTargetInfoAlert(); }, kContent,
       "CustomTargetInfoView", "CustomTargetInfoView", {kTitle}, {kContent},
       delegateOf<CustomTargetInfoView>(), true, "okButton", {}},
      {"showNonAPIInfoAlert", [](auto& m) { m.showNonAPIInfoAlert(); }, kContent,
       "CustomNonAPIInfoAlert", "CustomNonAPIInfoAlert", {kTitle, kContent}, {},
       delegateOf<CustomNonAPIInfoAlert>(), true, "okButton", {}},
      {"showEmailUnlockAlert", [](auto& m) { m.showEmailUnlockAlert(); }, kContent,
       "CustomEmailUnlockAlert", "CustomEmailUnlockAlert", {localized("TreatmentLockTitle"), kContent}, {kTitle},
       delegateOf<CustomEmailUnlockAlert>(), true, "okButton", {}},
      {"showTreatmentOptionAlert", [](auto& m) { m.showTreatmentOptionAlert(); }, kContent,
       "CustomTreatmentVC", "CustomTreatmentVC",
       {localized("TreatMovePlot"), localized("TreatMoveTreatment"), localized("TreatAddColumn"),
        localized("TreatAddRow"), localized("TreatCancel")}, {kTitle, kContent},
       delegateOf<CustomTreatmentVC>(), true, "addRowButton", {"didClickTreatMentOption 3"}},
      {"showYesNoAlert", [](auto& m) { m.showYesNoAlert(); }, kContent,
       "customYesNoAlertVC", "CustomYesNoAlertVC", {kTitle, kContent}, {},
       delegateOf<CustomYesNoAlertVC>(), true, "yesButton", {"didClickYes"}},
      {"showWarningTreatmentAlert", [](auto& m) { m.showWarningTreatmentAlert(); }, kContent,
       "CustomWarningTreatmentVC", "CustomWarningTreatmentVC",
       {localized("TreatWarning"), localized("TreatWarningContent"), localized("BioOk"), localized("TreatCancel")},
       {kTitle, kContent},
       delegateOf<CustomWarningTreatmentVC>(), true, "yesButton", {"didClickWarningTreatmentAlertYes 1"}},
      {"showDateTreatmentAlert", [](auto& m) { m.showDateTreatmentAlert("05/03/24"); }, kContent,
       "CustomDateTreatmentVC", "CustomDateTreatmentVC",
       {localized("AssDate"), localized("AssDateCalendar")}, {kTitle, kContent, "05/03/24"},
       delegateOf<CustomDateTreatmentVC>(), true, "yesButton",
       {"didClickCalendarWithSelectedDate 2024-03-05 00:00"}},
      {"showEmailAlert", [](auto& m) { m.showEmailAlert(); }, kContent,
       "CustomEmailAlert", "CustomEmailAlert", {kTitle, kContent, localized("BioOk"), localized("TreatCancel")}, {},
       delegateOf<CustomEmailAlert>(), true, "yesButton", {"didClickAssessmentLock"}},
      {"showYesOnlyAlert", [](auto& m) { m.showYesOnlyAlert(); }, kContent,
       "customYesOnlyAlertVC", "CustomYesOnlyAlertVC", {kTitle, kContent}, {},
       delegateOf<CustomYesOnlyAlertVC>(), false, "yesButton", {}},
      {"showAssessmentConditionAlert", [](auto& m) { m.showAssessmentConditionAlert(); }, "4\n3\n2",
       "customAssessmentConditionAlertVC", "CustomAssessmentConditionAlertVC", {"4", "3", "2"}, {kTitle},
       delegateOf<CustomAssessmentConditionAlertVC>(), true, "yesButton", {"didClickYes"}},
      {"showGPSConfirmAlert", [](auto& m) { m.showGPSConfirmAlert(); }, kContent,
       "customGPSConfirmAlertVC", "CustomGPSConfirmAlertVC", {kTitle}, {kContent},
       kNoDelegateField, false, "", {}},
      {"showLongPressAlert", [card](auto& m) { m.showLongPressAlert(card); }, kContent,
       "customLongPressAlertVC", "CustomLongPressAlertVC", {kTitle, localized("CardMenuOpen")}, {kContent},
       delegateOf<CustomLongPressAlertVC>(), true, "openButton", {"didClickOpen with the card"}},
  };
  // clang-format on
}

// Phones use the "Main" storyboard, tablets "iPad": every operation must work from both.
struct Device {
  // Storyboard the presenter is loaded from, paired with the idiom the application reports while
  // the suite runs.
  std::string storyboard;
  UserInterfaceIdiom idiom;
};

// Lets GoogleTest print a Device by its storyboard name in failure messages instead of as raw
// bytes.
void PrintTo(const Device& device, std::ostream* out) {
  *out << device.storyboard;
}

class ShowOperations : public KitTest, public ::testing::WithParamInterface<Device> {};

TEST_P(ShowOperations, EachShowsItsSceneWithItsTextsAndAnswersOnlyWhereItShould) {
  // Set before any presenter is made, so the screens are built for this device's idiom.
  Application::shared().setUserInterfaceIdiom(GetParam().idiom);
  auto card = std::make_shared<AssessmentCollectionCell>();
  for (const ShowCase& c : showCases(card)) {
    SCOPED_TRACE(c.operation);
    // A fresh presenter per case, so answers and the presentation style of an earlier case cannot
    // carry into the next.
    auto presenter = showPresenter(GetParam().storyboard);
    // Lets the presenter recognise the card handed back by the long-press answer, recorded as
    // "didClickOpen with the card".
    presenter->knownCard = card;
    CustomAlertManager manager = managerFor(presenter, kTitle, c.content);
    c.show(manager);
    driver.settle();

    ViewController* shown = alert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->className(), c.screenClass);
    EXPECT_EQ(shown->storyboardIdentifier(), c.scene);
    // The manager marks the alert and, on the next line, the presenter itself as overFullScreen;
    // ASceneOfAnotherClassShowsNothing relies on the presenter's style staying untouched when a
    // show is refused.
    EXPECT_EQ(shown->modalPresentationStyle(), ModalPresentationStyle::overFullScreen);
    EXPECT_EQ(presenter->modalPresentationStyle(), ModalPresentationStyle::overFullScreen);
    auto texts = driver.textsOnScreen();
    for (const auto& text : c.shown) EXPECT_THAT(texts, Contains(text));
    for (const auto& text : c.notShown) EXPECT_THAT(texts, Not(Contains(text)));
    // A linked alert must point back at exactly this presenter; the yes-only alert and the notices
    // must hold none.
    EXPECT_EQ(c.delegate(*shown), c.delegateSet ? presenter.get() : nullptr);

    // Notices have no button: advancing their own duration and then one transition lets them close
    // and finish leaving.
    if (c.confirm.empty()) {
      driver.advance(SelfClosingNotice::kNoticeDuration + platform::ui::kTransitionDuration);
    } else {
      ASSERT_TRUE(tap(c.confirm));
      driver.settle();
    }
    EXPECT_EQ(alert(), nullptr);
    // The whole list must match in order, so an information card whose OK answers nothing must
    // leave it empty.
    EXPECT_THAT(presenter->answers, ElementsAreArray(c.answers));
  }
}

// The name generator returns the storyboard, so the two runs are reported as
// Storyboards/ShowOperations…/Main and /iPad.
INSTANTIATE_TEST_SUITE_P(Storyboards, ShowOperations,
                         ::testing::Values(Device{"Main", UserInterfaceIdiom::phone},
                                           Device{"iPad", UserInterfaceIdiom::pad}),
                         [](const auto& info) { return info.param.storyboard; });

// SilentPresenter does not take the answers, so the alert keeps an expired delegate. It must still
// show its title and close on yes without anyone to answer.
TEST_F(KitTest, APresenterThatDoesNotAdoptTheProtocolSeesTheAlertButGetsNoAnswer) {
  auto presenter = showPresenter<SilentPresenter>();
  CustomAlertManager manager = managerFor(presenter, kTitle, kContent);
  manager.showYesNoAlert();
  driver.settle();
  auto* yesNo = dynamic_cast<CustomYesNoAlertVC*>(alert());
  ASSERT_NE(yesNo, nullptr);
  EXPECT_TRUE(yesNo->delegate.expired());
  EXPECT_THAT(driver.textsOnScreen(), Contains(kTitle));
  ASSERT_TRUE(tap("yesButton"));
  driver.settle();
  EXPECT_EQ(alert(), nullptr);
}

// The manager is destroyed before the presentation settles, and its title is changed first. The
// alert must therefore have taken its texts and presenter link at the show: the original title
// appears and the yes still reaches the presenter.
TEST_F(KitTest, AManagerKeepsNothingTheAlertNeeds) {
  auto presenter = showPresenter();
  {
    CustomAlertManager manager = managerFor(presenter, kTitle, kContent);
    manager.showYesNoAlert();
    manager.alertTitle = "changed after the show";
  }
  driver.settle();
  EXPECT_THAT(driver.textsOnScreen(), Contains(kTitle));
  ASSERT_TRUE(tap("yesButton"));
  driver.settle();
  EXPECT_THAT(presenter->answers, ElementsAreArray({"didClickYes"}));
}

// The presenter owns its alert; the alert only refers back to it, so a screen left with an alert on top
// is freed once nothing else holds it.
TEST_F(KitTest, AnAlertStillShownDoesNotKeepItsPresenterAlive) {
  auto presenter = showPresenter();
  const std::weak_ptr<Presenter> watched = presenter;
  managerFor(presenter, kTitle, kContent).showYesNoAlert();
  driver.settle();
  ASSERT_NE(alert(), nullptr);

  // Clears the application's own hold on its screens, so the test's pointer is the last holder the
  // test knows of; the weak pointer expiring shows the still-presented alert held no strong
  // reference back.
  Application::shared().reset();
  presenter.reset();
  EXPECT_TRUE(watched.expired());
}

TEST_F(KitTest, ASceneOfAnotherClassShowsNothing) {
  // A scene carrying the yes/no identifier but built as CustomYesOnlyAlertVC: the manager must
  // refuse an instance of the wrong class.
  auto storyboard = platform::ui::Storyboard::fromJson("Odd", R"({ "scenes": [
      { "id": "a", "class": "CustomYesOnlyAlertVC", "storyboardIdentifier": "customYesNoAlertVC" } ] })");
  auto presenter = std::make_shared<Presenter>();
  presenter->attachToStoryboard(storyboard, nullptr);
  driver.show(presenter);
  CustomAlertManager manager = managerFor(presenter, kTitle, kContent);
  manager.showYesNoAlert();
  driver.settle();
  EXPECT_EQ(alert(), nullptr);
  // It stopped before touching the presenter.
  EXPECT_NE(presenter->modalPresentationStyle(), ModalPresentationStyle::overFullScreen);
}

TEST_F(KitTest, WithoutAPresenterOrItsStoryboardNothingIsShown) {
  // A default manager has no presenter; showing must simply do nothing.
  CustomAlertManager withoutPresenter;
  withoutPresenter.showYesNoAlert();

  // This presenter is shown but never attached to a storyboard, so there is no scene to
  // instantiate.
  auto presenter = std::make_shared<Presenter>();
  driver.show(presenter);
  CustomAlertManager manager = managerFor(presenter, kTitle, kContent);
  manager.showYesNoAlert();
  driver.settle();
  EXPECT_EQ(alert(), nullptr);
}

}  // namespace
}  // namespace ftq::testing
