// A spoken yes or no answers the question on screen as a tap on its button does, once, and nothing else:
// every screen that takes spoken answers, through the voice-command controller as a recogniser feeds it.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FTQ/app/app_fixture.h"
#include "FTQ/app/sqlite_reader.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomAlertManager.h"
#include "FTQ/library/LoadAssessmentVC.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/setup/NamingOfTargetVC.h"
#include "FTQ/setup/NamingOfTargetVCNew.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/location/location_manager.h"
#include "platform/mail/mail_compose_view_controller.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/switch.h"
#include "platform/ui/test_driver.h"
#include "support/plot_opening.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {
namespace {

// Demangles the dynamic type's name. The buffer that __cxa_demangle allocates is released with
// free, and the mangled name is returned if demangling fails.
std::string className(const platform::ui::ViewController& screen) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(screen).name(), nullptr, nullptr, &status), std::free);
  return status == 0 ? name.get() : typeid(screen).name();
}

// What a person could tell apart: the screens shown and presented, and what the store file holds.
struct World {
  // Class names on the navigation stack, then each controller presented over it, prefixed with
  // "presents ".
  std::vector<std::string> screens;
  // One entry per table: its row count and the sum of its Z_OPT column, so an update that leaves
  // the counts alone can still change the entry.
  std::vector<std::string> store;
  // Compared whole, so any change on screen or in the store makes two worlds differ.
  bool operator==(const World&) const = default;
};

// Used by gtest to print a World when an expectation fails.
void PrintTo(const World& world, std::ostream* out) {
  for (const auto& screen : world.screens) *out << screen << " > ";
  for (const auto& table : world.store) *out << " " << table;
}

class SpokenAnswer : public AppFixture {
 public:
  using AppFixture::delegate;

  // Sets a phone idiom, when-in-use location at fixed coordinates (the GPS case expects them back
  // as stored text), and a mail account. It also sets BatterLogin and clears voice commands before
  // any screen is opened.
  SpokenAnswer() {
    registerApplicationClasses();
    platform::telemetry::AnalyticsClient::resetForTesting();
    auto profile = platform::DeviceProfile::current();
    profile.idiom = "phone";
    profile.locationAuthorization = "whenInUse";
    profile.latitude = -33.8688;
    profile.longitude = 151.2093;
    profile.mailAccount = platform::MailAccount{"field.tester@example.org"};
    platform::DeviceProfile::setForTesting(profile);
    platform::location::resetForTesting();
    platform::ui::Application::shared().reset();
    platform::UserDefaults::standard().set("BatterLogin", true);
    resetVoiceCommands();
    delegate.managedObjectContext();  // the store file, for a second reader from the start
  }
  ~SpokenAnswer() override {
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    platform::DeviceProfile::resetForTesting();
    // Clears the shared application delegate so the next test starts without it.
    AppDelegate::setShared(nullptr);
  }

  // Heard as a recogniser hands it over, then everything it started runs out, deferred work included.
  void say(const char* command) {
    // Delivers the word, then runs out the time and deferred work it started.
    sayAtOnce(command);
    runOut();
  }
  void sayAtOnce(const char* command) {
    // Loaded on every call; if loading fails, ASSERT_TRUE returns before anything is heard.
    const auto keys = loadSpeechKeys();
    ASSERT_TRUE(keys);
    // Hands over a transcription whose words are the spoken form of the command, as a recogniser
    // would.
    sharedSpeechController().handleHypothesis(
        platform::speech::Transcription::ofWords(speechWord(*keys, command)));
  }
  // Long enough for a build two seconds after its yes and the notice that closes two seconds after that.
  void runOut() {
    // Three rounds of settling and advancing 2.5 seconds give 7.5 seconds of virtual time, with a
    // settle after each advance.
    for (int turn = 0; turn < 3; ++turn) {
      driver.settle();
      driver.advance(2.5);
    }
    driver.settle();
  }

