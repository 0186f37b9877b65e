/*
 * Checks how the alert screens behave once CustomAlertManager has shown them. It covers when each
 * confirmation answers relative to its dismissal, and that an alert answers at most once however
 * its buttons or answerYes and answerNo are used. It also covers declines that close without
 * answering, notice timing, orientation masks, the condition alert's labels, button and card
 * styling, plot-option and card-menu answers with their analytics events, and the layout of cards
 * missing a title or message. The AlertScreens fixture shows a presenter up front and routes each
 * show through managerFor and a settle. Time moves only through the fixture's driver: settle,
 * runUntilIdle and advance by seconds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "FTQ/kit/AlertScreen.h"
#include "FTQ/kit/CustomAssessmentConditionAlertVC.h"
#include "FTQ/kit/CustomNonAPIInfoAlert.h"
#include "FTQ/kit/InformationCard.h"
#include "FTQ/kit/ZediNavigationVC.h"
#include "kit_fixture.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/label.h"

namespace ftq::testing {
namespace {

using platform::ui::Application;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::kTransitionDuration;
using platform::ui::UserInterfaceIdiom;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using Show = std::function<void(CustomAlertManager&)>;

// Fixture holding one presenter for the whole test, linked to a card so card-menu answers can name
// it.
class AlertScreens : public KitTest {
 protected:
  // Members initialise in declaration order, so the presenter exists before the constructor body
  // sets its card.
  std::shared_ptr<Presenter> presenter = showPresenter();
  std::shared_ptr<AssessmentCollectionCell> card = std::make_shared<AssessmentCollectionCell>();

  AlertScreens() { presenter->knownCard = card; }

  // The manager is local and is gone when this returns, relying on the alert needing nothing from
  // it. An ASSERT here returns only from this helper; the failure is still recorded, but the
  // calling loop carries on.
  void show(const Show& operation, const std::string& content = "Content") {
    CustomAlertManager manager = managerFor(presenter, "Title", content);
    operation(manager);
    driver.settle();
    ASSERT_NE(alert(), nullptr);
  }
  // Finds a button by accessibility id, recording a failure that names the id when none is on
  // screen.
  Button& button(const std::string& accessibilityId) {
    auto* found = driver.find<Button>(accessibilityId);
    EXPECT_NE(found, nullptr) << accessibilityId;
    return *found;
  }
};

// Confirmations: some answer once the alert has gone, others at once while it is still leaving.
struct AnswerTiming {
  std::string name;
  Show show;
  std::string button;
  std::string answer;
  // True when the answer is recorded at the tap, while the dismissal is still running; false when
  // it waits for the dismissal to end.
  bool answersWhileLeaving;
};

// Cases are split by answersWhileLeaving. The first five answer only after the alert has gone; the
// lock mail, layout warning and date alerts answer at the tap.
TEST_F(AlertScreens, ConfirmationsAnswerEitherAfterTheDismissalOrWhileItRuns) {
  const AnswerTiming cases[] = {
      {"yes/no", [](auto& m) { m.showYesNoAlert(); }, "yesButton", "didClickYes", false},
      {"important", [](auto& m) { m.showBioYesNoAlert(); }, "yesButton", "didClickYes", false},
      {"condition", [](auto& m) { m.showAssessmentConditionAlert(); }, "yesButton", "didClickYes", false},
      {"plot options", [](auto& m) { m.showTreatmentOptionAlert(); }, "movePlotButton",
       "didClickTreatMentOption 0", false},
      {"card menu", [this](auto& m) { m.showLongPressAlert(card); }, "deleteButton",
       "didClickDelete with the card", false},
      {"lock mail", [](auto& m) { m.showEmailAlert(); }, "yesButton", "didClickAssessmentLock", true},
      {"layout warning", [](auto& m) { m.showWarningTreatmentAlert(); }, "yesButton",
       "didClickWarningTreatmentAlertYes 1", true},
      {"date", [](auto& m) { m.showDateTreatmentAlert("05/03/24"); }, "yesButton",
       "didClickCalendarWithSelectedDate 2024-03-05 00:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The presenter is shared by all cases, so both records are cleared before each one.
    presenter->answers.clear();
    presenter->alertStillShownAtAnswer.clear();
    show(c.show);
    ASSERT_TRUE(tap(c.button));
    // Checked right after the tap, before the main queue turns: one answer if it comes while
    // leaving, none otherwise.
    EXPECT_EQ(presenter->answers.size(), c.answersWhileLeaving ? 1u : 0u);
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(alert()->isBeingDismissed());
    // Without animation the dismissal ends on the next turn of the main queue.
    driver.runUntilIdle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_THAT(presenter->answers, ElementsAre(c.answer));
    // One entry per answer, saying whether the alert was still shown when it arrived; it must
    // match the case's timing.
    EXPECT_THAT(presenter->alertStillShownAtAnswer, ElementsAre(c.answersWhileLeaving));
  }
}

// Extra taps while the alert leaves must be ignored. For example, yes, yes, no on the yes/no alert
// records a single didClickYes, and delete then open on the card menu records only the delete.
TEST_F(AlertScreens, AnAlertAnswersOnceHoweverOftenItsButtonsAreTappedWhileItLeaves) {
  struct Case {
    std::string name;
    Show show;
    std::vector<std::string> taps;
    std::string answer;
  };
  const Case cases[] = {
      {"yes/no", [](auto& m) { m.showYesNoAlert(); }, {"yesButton", "yesButton", "noButton"}, "didClickYes"},
      {"condition",
       [](auto& m) { m.showAssessmentConditionAlert(); },
       {"yesButton", "yesButton", "yesButton"},
       "didClickYes"},
      {"card menu",
       [this](auto& m) { m.showLongPressAlert(card); },
       {"deleteButton", "openButton"},
       "didClickDelete with the card"},
      {"lock mail",
       [](auto& m) { m.showEmailAlert(); },
       {"yesButton", "yesButton"},
       "didClickAssessmentLock"},
      {"layout warning",
       [](auto& m) { m.showWarningTreatmentAlert(); },
       {"yesButton", "yesButton", "yesButton"},
       "didClickWarningTreatmentAlertYes 1"},
      {"date",
       [](auto& m) { m.showDateTreatmentAlert("05/03/24"); },
       {"yesButton", "yesButton", "noButton"},
       "didClickCalendarWithSelectedDate 2024-03-05 00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter->answers.clear();
    show(c.show);
    // Tap results are left unchecked, since later taps land on an alert that is already leaving.
    for (const auto& id : c.taps) tap(id);
    driver.runUntilIdle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_THAT(presenter->answers, ElementsAre(c.answer));
  }
  // A date picked closes the date alert: its OK then confirms nothing more.
  presenter->answers.clear();
  show([](auto& m) { m.showDateTreatmentAlert("05/03/24"); });
  auto* picker = driver.find<platform::ui::DatePicker>("datePicker");
  ASSERT_NE(picker, nullptr);
  // dd/MM/yy reads 06/03/24 as 6 March 2024, which the answer shows as 2024-03-06 00:00, one day
  // after the 05/03/24 the alert opened with.
  picker->setDate(platform::DateFormatter("dd/MM/yy").date("06/03/24").value());
  picker->sendActions(platform::ui::ControlEvent::valueChanged);
  tap("yesButton");
  driver.settle();
  EXPECT_THAT(presenter->answers, ElementsAre("didClickCalendarWithSelectedDate 2024-03-06 00:00"));
}

// answerYes and answerNo return true only when the alert takes the answer. An alert that takes yes
// refuses any second answer. One without a yes stays up, and then takes a no only if takesNo; the
// plot options answer their no as option 4, the same as their Cancel button.
TEST_F(AlertScreens, TheScreenUnderAnAlertAnswersItAsATapOnItsYesOrNoWouldAndOnlyOnce) {
  struct Case {
    std::string name;
    Show show;
    std::vector<std::string> yesAnswers;      // what a yes answers; none: the alert takes no yes
    bool takesNo;                             // closes on a no
    std::vector<std::string> noAnswers = {};  // what a no answers: mostly nothing
  };
  const Case cases[] = {
      {"yes/no", [](auto& m) { m.showYesNoAlert(); }, {"didClickYes"}, true},
      {"important", [](auto& m) { m.showBioYesNoAlert(); }, {"didClickYes"}, true},
      {"condition", [](auto& m) { m.showAssessmentConditionAlert(); }, {"didClickYes"}, true},
      {"lock mail", [](auto& m) { m.showEmailAlert(); }, {"didClickAssessmentLock"}, true},
      {"layout warning",
       [](auto& m) { m.showWarningTreatmentAlert(); },
       {"didClickWarningTreatmentAlertYes 1"},
       true},
      {"date",
       [](auto& m) { m.showDateTreatmentAlert("05/03/24"); },
       {"didClickCalendarWithSelectedDate 2024-03-05 00:00"},
       true},
      {"card menu", [this](auto& m) { m.showLongPressAlert(card); }, {}, true},
      {"plot options",
       [](auto& m) { m.showTreatmentOptionAlert(); },
       {},
       true,
       {"didClickTreatMentOption 4"}},
      {"unlock notice", [](auto& m) { m.showEmailUnlockAlert(); }, {}, false},
      {"information", [](auto& m) { m.showNonAPIInfoAlert(); }, {}, false},
      {"warning", [](auto& m) { m.showWarningAlert(); }, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter->answers.clear();
    show(c.show);
    // Every alert in the table must be an AlertScreen, so the yes and no entry points are
    // reachable from any of them.
    auto* question = dynamic_cast<AlertScreen*>(alert());
    ASSERT_NE(question, nullptr);
    if (!c.yesAnswers.empty()) {
      EXPECT_TRUE(question->answerYes());
      EXPECT_FALSE(question->answerYes()) << "answered once";
      EXPECT_FALSE(question->answerNo()) << "answered once";
      driver.runUntilIdle();
      EXPECT_EQ(alert(), nullptr);
      EXPECT_EQ(presenter->answers, c.yesAnswers);
      continue;
    }
    // Refused yes: after the queue turns the very same screen must still be shown.
    EXPECT_FALSE(question->answerYes());
    driver.runUntilIdle();
    EXPECT_EQ(alert(), question) << "no yes to take: it stays";
    EXPECT_EQ(question->answerNo(), c.takesNo);
    if (c.takesNo) {
      EXPECT_FALSE(question->answerNo()) << "answered once";
    }
    // A no closes with an animation, so one transition passes before checking whether the alert is
    // gone.
    driver.advance(kTransitionDuration);
    driver.runUntilIdle();
    EXPECT_EQ(alert() == nullptr, c.takesNo);
    EXPECT_EQ(presenter->answers, c.noAnswers);
    // An alert that refused the no is dismissed without animation, so the next case starts with
    // nothing shown.
    if (alert() != nullptr) alert()->dismiss(false);
    driver.runUntilIdle();
  }
}

// After the yes and a full dismissal the presenter is free again, and a second manager can show
// another alert whose message appears.
TEST_F(AlertScreens, AnAnswerAfterTheDismissalMayShowTheNextAlert) {
  show([](auto& m) { m.showYesNoAlert(); });
  ASSERT_TRUE(tap("yesButton"));
  driver.runUntilIdle();
  // What a presenter does in didClickYes: the screen is free again.
  CustomAlertManager next = managerFor(presenter, "Next", "Second question");
  next.showYesNoAlert();
  driver.settle();
  EXPECT_THAT(driver.textsOnScreen(), Contains("Second question"));
}

struct Closing {
  std::string name;
  Show show;
  std::string button;
  // Whether the close is animated: if so, the alert is still present after the queue turns and is
  // gone only after one transition. The yes-only alert closes at once.
  bool animated;
};

TEST_F(AlertScreens, DeclinesAndOkButtonsCloseWithoutAnAnswer) {
  const Closing cases[] = {
      {"yes/no No", [](auto& m) { m.showYesNoAlert(); }, "noButton", true},
      {"important Cancel", [](auto& m) { m.showBioYesNoAlert(); }, "noButton", true},
      {"condition No", [](auto& m) { m.showAssessmentConditionAlert(); }, "noButton", true},
      {"lock mail Cancel", [](auto& m) { m.showEmailAlert(); }, "noButton", true},
      {"layout warning Cancel", [](auto& m) { m.showWarningTreatmentAlert(); }, "noButton", true},
      {"date Cancel", [](auto& m) { m.showDateTreatmentAlert("05/03/24"); }, "noButton", true},
      {"card menu Cancel", [this](auto& m) { m.showLongPressAlert(card); }, "cancelButton", true},
      {"unlock OK", [](auto& m) { m.showEmailUnlockAlert(); }, "okButton", true},
      {"target info OK", [](auto& m) { m.showTargetInfoAlert(); }, "okButton", true},
      {"information OK", [](auto& m) { m.showNonAPIInfoAlert(); }, "okButton", true},
      {"yes-only Yes", [](auto& m) { m.showYesOnlyAlert(); }, "yesButton", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.show);
    ASSERT_TRUE(tap(c.button));
    driver.runUntilIdle();
    // Animated closes keep the alert until the transition has run; the yes-only alert is already
    // gone here.
    EXPECT_EQ(alert() != nullptr, c.animated);
    driver.advance(kTransitionDuration);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_THAT(presenter->answers, IsEmpty());
  }
}

TEST_F(AlertScreens, NoticesCloseThemselvesTwoSecondsAfterAppearingAndNotBefore) {
  const std::pair<const char*, Show> notices[] = {
      {"warning", [](auto& m) { m.showWarningAlert(); }},
      {"GPS", [](auto& m) { m.showGPSConfirmAlert(); }},
  };
  for (const auto& [name, operation] : notices) {
    SCOPED_TRACE(name);
    show(operation);  // settled: the notice has just appeared
    ASSERT_EQ(alert()->appearanceState(), platform::ui::AppearanceState::appeared);
    driver.advance(SelfClosingNotice::kNoticeDuration - 0.01);
    ASSERT_NE(alert(), nullptr);
    EXPECT_FALSE(alert()->isBeingDismissed());
    driver.advance(0.02);
    ASSERT_NE(alert(), nullptr);
    EXPECT_TRUE(alert()->isBeingDismissed());
    driver.advance(kTransitionDuration);
    EXPECT_EQ(alert(), nullptr);
  }
}

// The texts of the labels shown in `view` and below it, from the top.
void collectShownTexts(const platform::ui::View& view, std::vector<std::string>& texts) {
  if (view.isHidden()) return;
  if (const auto* label = dynamic_cast<const platform::ui::Label*>(&view); label && !label->text().empty())
    texts.push_back(label->text());
  for (const auto& subview : view.subviews()) collectShownTexts(*subview, texts);
}

// The self-closing notice carries refusals and successes alike, so it shows its text under no heading of
// its own (a red "Warning" over "The assessment table is set up" told the opposite of what happened).
TEST_F(KitTest, TheSelfClosingNoticeShowsItsTextAlone) {
  // Both storyboards; the application is reset each time so the first round's alert is gone before
  // the second.
  for (const char* storyboard : {"Main", "iPad"}) {
    SCOPED_TRACE(storyboard);
    platform::ui::Application::shared().reset();
    auto presenter = showPresenter(storyboard);
    managerFor(presenter, "Title", "The assessment table is set up.").showWarningAlert();
    driver.settle();
    ASSERT_NE(alert(), nullptr);
    std::vector<std::string> texts;
    collectShownTexts(alert()->view(), texts);
    // Only the content may appear: the title "Title" handed to the manager must not be drawn
    // anywhere on the notice.
    EXPECT_THAT(texts, ElementsAre("The assessment table is set up."));
  }
}

// No settle after the show. At kNoticeDuration elapsed only kNoticeDuration minus one transition
// has passed since the notice appeared, so it is still up. At one transition plus 0.01 s more, the
// full duration since appearance is 0.01 s behind it.
TEST_F(AlertScreens, TheNoticeDelayCountsFromItsAppearanceNotFromTheShowCall) {
  CustomAlertManager manager = managerFor(presenter, "Title", "Content");
  manager.showWarningAlert();
  // The presentation takes its animated transition first.
  driver.advance(SelfClosingNotice::kNoticeDuration);
  ASSERT_NE(alert(), nullptr);
  EXPECT_FALSE(alert()->isBeingDismissed());
  driver.advance(kTransitionDuration + 0.01);
  EXPECT_TRUE(alert()->isBeingDismissed());
}

TEST_F(KitTest, EveryAlertAndTheNavigationControllerAllowLandscapeOnPhonesAndPortraitOnTablets) {
  auto storyboard = platform::ui::Storyboard::load("Main");
  // Expected orientation masks per idiom, compared as raw values with what each alert scene and
  // the navigation controller report.
  for (auto [idiom, mask] :
       {std::pair{UserInterfaceIdiom::phone, 24u}, std::pair{UserInterfaceIdiom::pad, 2u}}) {
    Application::shared().setUserInterfaceIdiom(idiom);
    for (const auto& scene : storyboard->scenes()) {
      // Scenes presented over full screen are taken to be the alerts; every other scene is
      // skipped.
      if (scene.modalPresentationStyle != "overFullScreen") continue;  // the alerts
      SCOPED_TRACE(scene.className);
      EXPECT_EQ(storyboard->instantiateScene(scene)->supportedInterfaceOrientations(), mask);
    }
    EXPECT_EQ(ZediNavigationVC().supportedInterfaceOrientations(), mask);
  }
}

// With nothing on top, the application allows kOrientationAllButUpsideDown; once the yes/no alert
// is shown, the application's answer becomes the alert's kOrientationLandscape.
TEST_F(AlertScreens, TheShownAlertDecidesTheOrientations) {
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(),
            platform::ui::kOrientationAllButUpsideDown);
  show([](auto& m) { m.showYesNoAlert(); });
  EXPECT_EQ(Application::shared().supportedInterfaceOrientations(), platform::ui::kOrientationLandscape);
}

struct ConditionLines {
  std::string content;
  std::vector<std::string> labels;
};

// Lines of the content fill the treatments, replications and target labels in order. Two lines
// leave the target label empty, and a fourth line ("9") appears nowhere. The fourth label always
// holds the localized question.
TEST_F(AlertScreens, TheConditionAlertPutsTheFirstThreeLinesIntoItsLabels) {
  const ConditionLines cases[] = {
      {"12\n4", {"12", "4", ""}},
      {"12\n4\n3", {"12", "4", "3"}},
      {"12\n4\n3\n9", {"12", "4", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    show([](auto& m) { m.showAssessmentConditionAlert(); }, c.content);
    auto* condition = dynamic_cast<CustomAssessmentConditionAlertVC*>(alert());
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->treatmentsLbl->text(), c.labels[0]);
    EXPECT_EQ(condition->replicationsLbl->text(), c.labels[1]);
    EXPECT_EQ(condition->targetLbl->text(), c.labels[2]);
    EXPECT_EQ(condition->subSampleLbl->text(), localized("AlertConditionQuestion"));
    EXPECT_THAT(driver.textsOnScreen(), Not(Contains("9")));
    // Closed with no between cases so the next show starts with the screen free.
    tap("noButton");
    driver.settle();
  }
}

// Each yes button gets a 2-point black border, except on the important question, whose yes button
// keeps no border at all.
TEST_F(AlertScreens, ConfirmationButtonsGetABlackBorderTheImportantQuestionKeepsItsLook) {
  const std::pair<std::string, Show> cases[] = {
      {"yes/no", [](auto& m) { m.showYesNoAlert(); }},
      {"yes-only", [](auto& m) { m.showYesOnlyAlert(); }},
      {"condition", [](auto& m) { m.showAssessmentConditionAlert(); }},
      {"lock mail", [](auto& m) { m.showEmailAlert(); }},
      {"layout warning", [](auto& m) { m.showWarningTreatmentAlert(); }},
      {"date", [](auto& m) { m.showDateTreatmentAlert("05/03/24"); }},
      {"important", [](auto& m) { m.showBioYesNoAlert(); }},
  };
  for (const auto& [name, operation] : cases) {
    SCOPED_TRACE(name);
    show(operation);
    Button& yes = button("yesButton");
    bool bordered = name != "important";
    EXPECT_EQ(yes.layer().borderWidth, bordered ? 2 : 0);
    if (bordered) {
      EXPECT_EQ(yes.layer().borderColor, Color::black());
    }
    // Tapping yes only closes the alert here; the answers it records are not checked.
    tap("yesButton");
    driver.settle();
  }
}

// The three information cards share InformationCard: OK button rounded by 5, panel rounded by 8
// with a 1-point black border. The non-API card's header also shrinks its font to fit its width.
TEST_F(AlertScreens, InformationCardsFrameTheirPanelAndRoundTheirButton) {
  const Show cards[] = {[](auto& m) { m.showEmailUnlockAlert(); }, [](auto& m) { m.showTargetInfoAlert(); },
                        [](auto& m) { m.showNonAPIInfoAlert(); }};
  for (const auto& operation : cards) {
    show(operation);
    auto* card = dynamic_cast<InformationCard*>(alert());
    ASSERT_NE(card, nullptr);
    SCOPED_TRACE(card->className());
    EXPECT_EQ(card->okButton->layer().cornerRadius, 5);
    EXPECT_EQ(card->backgroundView->layer().cornerRadius, 8);
    EXPECT_EQ(card->backgroundView->layer().borderWidth, 1);
    EXPECT_EQ(card->backgroundView->layer().borderColor, Color::black());
    if (auto* information = dynamic_cast<CustomNonAPIInfoAlert*>(card)) {
      EXPECT_TRUE(information->headerTitleLabel->adjustsFontSizeToFitWidth());
    }
    tap("okButton");
    driver.settle();
  }
}

// Buttons are found by their localized titles; the five options answer 0 to 4 in the order listed,
// and Cancel answers 4 too. Each title button is rounded by 2.
TEST_F(AlertScreens, EachPlotOptionButtonAnswersTheOptionItsTitleNames) {
  const std::pair<std::string, int> options[] = {{"TreatMovePlot", 0},
                                                 {"TreatMoveTreatment", 1},
                                                 {"TreatAddColumn", 2},
                                                 {"TreatAddRow", 3},
                                                 {"TreatCancel", 4}};
  for (const auto& [key, option] : options) {
    SCOPED_TRACE(key);
    presenter->answers.clear();
    show([](auto& m) { m.showTreatmentOptionAlert(); });
    auto* titled = dynamic_cast<Button*>(driver.findByText(localized(key)));
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->layer().cornerRadius, 2);
    ASSERT_TRUE(driver.tap(*titled));
    driver.settle();
    EXPECT_THAT(presenter->answers, ElementsAre("didClickTreatMentOption " + std::to_string(option)));
  }
}

// Each card-menu button has a 2-point border and centred title, and answers its selector with the
// card. Only the two duplicate items log an analytics event, with category Treatment and value 0.
// The analytics log is reset before each item so only that item's events are counted.
TEST_F(AlertScreens, EachCardMenuItemAnswersItsSelectorWithTheCard) {
  struct Item {
    std::string button;
    std::string answer;
    std::string event;  // logged before the menu closes; empty for none
  };
  const Item items[] = {
      {"openButton", "didClickOpen", ""},
      {"duplicateButton", "didClickDuplicate", "Duplicate_Without_Change"},
      {"duplicateAndChangeButton", "didClickDuplicateAndChange", "Duplicate_With_Change"},
      {"changeTargetButton", "didClickChangeTarget", ""},
      {"sendEmailButton", "didClickSendEmail", ""},
      {"deleteButton", "didClickDelete", ""},
  };
  for (const auto& [item, answer, event] : items) {
    SCOPED_TRACE(item);
    presenter->answers.clear();
    platform::telemetry::AnalyticsClient::resetForTesting();
    show([this](auto& m) { m.showLongPressAlert(card); });
    Button& pressed = button(item);
    EXPECT_EQ(pressed.layer().borderWidth, 2);
    EXPECT_EQ(pressed.titleLabel().textAlignment(), platform::ui::TextAlignment::center);
    ASSERT_TRUE(tap(item));
    driver.settle();
    EXPECT_THAT(presenter->answers, ElementsAre(answer + " with the card"));
    const auto events = platform::telemetry::AnalyticsClient::loggedEvents();
    if (event.empty()) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].name, event);
      EXPECT_EQ(events[0].parameters, (nlohmann::json{{"category", "Treatment"}, {"value", 0}}));
    }
  }
}

// The items a person sees in an alert's card, from the top: its shown views, less labels without text.
std::vector<platform::ui::Rect> shownItems(const platform::ui::View& card) {
  std::vector<platform::ui::Rect> items;
  for (const auto& child : card.subviews()) {
    if (child->isHidden()) continue;
    if (const auto* label = dynamic_cast<const platform::ui::Label*>(child.get());
        label && label->text().empty())
      continue;
    items.push_back(child->frame());
  }
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.y() < b.y(); });
  return items;
}

// An alert whose title or message is empty leaves that text out, as the device's alerts do: the card
// closes up around what it shows instead of keeping a blank band, and stays centred on the screen.
TEST_F(KitTest, AnAlertWithoutATitleOrMessageLeavesNoBlankBand) {
  struct Device {
    const char* storyboard;
    UserInterfaceIdiom idiom;
    platform::ui::Size screen;
  };
  struct Texts {
    const char* name;
    std::string title;
    std::string content;
  };
  const Device devices[] = {{"Main", UserInterfaceIdiom::phone, {844, 390}},
                            {"iPad", UserInterfaceIdiom::pad, {768, 1024}}};
  const std::pair<const char*, Show> alerts[] = {
      {"yes/no", [](auto& m) { m.showYesNoAlert(); }},
      {"important", [](auto& m) { m.showBioYesNoAlert(); }},
      {"yes only", [](auto& m) { m.showYesOnlyAlert(); }},
      {"lock mail", [](auto& m) { m.showEmailAlert(); }},
      {"layout warning", [](auto& m) { m.showWarningTreatmentAlert(); }},
  };
  const Texts texts[] = {{"no message", "Change the targets?", ""},
                         {"no title", "", "Do you want to remove T-7_Ass 3 ??"},
                         {"both", "Change the targets?", "Do you want to remove T-7_Ass 3 ??"}};
  // The widest empty band between two items of the scenes as drawn with both texts.
  constexpr double kWidestBand = 16;
  for (const auto& device : devices) {
    for (const auto& [alertName, showAlert] : alerts) {
      for (const auto& text : texts) {
        SCOPED_TRACE(std::string(device.storyboard) + ", " + alertName + ", " + text.name);
        Application::shared().reset();
        Application::shared().setUserInterfaceIdiom(device.idiom);
        Application::shared().setScreenSize(device.screen);
        auto presenter = showPresenter(device.storyboard);
        CustomAlertManager manager = managerFor(presenter, text.title, text.content);
        showAlert(manager);
        driver.settle();
        ASSERT_NE(alert(), nullptr);
        ASSERT_FALSE(alert()->view().subviews().empty());
        const platform::ui::View& card = *alert()->view().subviews().front();
        const auto items = shownItems(card);
        ASSERT_FALSE(items.empty());
        // Lowest bottom edge seen so far. Gaps are measured from it, so an item nested inside a
        // taller one never counts as a band. With items at 0–50 and 10–20, one at y 55 has a gap
        // of 5, not 35.
        double top = 0;
        for (const auto& item : items) {
          EXPECT_LE(item.y() - top, kWidestBand) << "a blank band above the item at y " << item.y();
          EXPECT_GE(item.y(), 0);
          EXPECT_LE(item.maxY(), card.frame().height());
          top = std::max(top, item.maxY());
        }
        // The space under the last item counts as a band too, so an empty message left at the foot
        // of the card also fails.
        EXPECT_LE(card.frame().height() - top, kWidestBand) << "a blank band at the card's foot";
        const platform::ui::Rect onScreen = card.frameInRoot();
        // Centre checked within 1 point in both directions; for the phone's 844×390 screen the
        // card's middle must sit near (422, 195).
        EXPECT_NEAR(onScreen.midY(), device.screen.height / 2, 1.0) << "the card is centred";
        EXPECT_NEAR(onScreen.midX(), device.screen.width / 2, 1.0) << "the card is centred";
      }
    }
  }
}

}  // namespace
}  // namespace ftq::testing