  World world() const {
    World seen;
    for (auto* screen : driver.navigationStack()) seen.screens.push_back(className(*screen));
    const auto chain = driver.presentedChain();
    // Starts at 1, skipping the chain's first element, so only controllers presented over it are
    // listed.
    for (std::size_t i = 1; i < chain.size(); ++i) seen.screens.push_back("presents " + className(*chain[i]));
    // A separate reader on the store file, so the counts reflect what has actually been written.
    SqliteReader reader(storeFile());
    for (const char* table : {"ZASSESSMENT", "ZTARGETNAME", "ZTREATMENT", "ZSAMPLE"}) {
      // For example "1 rows, changes 3"; TOTAL gives 0 rather than null on an empty table.
      const auto counted =
          reader.column(std::string("SELECT COUNT(*) || ' rows, changes ' || TOTAL(Z_OPT) FROM ") + table);
      seen.store.push_back(table + (": " + counted.at(0)));
    }
    return seen;
  }

  template <class Screen>
  bool shows() const {
    // Non-null only when the visible controller is of type Screen.
    return driver.visibleAs<Screen>() != nullptr;
  }
  template <class Screen>
  int onStack() const {
    int found = 0;
    // Counts every entry of type Screen; cases check for exactly one, which catches a repeated yes
    // that pushes twice.
    for (auto* screen : driver.navigationStack()) found += dynamic_cast<Screen*>(screen) != nullptr;
    return found;
  }
  std::vector<std::string> stored(const std::string& query) const {
    return SqliteReader(storeFile()).column(query);
  }

  // ----- Opening each screen as a person reaches it -----

  // The screen from the storyboard, given its inputs, pushed over a screen that stands for its opener.
  template <class Screen>
  std::shared_ptr<Screen> push(
      const std::string& identifier, const std::function<void(Screen&)>& inputs = [](Screen&) {}) {
    // Unlike WizardTest's push, every call builds a new navigation controller over a fresh
    // placeholder root and replaces the earlier one.
    auto storyboard = platform::ui::Storyboard::load("Main");
    auto screen = std::static_pointer_cast<Screen>(storyboard->instantiateViewController(identifier));
    inputs(*screen);
    navigation = std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>());
    driver.show(navigation);
    driver.settle();
    navigation->pushViewController(screen, true);
    driver.settle();
    return screen;
  }

  static AssessmentCreatingData record() {
    AssessmentCreatingData data = newAssessmentRecord(3, 2, 1);
    // The subsample count is kept as the text "2".
    data.noOfSubSamples = "2";
    return data;
  }

  void tap(const std::string& identifier) {
    // On a failed tap, ASSERT_TRUE returns from this void method.
    ASSERT_TRUE(driver.tap(identifier)) << identifier;
    driver.settle();
  }

  std::shared_ptr<Assessment> storeToday() {
    StoredAssessmentPlan plan;
    // Dated now, unlike the date-check case, which stores a fixed reference-date value.
    plan.date = platform::Date::now();
    return storeAssessment(delegate, plan);
  }

  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  // Set by the plot-table cases' open step and used by their ask step.
  std::shared_ptr<TreatmentTableVC> table;
};

// A screen that takes spoken answers: how it is opened and asked, and what a tap on the question's yes does.
struct Question {
  const char* name;
  // Sets up the screen and what its question needs; run before the first baseline.
  std::function<void(SpokenAnswer&)> open;
  // Brings up the question, after which something must be presented.
  std::function<void(SpokenAnswer&)> ask;
  // True once the effect of the question's yes can be seen on screen or in the store.
  std::function<bool(SpokenAnswer&)> didWhatItsYesDoes;
};

void PrintTo(const Question& question, std::ostream* out) {
  *out << question.name;
}

const Question kQuestions[] = {
    {"naming",
     [](SpokenAnswer& t) {
       t.push<NamingOfAssVC>("NamingOfAssVC");
       // The greeting notice first.
       if (t.driver.visibleAs<NamingOfAssVC>() == nullptr) t.tap("okButton");
       // Fills the naming fields so that the next button brings up a question.
       t.driver.find<platform::ui::TextField>("trialNumberField")->setText("AB");
       t.driver.find<platform::ui::TextField>("orderField")->setText("7");
       t.driver.find<platform::ui::TextField>("daaField")->setText("14");
     },
     [](SpokenAnswer& t) { t.tap("nextButton"); },
     [](SpokenAnswer& t) {
       return t.shows<NumberOfAssementAttributeVC>() && t.onStack<NumberOfAssementAttributeVC>() == 1;
     }},
    {"counts",
     [](SpokenAnswer& t) {
       t.push<NumberOfAssementAttributeVC>("NumberOfAssementAttributeVC",
                                           [](auto& counts) { counts.assessment = SpokenAnswer::record(); });
       // Enters digits through the on-screen keys, moving on with nextKey between them.
       for (const char* key : {"key3", "nextKey", "key2", "nextKey", "key1"}) t.tap(key);
     },
     [](SpokenAnswer& t) { t.tap("confirmButton"); },
     [](SpokenAnswer& t) { return t.shows<NamingOfTargetVCNew>() && t.onStack<NamingOfTargetVCNew>() == 1; }},
    {"targets",
     [](SpokenAnswer& t) {
       auto screen = t.push<NamingOfTargetVCNew>("NamingOfTargetVCNew", [](auto& targets) {
         targets.assessmentCreatingData = SpokenAnswer::record();
       });
       // The first row's cell; the dynamic_cast gives null if that row is some other kind of cell,
       // and the assertion stops the case.
       auto* row = dynamic_cast<NamingTargetCell*>(screen->tableViewObject.lock()->cellForRow({0, 0}));
       ASSERT_NE(row, nullptr);
       auto field = row->subSampleField.lock();
       ASSERT_TRUE(t.driver.type(*field, "2"));
       // Resigning ends editing, so the typed value is taken before confirm is tapped.
       field->resignFirstResponder();
       t.driver.settle();
     },
     [](SpokenAnswer& t) { t.tap("confirmButton"); },
     [](SpokenAnswer& t) {
       // A yes here pushes the plot table exactly once and stores exactly one assessment.
       return t.onStack<TreatmentTableVC>() == 1 && t.stored("SELECT Z_PK FROM ZASSESSMENT").size() == 1;
     }},
    {"legacy targets",
     [](SpokenAnswer& t) {
       auto screen = t.push<NamingOfTargetVC>("NamingOfTargetVC", [](auto& targets) {
         targets.assessmentCreatingData = SpokenAnswer::record();
       });
       auto* row = dynamic_cast<TargetCell*>(screen->uiTargetTable.lock()->cellForRow({0, 0}));
       ASSERT_NE(row, nullptr);
       auto field = row->uiTargetNameTextField.lock();
       // On this screen the field is tapped before typing; the result of type is not checked.
       ASSERT_TRUE(t.driver.tap(*field));
       t.driver.type(*field, "WEEDS");
       t.driver.settle();
     },
     [](SpokenAnswer& t) { t.tap("confirmButton"); },
     [](SpokenAnswer& t) {
       return t.onStack<TreatmentTableVC>() == 1 && t.stored("SELECT Z_PK FROM ZASSESSMENT").size() == 1;
     }},
    {"plot table GPS", [](SpokenAnswer& t) { t.table = showPlotTable(t.driver, t.storeToday()); },
     [](SpokenAnswer& t) { t.tap("locationButton"); },
     [](SpokenAnswer& t) {
       // The profile's coordinates as the GPS yes stores them.
       return t.stored("SELECT ZGPSCODE FROM ZASSESSMENT") == std::vector<std::string>{"-33.8688 , 151.2093"};
     }},
    {"plot table lock mail offer", [](SpokenAnswer& t) { t.table = showPlotTable(t.driver, t.storeToday()); },
     [](SpokenAnswer& t) {
       auto lock = t.table->toggleSwitch.lock();
       lock->setOn(true, false);
       // Sends valueChanged itself, so the table reacts as it would to a tap on the switch.
       lock->sendActions(platform::ui::ControlEvent::valueChanged);
       t.driver.settle();
     },
     [](SpokenAnswer& t) { return t.shows<platform::mail::MailComposeViewController>(); }},
    {"plot table date check",
     [](SpokenAnswer& t) {
       StoredAssessmentPlan plan;
       plan.date = platform::Date::fromReferenceDate(800'000'000);
       t.table = showPlotTable(t.driver, storeAssessment(t.delegate, plan));
     },
     [](SpokenAnswer& t) { tapPlot(t.driver, *t.table, "101"); },
     [](SpokenAnswer& t) { return t.shows<TargetFillDataVC>() && t.onStack<TargetFillDataVC>() == 1; }},
    {"library",
     [](SpokenAnswer& t) {
       // Two stored assessments; a yes on delete must leave exactly one.
       StoredAssessmentPlan first, second;
       second.trialNumber = "T2";
       storeAssessment(t.delegate, first);
       storeAssessment(t.delegate, second);
       auto library = t.push<LoadAssessmentVC>("LoadAssessmentVC");
       // Enters select mode, then selects the first item, so the delete button has something to
       // ask about.
       t.tap("selectButton");
       ASSERT_TRUE(t.driver.selectItem(*library->uiAssessmentCollectionView.lock(), {0, 0}));
       t.driver.settle();
     },
     [](SpokenAnswer& t) { t.tap("deleteButton"); },
     [](SpokenAnswer& t) { return t.stored("SELECT Z_PK FROM ZASSESSMENT").size() == 1; }},
    {"value entry",
     [](SpokenAnswer& t) {
       t.table = showPlotTable(t.driver, t.storeToday());
       // tapPlot is expected to give non-null, meaning the entry screen opened.
       ASSERT_NE(tapPlot(t.driver, *t.table, "101"), nullptr);
     },
     [](SpokenAnswer& t) { t.say("settings"); },
     [](SpokenAnswer& t) {
       return t.shows<NumberOfAssementAttributeVC>() && t.onStack<NumberOfAssementAttributeVC>() == 1;
     }},
};

class SpokenAnswerOnScreen : public SpokenAnswer, public ::testing::WithParamInterface<Question> {};

TEST_P(SpokenAnswerOnScreen, YesAnswersOnlyTheQuestionOnScreenAndOnlyOnce) {
  const auto& question = GetParam();
  question.open(*this);
  runOut();
  // The baseline for a yes heard while no question is on screen.
  const World unasked = world();
  say("yes");
  EXPECT_EQ(world(), unasked) << "a yes with no question on screen changes nothing";

  question.ask(*this);
  driver.settle();
  const World asked = world();
  ASSERT_GT(driver.presentedChain().size(), 1u) << "the question is on screen";
  // Twice in a row, the second while the question is still leaving.
  sayAtOnce("yes");
  // The second yes arrives before any settling, while the first is still being handled.
  sayAtOnce("yes");
  runOut();
  EXPECT_TRUE(question.didWhatItsYesDoes(*this)) << "the yes did what tapping the question's yes does";
  const World answered = world();
  // The yes must change something a person could see.
  EXPECT_NE(answered, asked);
  say("yes");
  EXPECT_EQ(world(), answered) << "an answered question takes no second yes";
}

TEST_P(SpokenAnswerOnScreen, NoClosesTheQuestionUnanswered) {
  const auto& question = GetParam();
  question.open(*this);
  runOut();
  question.ask(*this);
  driver.settle();
  // Not const, so the presented question can be dropped from it. A no must leave everything else,
  // the store included, as it was.
  World asked = world();
  ASSERT_GT(driver.presentedChain().size(), 1u) << "the question is on screen";
  say("no");
  World declined = world();
  asked.screens.pop_back();  // the question
  EXPECT_EQ(declined, asked);
  say("yes");
  EXPECT_EQ(world(), declined) << "a declined question takes no yes";
}

TEST_F(SpokenAnswer, OnlyTheScreenOnTopAnswersTheQuestionOverIt) {
  // The naming screen stays below; counts is pushed over it without animation, and the yes/no
  // question is delegated to counts.
  auto naming = push<NamingOfAssVC>("NamingOfAssVC");
  if (driver.visibleAs<NamingOfAssVC>() == nullptr) tap("okButton");  // its greeting
  auto counts = std::static_pointer_cast<NumberOfAssementAttributeVC>(
      platform::ui::Storyboard::load("Main")->instantiateViewController("NumberOfAssementAttributeVC"));
  counts->assessment = record();
  navigation->pushViewController(counts, false);
  driver.settle();
  CustomAlertManager manager;
  manager.delegator = counts;
  manager.alertTitle = "Question";
  manager.showYesNoAlert();
  driver.settle();
  const World asked = world();
  ASSERT_EQ(asked.screens.back(), "presents ftq::CustomYesNoAlertVC");
  // The naming screen is not on top, so neither answer is taken, and the world is checked
  // unchanged after runOut.
  EXPECT_FALSE(naming->answerQuestionOnScreen(ScreenBase::SpokenAnswer::yes));
  EXPECT_FALSE(naming->answerQuestionOnScreen(ScreenBase::SpokenAnswer::no));
  runOut();
  EXPECT_EQ(world(), asked) << "the screen below has no question on screen";
  // The top screen takes the no; a yes after it finds no question and returns false.
  EXPECT_TRUE(counts->answerQuestionOnScreen(ScreenBase::SpokenAnswer::no));
  EXPECT_FALSE(counts->answerQuestionOnScreen(ScreenBase::SpokenAnswer::yes)) << "answered";
  runOut();
  // Once the alert is gone, counts is visible again.
  EXPECT_EQ(driver.visibleViewController(), counts.get());
}

// A no closes, without an answer, what asks nothing: a notice, an information card, a system alert; a yes
// leaves them standing.
TEST_F(SpokenAnswer, NoClosesANoticeAnInformationCardAndASystemAlert) {
  struct Shown {
    const char* name;
    std::function<void(const std::shared_ptr<NumberOfAssementAttributeVC>&)> show;
  };
  // Three things that ask nothing: a warning notice, a target information card, and a system alert
  // with one destructive OK action.
  const Shown cases[] = {
      {"notice",
       [](const auto& counts) {
         CustomAlertManager manager;
         manager.delegator = counts;
         manager.alertContent = "Fill in every field";
         manager.showWarningAlert();
       }},
      {"information card",
       [](const auto& counts) {
         CustomAlertManager manager;
         manager.delegator = counts;
         manager.alertTitle = "EC/TRZAW/ALOMY";
         manager.showTargetInfoAlert();
       }},
      {"system alert",
       [](const auto& counts) {
         auto alert = platform::ui::AlertController::make("Alert", "Target Limit Exceeding! Limit is 99");
         alert->addAction(std::make_shared<platform::ui::AlertAction>(
             "OK", platform::ui::AlertAction::Style::destructive));
         counts->present(alert, true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case pushes onto a fresh navigation controller, so nothing left by an earlier case
    // stays on screen.
    auto counts = push<NumberOfAssementAttributeVC>("NumberOfAssementAttributeVC",
                                                    [](auto& screen) { screen.assessment = record(); });
    const World unasked = world();
    c.show(counts);
    driver.settle();
    ASSERT_GT(driver.presentedChain().size(), 1u) << "shown";
    const World shown = world();
    sayAtOnce("yes");
    driver.settle();
    // A yes leaves these standing, since none of them is a question.
    EXPECT_EQ(world(), shown) << "a yes answers only a question";
    sayAtOnce("no");
    driver.settle();  // no time passes: a notice would close itself only later
    EXPECT_EQ(world(), unasked) << "the no closed it";
    runOut();
    EXPECT_EQ(world(), unasked) << "nothing else closes";
    EXPECT_EQ(driver.visibleViewController(), counts.get());
  }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// for example, "plot table GPS" becomes "plot_table_GPS".
INSTANTIATE_TEST_SUITE_P(Screens, SpokenAnswerOnScreen, ::testing::ValuesIn(kQuestions),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace ftq::testing
