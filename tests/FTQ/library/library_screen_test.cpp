/*
 * Drives the assessment library screen through a UI test driver, over a real store file and
 * settings file. Each test stores assessments as the setup wizard would, pushes the library onto
 * the home screen's navigation stack, then taps, long-presses, speaks or drags. It then checks the
 * cards, menus, alerts, mail attachments, console lines and store rows that result. The Library
 * fixture holds the driver, navigation controller and library as shared state, so showLibrary must
 * run before cards, card, tapCard or menu. Deletions wait behind a progress overlay, so tests
 * advance the virtual clock before checking the store, which they read directly from the SQLite
 * file and its write-ahead log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/app_fixture.h"
#include "FTQ/app/sqlite_reader.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/AssessmentCollectionCell.h"
#include "FTQ/kit/CustomLongPressAlertVC.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/kit/Notice.h"
#include "FTQ/library/AssessmentMail.h"
#include "FTQ/library/CSVGenerator.h"
#include "FTQ/library/LoadAssessmentVC.h"
#include "FTQ/plots/TreatmentTableVC.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/setup/NumberOfAssementAttributeVC.h"
#include "FTQ/shell/SpeechController.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_field.h"
#include "support/defaults_on_small_disk.h"
#include "support/small_disk.h"
#include "support/stored_assessment.h"
#include "support/voice_commands.h"

namespace ftq::testing {
namespace {

using platform::ui::Color;
using platform::ui::IndexPath;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The library pushed over the home screen's navigation stack, assessments stored as the wizard stores
// them, the virtual clock.
class Library : public AppFixture {
 protected:
  // Classes are registered before any storyboard is loaded, because the storyboard instantiates
  // screens by class. Analytics are reset so that loggedEventNames sees only this test's events.
  Library() {
    registerApplicationClasses();
    useDevice("phone");
    platform::telemetry::AnalyticsClient::resetForTesting();
  }
  // Undoes the process-wide state a test leaves: voice commands, the shared application and its
  // windows, and the shared delegate pointer. The next test then starts with no screens of this
  // one.
  ~Library() override {
    resetVoiceCommands();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(nullptr);
  }

  // The profile replaces the device for the whole process. The application is reset after it so
  // that screens shown later read the new idiom. Without mailAccount the profile has no mail
  // account, so the mail tests switch it on before they tap E-mail.
  static void useDevice(const std::string& idiom, bool mailAccount = false) {
    platform::DeviceProfile profile;
    profile.idiom = idiom;
    if (mailAccount) profile.mailAccount = platform::MailAccount{"field.tester@example.org"};
    platform::DeviceProfile::setForTesting(profile);
    platform::ui::Application::shared().reset();
  }

  // Newer days sort first in the library.
  std::shared_ptr<Assessment> store(const std::string& trial, int day, const std::string& order = "1",
                                    bool withLayout = false) {
    StoredAssessmentPlan plan;
    plan.trialNumber = trial;
    plan.order = order;
    // Each day adds 86400 seconds. For example, day 2 gives 800,172,800 and day 3 gives
    // 800,259,200, so a larger day is newer and its card comes first.
    plan.date = platform::Date::fromReferenceDate(800'000'000 + day * 86400.0);
    // Stores a layout of three treatments by two replications, with six plot codes and their
    // treatment numbers. This writes the layout keys that hasLayoutKeys looks for.
    if (withLayout)
      plan.layout = StoredLayout{3, 2, {"101", "102", "103", "201", "202", "203"}, {1, 2, 3, 1, 2, 3}};
    return storeAssessment(delegate, plan);
  }

  LoadAssessmentVC& showLibrary() {
    auto storyboard = platform::ui::Storyboard::load("Main");
    // The initial controller of Main is the home screen's navigation controller. The library is
    // instantiated on its own and pushed without animation, so the stack is home then library,
    // which is where comeBack pops to.
    navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateInitialViewController());
    driver.show(navigation);
    library =
        std::static_pointer_cast<LoadAssessmentVC>(storyboard->instantiateViewController("LoadAssessmentVC"));
    navigation->pushViewController(library, false);
    // Settling lets layout and the library's appearing work run before any test reads cards or
    // events.
    driver.settle();
    return *library;
  }

  // Locks the weak outlet, which is only valid while the library's view is loaded.
  platform::ui::CollectionView& cards() { return *library->uiAssessmentCollectionView.lock(); }
  AssessmentCollectionCell& card(int row) {
    // Scrolls first because only visible cells exist. Cells are reused, so a reference from
    // card(row) shows that row only until the next scroll.
    cards().scrollToItem(IndexPath{0, row});
    cards().layoutIfNeeded();
    return dynamic_cast<AssessmentCollectionCell&>(*cards().visibleCell(IndexPath{0, row}));
  }
  std::vector<std::string> trialsShown() {
    std::vector<std::string> trials;
    for (const auto& assessment : library->assessments) trials.push_back(*assessment->trialNumber());
    return trials;
  }
  // Goes through the collection view's selection path, as a finger would. In select mode it picks
  // the card; otherwise it opens the assessment.
  void tapCard(int row) { ASSERT_TRUE(driver.selectItem(cards(), IndexPath{0, row})); }
  void tapButton(const std::string& id) {
    ASSERT_TRUE(driver.tap(id)) << id;
    driver.settle();
  }
  // Long-presses the card and answers its menu with the item; the answer arrives once the menu has gone.
  void menu(int row, const std::string& item) {
    // The assertion stops menu before it taps anything if the long press showed no menu. tapButton
    // settles afterwards, so the answer has taken effect when menu returns.
    ASSERT_TRUE(driver.longPress(card(row)));
    driver.settle();
    ASSERT_NE(driver.visibleAs<CustomLongPressAlertVC>(), nullptr);
    tapButton(item);
  }
  // The deferred work behind the progress overlay.
  void waitBehindOverlay() {
    // Advancing by exactly the overlay's delay fires the deferred work. The settle then runs
    // whatever that work queued, such as reloads and alerts.
    driver.advance(LoadAssessmentVC::kOverlayDelay);
    driver.settle();
  }
  // The naming screen on top of the navigation stack (it may show its own alert over itself).
  NamingOfAssVC* namingScreen() {
    // Returns null when the stack is empty or its top screen is some other screen.
    auto stack = driver.navigationStack();
    return stack.empty() ? nullptr : dynamic_cast<NamingOfAssVC*>(stack.back());
  }
  void comeBack() {
    // Whatever the screens above the library show over themselves goes first.
    for (auto* screen : driver.presentedChain()) {
      if (screen->presentedViewController() != nullptr) {
        screen->dismiss(false);
        driver.settle();
        break;
      }
    }
    // Pops every pushed screen above the library, such as the naming screen or the plot table,
    // without animation.
    navigation->popToViewController(*library, false);
    driver.settle();
  }
  static bool hasLayoutKeys(const Assessment& assessment) {
    // The key is the prefix plus the assessment's key title. For example, trial T1, order 1 and
    // DAA 14 give "T1_ASS1_14DAA", so assessments that share trial, order and DAA share their
    // keys.
    return platform::UserDefaults::standard()
        .object(kSavedTreatmentArrayPrefix + assessmentKeyTitle(assessment))
        .has_value();
  }
  // The trial numbers the store file holds, as another reader sees them.
  std::vector<std::string> storedTrials() const {
    // A separate SQLite connection sees only what was committed, not what the app's context holds
    // in memory. Sorting makes the comparisons ignore the library's display order.
    auto trials = SqliteReader(storeFile()).column("SELECT ZTRIALNUMBER FROM ZASSESSMENT");
    std::sort(trials.begin(), trials.end());
    return trials;
  }
  // The transactions committed to the store since its last checkpoint: the commit frames of its
  // write-ahead log (each frame: a 24-byte header, whose bytes 4-7 are non-zero on a commit, then a page).
  int commitsInLog() const {
    // The log lies beside the store file with a "-wal" suffix. A missing file reads as no bytes.
    std::ifstream log(storeFile().string() + "-wal", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    auto word = [&](std::size_t at) {
      return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
             std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    // Fewer than 32 bytes means there is not even a complete log header, so no commits.
    if (bytes.size() < 32) return 0;
    // Header bytes 8 to 11 hold the page size, big-endian. With 4096-byte pages a frame is 4120
    // bytes, so frames start at 32, 4152 and so on. A partial frame at the end is never counted.
    const std::size_t frame = 24 + word(8);
    int commits = 0;
    for (std::size_t at = 32; at + frame <= bytes.size(); at += frame) {
      // A save that writes several pages writes several frames but marks only its last frame as
      // the commit, so this counts saves rather than pages.
      if (word(at + 4) != 0) ++commits;
    }
    return commits;
  }
  // Covers only the events logged since the constructor reset the client.
  static std::vector<std::string> loggedEventNames() {
    std::vector<std::string> names;
    for (const auto& event : platform::telemetry::AnalyticsClient::loggedEvents())
      names.push_back(event.name);
    return names;
  }

  // The driver owns the windows and the virtual clock. navigation and library stay null until
  // showLibrary runs.
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<LoadAssessmentVC> library;
};

TEST_F(Library, CardsShowEveryAssessmentNewestFirstWithTheirColours) {
  store("T-old", 1);
  auto locked = store("T-locked", 2);
  locked->setAssessmentLocked(true);
  // The lock is saved before the next assessment is stored, so the library reads it from the
  // store.
  EXPECT_TRUE(delegate.saveContext());
  // Order 3 is what the newest card shows as "Ass 3".
  store("T-new", 3, "3");
  showLibrary();
  EXPECT_THAT(trialsShown(), ElementsAre("T-new", "T-locked", "T-old"));
  auto& newest = card(0);
  EXPECT_EQ(newest.uiAssessmentNameLabel.lock()->text(), "T-new");
  EXPECT_EQ(newest.uiAssessmentNumLabel.lock()->text(), "Ass 3 14DAA");
  EXPECT_EQ(newest.uiAssessmentSequenceLabel.lock()->text(), "1");
  EXPECT_EQ(card(1).backgroundColor(), Color::green());
  // Locked cards are green and unlocked cards white.
  EXPECT_EQ(card(2).backgroundColor(), Color::white());
  // Three cards a row, 80 points high on a phone.
  EXPECT_EQ(cards().frameForItem(IndexPath{0, 1})->size,
            (platform::ui::Size{(cards().bounds().width() - 20) / 3, 80}));

  // A finger on the card paints it yellow until it lifts.
  card(2).touchesBegan();
  // touchesCancelled must restore the colour the card had before the touch.
  EXPECT_EQ(card(2).backgroundColor(), Color::yellow());
  card(2).touchesCancelled();
  EXPECT_EQ(card(2).backgroundColor(), Color::white());

  // Picked cards are yellow in select mode, the locked one too; the Select button turns yellow with them.
  tapButton("selectButton");
  // Row 1 is T-locked. Picking it paints it yellow over its green, and picking it again returns it
  // to green.
  tapCard(1);
  EXPECT_EQ(card(1).backgroundColor(), Color::yellow());
  EXPECT_EQ(library->uiSelectBtn.lock()->layer().borderColor, Color::yellow());
  tapCard(1);
  EXPECT_EQ(card(1).backgroundColor(), Color::green());
  EXPECT_EQ(library->uiSelectBtn.lock()->layer().borderColor, Color::white());
}

TEST_F(Library, PicksFollowTheirAssessmentsWhenADuplicateSortsInAbove) {
  auto a = store("A", 1);
  auto b = store("B", 2);
  auto c = store("C", 3);
  // A mail account is needed so that the E-mail button shows a composer at all.
  useDevice("phone", true);
  showLibrary();
  tapButton("selectButton");
  tapCard(2);  // A
  tapCard(1);  // B
  // The duplicate of C is stored while the naming screen shows; it is the newest and comes first.
  menu(0, "duplicateButton");
  ASSERT_NE(namingScreen(), nullptr);
  // The duplicate appears while the library is covered, so the reload on coming back shifts every
  // row down by one.
  store("C-copy", 4);
  comeBack();
  EXPECT_THAT(trialsShown(), ElementsAre("C-copy", "C", "B", "A"));
  // The picks are the assessments B and A. Rows 1 and 2 now show C and B instead.
  EXPECT_THAT(library->pickedAssessments(), ElementsAre(b, a));

  tapButton("emailButton");
  auto* composer = driver.visibleAs<platform::mail::MailComposeViewController>();
  ASSERT_NE(composer, nullptr);
  std::vector<std::string> files;
  for (const auto& attachment : composer->attachments()) files.push_back(attachment.fileName);
  // Attachments come in pick order.
  EXPECT_THAT(files, ElementsAre(assessmentAttachmentFileName(*b), assessmentAttachmentFileName(*a)));
  composer->dismiss(false);
  driver.settle();

  tapButton("deleteButton");
  tapButton("yesButton");
  waitBehindOverlay();
  EXPECT_THAT(trialsShown(), ElementsAre("C-copy", "C"));
}

TEST_F(Library, DeletingPickedRowsSavesOncePerAssessmentAndKeepsSharedLayoutKeys) {
  auto first = store("T1", 1, "1", true);
  auto middle = store("T2", 2, "1", true);
  auto last = store("T3", 3, "1", true);
  // Another assessment of trial T3, order 1, DAA 14 reads the same layout keys.
  auto twin = store("T3", 0, "1", false);
  showLibrary();
  ASSERT_THAT(trialsShown(), ElementsAre("T3", "T2", "T1", "T3"));
  tapButton("selectButton");
  // Rows 0 and 2 are the T3 with a layout and T1.
  tapCard(0);
  tapCard(2);
  tapButton("deleteButton");
  tapButton("yesButton");
  // The overlay appears as soon as Yes is tapped, before the deferred deletion runs.
  EXPECT_EQ(platform::ui::ProgressOverlay::forView(library->view())->displayedText(),
            platform::ui::localizedText("deleting") + "...");
  // Measured after Yes but before the delay, so only the deletion's own commits are counted.
  const int commitsBefore = commitsInLog();
  waitBehindOverlay();
  EXPECT_EQ(commitsInLog() - commitsBefore, 2) << "one save per deleted assessment";
  EXPECT_THAT(storedTrials(), ElementsAre("T2", "T3"));  // saved, not only deleted in memory
  EXPECT_THAT(trialsShown(), ElementsAre("T2", "T3"));
  EXPECT_TRUE(hasLayoutKeys(*middle));
  // T1's key is checked by name because its assessment object has been deleted.
  EXPECT_FALSE(
      platform::UserDefaults::standard().object(std::string(kSavedTreatmentArrayPrefix) + "T1_ASS1_14DAA"));
  EXPECT_TRUE(hasLayoutKeys(*twin));  // T3's keys stay: the twin still uses them
  // The overlay has been removed once the deferred work is done.
  EXPECT_EQ(platform::ui::ProgressOverlay::forView(library->view()), nullptr);
}

// The store's folder on a full disk: a deletion or a plain copy the store refuses leaves the stored
// assessments as they were, on the screen too, tells the person, and works once there is room.
TEST_F(Library, ADeletionOrCopyTheStoreRefusesLeavesTheStoredAssessmentsAndTells) {
  // A 768 KiB disk holds the documents folder through a symlink. This puts the store file where
  // fill can leave no room.
  SmallDisk disk(768 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.whyNotMounted();
  std::filesystem::remove_all(documents());
  std::filesystem::create_directory_symlink(disk.path(), documents());
  auto a = store("A", 1);
  auto b = store("B", 2);
  // C is the newest card, so menu(0) acts on C. It is also the only one with layout keys.
  auto c = store("C", 3, "1", true);
  showLibrary();
  auto notice = [&] {
    // Returns an empty string when no yes-only alert is showing.
    auto* alert = driver.visibleAs<CustomYesOnlyAlertVC>();
    return alert && alert->uiContentLabel ? alert->uiContentLabel->text() : "";
  };
  auto deleteMenuCard = [&] {
    menu(0, "deleteButton");
    tapButton("yesButton");
    waitBehindOverlay();
  };
  auto copyMenuCard = [&] {
    menu(0, "duplicateButton");
    ASSERT_NE(namingScreen(), nullptr);
    tapButton("okButton");  // the naming screen's greeting
    driver.find<platform::ui::TextField>("daaField")->setText("21");
    tapButton("nextButton");
    tapButton("yesButton");
    // One second of virtual time lets the copy's deferred save run.
    driver.advance(1.0);
    driver.settle();
  };
  // A snapshot of the store before the disk fills; later checks compare against it.
  const auto storedBefore = storedTrials();

  disk.fill();
  // Captures the console output of the refused saves, so it is kept out of the test's log.
  platform::console::beginCapture();
  deleteMenuCard();
  EXPECT_EQ(notice(), platform::ui::localizedText(kStorageFullNotKeptKey));
  tapButton("yesButton");
  // The refused deletion is undone in memory, and C's layout keys are kept with it.
  EXPECT_FALSE(c->isDeleted());
  EXPECT_TRUE(hasLayoutKeys(*c));

  copyMenuCard();
  EXPECT_EQ(notice(), platform::ui::localizedText(kStorageFullNotKeptKey));
  tapButton("yesButton");
  EXPECT_EQ(delegate.managedObjectContext().count({Assessment::kEntityName}), 3u) << "no half-made copy";
  comeBack();

  tapButton("selectButton");
  // B and A are picked.
  tapCard(1);  // B
  tapCard(2);  // A
  tapButton("deleteButton");
  tapButton("yesButton");
  waitBehindOverlay();
  EXPECT_EQ(notice(), platform::ui::localizedText(kStorageFullNotKeptKey));
  tapButton("yesButton");
  platform::console::endCapture();
  EXPECT_THAT(trialsShown(), ElementsAre("C", "B", "A"));
  EXPECT_THAT(library->pickedAssessments(), ElementsAre(b, a));
  EXPECT_EQ(storedTrials(), storedBefore);
  // No changes are left pending in the context: the refused work was rolled back, not merely left
  // unsaved.
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());

  // With room again, the picks that were kept are deleted on the next try.
  disk.release();
  tapButton("deleteButton");
  tapButton("yesButton");
  waitBehindOverlay();
  EXPECT_EQ(notice(), "");
  EXPECT_THAT(trialsShown(), ElementsAre("C"));
  tapButton("selectButton");
  copyMenuCard();
  comeBack();
  // The original and its copy both carry trial C.
  EXPECT_THAT(storedTrials(), ElementsAre("C", "C"));
  deleteMenuCard();
  EXPECT_EQ(notice(), "");
  EXPECT_THAT(storedTrials(), ElementsAre("C"));
}

// With room in the store and none for the settings file, a deletion is stored all the same and its plot
// layout stays behind: nobody's, it is cleared by the next assessment of the same trial, order and DAA
// before that one starts. The other assessment's layout stays as it was.
TEST_F(Library, ADeletionWhoseLayoutCannotBeRemovedIsStoredAndLeavesTheLayoutToNobody) {
  // The settings file gets its own 256 KiB disk while the store stays where it was. The test is
  // skipped where no such disk can be mounted.
  SmallDisk defaultsDisk(256 * 1024);
  if (!defaultsDisk.mounted()) GTEST_SKIP() << defaultsDisk.whyNotMounted();
  putDefaultsOn(defaultsDisk);
  struct Route {
    const char* name;
    std::function<void()> askToDelete;  // the newest card, T2
  };
  // The two ways of asking for a deletion must end the same way.
  const Route routes[] = {
      {"the card's menu", [this] { menu(0, "deleteButton"); }},
      {"the picked cards",
       [this] {
         tapButton("selectButton");
         tapCard(0);
         tapButton("deleteButton");
       }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    // Both assessments store layout keys before the settings disk is filled.
    auto kept = store("T1", 1, "1", true);
    auto deleted = store("T2", 2, "1", true);
    showLibrary();
    defaultsDisk.fill();
    route.askToDelete();
    tapButton("yesButton");
    platform::console::beginCapture();
    waitBehindOverlay();
    platform::console::endCapture();
    // No notice appears, because the store took the deletion.
    EXPECT_EQ(driver.visibleAs<CustomYesOnlyAlertVC>(), nullptr);
    EXPECT_THAT(storedTrials(), ElementsAre("T1"));
    EXPECT_THAT(trialsShown(), ElementsAre("T1"));
    EXPECT_TRUE(hasLayoutKeys(*kept));
    EXPECT_TRUE(
        platform::UserDefaults::standard().object(std::string(kSavedTreatmentArrayPrefix) + "T2_ASS1_14DAA"))
        << "left behind";

    defaultsDisk.release();
    // Succeeds once there is room, and removes the keys left behind under T2's key title.
    EXPECT_TRUE(clearLeftoverPlotLayout(delegate, "T2_ASS1_14DAA"));
    EXPECT_FALSE(
        platform::UserDefaults::standard().object(std::string(kSavedTreatmentArrayPrefix) + "T2_ASS1_14DAA"));
    EXPECT_TRUE(hasLayoutKeys(*kept));
    // Removing the kept assessment and dropping the navigation controller leaves the next route an
    // empty store and a fresh stack.
    delegate.managedObjectContext().deleteObject(kept);
    EXPECT_TRUE(delegate.saveContext());
    navigation = nullptr;
  }
}

TEST_F(Library, EachYesDeletesWhatItsOwnQuestionNamed) {
  store("A", 1);
  store("B", 2);
  store("C", 3);
  showLibrary();
  tapButton("selectButton");
  tapCard(2);  // A picked
  // The menu's question for C is answered No; the Delete button's Yes then deletes the pick only.
  menu(0, "deleteButton");
  // The question names C with its order, 1, as "C1".
  EXPECT_THAT(driver.textsOnScreen(), ::testing::Contains("Do you want to remove C1 ??"));
  tapButton("noButton");
  tapButton("deleteButton");
  tapButton("yesButton");
  waitBehindOverlay();
  EXPECT_THAT(trialsShown(), ElementsAre("C", "B"));

  // The menu's Yes deletes the pressed card only; the picks stay on their assessments.
  tapCard(1);  // B picked
  menu(0, "deleteButton");
  tapButton("yesButton");
  waitBehindOverlay();
  EXPECT_THAT(trialsShown(), ElementsAre("B"));
  EXPECT_THAT(library->pickedAssessments().size(), 1u);

  // A Yes with no question pending deletes nothing.
  library->didClickYes();
  waitBehindOverlay();
  EXPECT_THAT(trialsShown(), ElementsAre("B"));
}

TEST_F(Library, RepeatedTapsOnTheDeleteQuestionsYesDeleteOnce) {
  store("A", 1);
  store("B", 2);
  showLibrary();
  // The menu's question for B, then the Delete button's question for the picked A.
  for (const int taps : {2, 3}) {
    SCOPED_TRACE(std::to_string(taps) + " taps on Yes");
    if (taps == 2) {
      menu(0, "deleteButton");
    } else {
      tapButton("selectButton");
      tapCard(0);
      tapButton("deleteButton");
    }
    // All the Yes taps land before anything settles, so each can reach the screen before the
    // deletion's deferred work runs.
    for (int i = 0; i < taps; ++i) driver.tap("yesButton");
    driver.settle();
    // Two waits give the deferred work of any repeated Yes time to run as well.
    waitBehindOverlay();
    waitBehindOverlay();
    EXPECT_EQ(driver.visibleViewController(), library.get());
    EXPECT_EQ(platform::ui::ProgressOverlay::forView(library->view()), nullptr);
  }
  // Each round deletes its one assessment; by the end the store is empty.
  EXPECT_THAT(storedTrials(), ::testing::IsEmpty());
}

TEST_F(Library, ASpokenYesDeletesOnlyAsTheAnswerToTheQuestionOnScreen) {
  store("A", 1);
  store("B", 2);
  showLibrary();
  // The speech keys map the spoken word "yes" to the recognized phrase the library receives.
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  menu(0, "deleteButton");
  tapButton("noButton");
  // A spoken yes with no question on screen must not delete anything.
  library->speechRecognized(speechWord(*keys, "yes"), "");
  driver.settle();
  waitBehindOverlay();
  EXPECT_THAT(storedTrials(), ElementsAre("A", "B"));
  menu(0, "deleteButton");
  // Spoken while the question for B, the newest card, is showing, so it deletes B.
  library->speechRecognized(speechWord(*keys, "yes"), "");
  driver.settle();
  waitBehindOverlay();
  EXPECT_THAT(storedTrials(), ElementsAre("A"));
}

TEST_F(Library, MenuAnswersActOnTheAssessmentInTheMenuTitleAfterScrollAndReuse) {
  // Days 0 to 39, so T39 is row 0 and T0 is the last row.
  for (int day = 0; day < 40; ++day) store("T" + std::to_string(day), day);
  showLibrary();
  // Far down and back: cards are reused for other rows. A tap opens the assessment tapped, even when its
  // card shows another row by the time the overlay has waited.
  card(39);
  // The tap is on row 2, and the grid is then scrolled to the end, so its card is reused before
  // the overlay's work runs.
  tapCard(2);
  card(39);
  waitBehindOverlay();
  ASSERT_NE(driver.visibleAs<TreatmentTableVC>(), nullptr);
  EXPECT_EQ(driver.visibleAs<TreatmentTableVC>()->assessment, library->assessments[2]);
  comeBack();
  card(3);
  const auto pressed = library->assessments[3];
  ASSERT_TRUE(driver.longPress(card(3)));
  driver.settle();
  auto* menuScreen = driver.visibleAs<CustomLongPressAlertVC>();
  ASSERT_NE(menuScreen, nullptr);
  // The title comes from the assessment pressed, not from whatever the card later shows.
  EXPECT_EQ(menuScreen->uiTitleLabel->text(), AssessmentCollectionCell::menuTitle(*pressed));
  tapButton("openButton");
  // While the overlay waits, the pressed card is reused for a row far away.
  card(39);
  waitBehindOverlay();
  auto* plotTable = driver.visibleAs<TreatmentTableVC>();
  ASSERT_NE(plotTable, nullptr);
  EXPECT_EQ(plotTable->assessment, pressed);

  comeBack();
  // The assessment is captured before the menu opens, because row 5 shows another card once the
  // grid scrolls.
  const auto doomed = library->assessments[5];
  menu(5, "deleteButton");
  card(39);
  tapButton("yesButton");
  waitBehindOverlay();
  EXPECT_EQ(std::find(library->assessments.begin(), library->assessments.end(), doomed),
            library->assessments.end());
  // Forty assessments less the one deleted.
  EXPECT_EQ(library->assessments.size(), 39u);
}

TEST_F(Library, MenuTitleNamesTrialOrderDaaAndDate) {
  StoredAssessmentPlan plan;
  plan.trialNumber = "T1";
  plan.order = "3";
  plan.daa = "14";
  plan.date = platform::Date{1'714'910'400};  // 5 May 2024, noon UTC
  auto assessment = storeAssessment(delegate, plan);
  // The title is trial, "_ASS ", order, "_", DAA and "DAA", then a line break and the date in
  // parentheses.
  EXPECT_EQ(AssessmentCollectionCell::menuTitle(*assessment), "T1_ASS 3_14DAA \n(05/05/2024)");
}

TEST_F(Library, SegueInputsOfOpenDuplicateAndTargetChange) {
  // Order 2, which shows up below in the counts screen's title.
  auto assessment = store("T1", 1, "2");
  showLibrary();

  tapCard(0);
  waitBehindOverlay();
  ASSERT_NE(driver.visibleAs<TreatmentTableVC>(), nullptr);
  EXPECT_EQ(driver.visibleAs<TreatmentTableVC>()->assessment, assessment);
  // A second after the plot table opens, the library's overlay has been removed from its view.
  driver.advance(1.0);
  EXPECT_EQ(platform::ui::ProgressOverlay::forView(library->view()), nullptr)
      << "the library left, its overlay stays";
  comeBack();

  struct NamingCase {
    const char* item;
    bool typeOfDisplay;
    NamingOfAssState state;
  };
  // Each menu item is checked for the display flag and naming state that the naming screen
  // receives.
  for (const auto& c :
       {NamingCase{"duplicateButton", true, NamingOfAssState::duplicateAndChangeAssessment},
        NamingCase{"duplicateAndChangeButton", false, NamingOfAssState::duplicateAssessment}}) {
    menu(0, c.item);
    auto* naming = namingScreen();
    ASSERT_NE(naming, nullptr) << c.item;
    EXPECT_EQ(naming->selectedAssessment, assessment) << c.item;
    EXPECT_EQ(naming->typeOfDisplay, c.typeOfDisplay) << c.item;
    EXPECT_EQ(naming->namingOfAssState, c.state) << c.item;
    comeBack();
  }

  menu(0, "changeTargetButton");
  auto* counts = driver.visibleAs<NumberOfAssementAttributeVC>();
  ASSERT_NE(counts, nullptr);
  EXPECT_TRUE(counts->changeMode);
  EXPECT_EQ(counts->selectedAssessment, assessment);
  ASSERT_TRUE(counts->assessment);
  // The counts screen's title spells the order as "Ass" followed by two blanks.
  EXPECT_EQ(counts->assessment->title, "T1_Ass  2_14DAA");
  // These are the counts the store helper wrote by default: three treatments, two replications and
  // one target.
  EXPECT_EQ(counts->assessment->totalNumberOfTreatment, "3");
  EXPECT_EQ(counts->assessment->Repetition, "2");
  EXPECT_EQ(counts->assessment->noOfAssTarget, "1");
  EXPECT_EQ(counts->assessment->gpsCode, "");
  EXPECT_EQ(counts->assessment->comment, std::nullopt);
  EXPECT_EQ(counts->assessment->date, assessment->date());
}

TEST_F(Library, MailFromTheMenuCarriesThePressedCardOnlyAndThreePicksInListOrder) {
  auto a = store("A", 1);
  auto b = store("B", 2);
  auto c = store("C", 3);
  useDevice("phone", true);
  showLibrary();
  tapButton("selectButton");
  tapCard(0);
  tapCard(2);
  // The picks are tapped in the order C, A, B. The attachments below still follow the list order,
  // C, B, A.
  tapCard(1);
  auto attachedFiles = [&] {
    auto* composer = driver.visibleAs<platform::mail::MailComposeViewController>();
    std::vector<std::string> files;
    if (composer == nullptr) return files;
    for (const auto& attachment : composer->attachments()) files.push_back(attachment.fileName);
    composer->dismiss(false);
    driver.settle();
    return files;
  };
  tapButton("emailButton");
  EXPECT_THAT(attachedFiles(), ElementsAre(assessmentAttachmentFileName(*c), assessmentAttachmentFileName(*b),
                                           assessmentAttachmentFileName(*a)));
  // One export's console line of B serves as a fingerprint for counting how often the menu's mail
  // exports it.
  platform::console::beginCapture();
  CSVGenerator().createCSVData(*b);
  const auto oneExport = platform::console::endCapture();
  platform::console::beginCapture();
  menu(1, "sendEmailButton");
  const auto printed = platform::console::endCapture();
  // The menu's mail attaches only the pressed card, B, even though three picks are still held.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), oneExport.at(0)), 1) << "the card is exported once";
  EXPECT_THAT(attachedFiles(), ElementsAre(assessmentAttachmentFileName(*b)));
  EXPECT_THAT(loggedEventNames(), ::testing::Contains("Assesment_Email_Selected"));

  // Outside select mode E-mail does nothing.
  tapButton("selectButton");
  // Select mode was just left by tapping Select again, so no composer appears.
  tapButton("emailButton");
  EXPECT_EQ(driver.visibleAs<platform::mail::MailComposeViewController>(), nullptr);
}

TEST_F(Library, ModesTurnTapsIntoPicksOrMenusAndClearPicks) {
  store("A", 1);
  store("B", 2);
  showLibrary();
  tapButton("selectButton");
  tapCard(0);
  // Duplicate in select mode ends select mode and drops every pick.
  tapButton("duplicateButton");
  EXPECT_FALSE(library->editMode);
  EXPECT_TRUE(library->pickedAssessments().empty());
  // Outside select mode a tap on a card opens its menu and records that card's assessment.
  tapCard(1);
  driver.settle();
  auto* menuScreen = driver.visibleAs<CustomLongPressAlertVC>();
  ASSERT_NE(menuScreen, nullptr);
  EXPECT_EQ(library->selectedLongPreseeAssessment, library->assessments[1]);
  tapButton("cancelButton");
  EXPECT_EQ(driver.visibleViewController(), library.get());
  // Picks left behind by leaving select mode are not painted, yet Delete asks for them.
  tapButton("selectButton");
  tapCard(0);
  // Leaving select mode keeps the pick without painting it. Delete then still asks about it.
  tapButton("selectButton");
  EXPECT_EQ(card(0).backgroundColor(), Color::white());
  tapButton("deleteButton");
  EXPECT_NE(driver.findByAccessibilityId("yesButton"), nullptr);
}

TEST_F(Library, AppearingReportsAndZeroesThePhotoAndMemoCounters) {
  store("A", 1);
  // Both counters are set before the library appears, so appearing reports them.
  delegate.photoCapturedPerAssesment = 1;
  delegate.notesCapturedPerAssesment = 2;
  showLibrary();
  // The counts are part of the event names.
  EXPECT_THAT(loggedEventNames(), ElementsAre("Photo_Per_Assesment_1", "Notes_Per_Assesment_2"));
  EXPECT_EQ(delegate.photoCapturedPerAssesment, 0);
  menu(0, "duplicateButton");
  comeBack();
  // Appearing again after the naming screen adds no more counter events.
  EXPECT_EQ(loggedEventNames().size(), 3u);  // the menu's Duplicate_Without_Change only
}

TEST_F(Library, LastMenuAnswerToAScreenThatHasGoneIsDropped) {
  store("A", 1);
  showLibrary();
  ASSERT_TRUE(driver.longPress(card(0)));
  driver.settle();
  // The shared pointer keeps the menu alive after it is dismissed and the library is released.
  auto menuScreen = std::static_pointer_cast<CustomLongPressAlertVC>(
      driver.visibleAs<CustomLongPressAlertVC>()->shared_from_this());
  menuScreen->dismiss(false);
  driver.settle();
  // The library leaves and is released while the menu is still held.
  std::weak_ptr<LoadAssessmentVC> gone = library;
  navigation->popViewController(false);
  // This drops the fixture's own reference. gone must expire, which shows the menu held no strong
  // reference to the library.
  library.reset();
  driver.settle();
  EXPECT_TRUE(gone.expired()) << "the menu does not keep the library alive";
  // The held menu, shown again over the home screen, answers Delete.
  navigation->viewControllers().front()->present(menuScreen, false);
  driver.settle();
  ASSERT_EQ(driver.visibleAs<CustomLongPressAlertVC>(), menuScreen.get());
  // Delete answered for a library that no longer exists opens no question and deletes nothing.
  tapButton("deleteButton");
  EXPECT_EQ(driver.visibleViewController(), navigation->viewControllers().front().get())
      << "no delete question appears";
  EXPECT_EQ(driver.navigationStack().size(), 1u);
  EXPECT_THAT(storedTrials(), ElementsAre("A"));
}

TEST_F(Library, ADragWritesThePageTheCardsComeToRestOn) {
  for (int day = 0; day < 30; ++day) store("T" + std::to_string(day), day);
  showLibrary();
  auto& grid = cards();
  const double width = grid.frame().width();
  platform::console::beginCapture();
  // A real drag of 200 points is the only thing that writes the resting page to the console.
  ASSERT_TRUE(driver.drag(grid, {0, 200}));
  const auto lines = platform::console::endCapture();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "0.0");
  EXPECT_EQ(grid.contentOffset().y, 200) << "the cards rest where the drag left them";
  grid.setContentOffset({0, 0});
  platform::console::beginCapture();
  grid.setContentOffset({0, 300});
  // Setting the offset in code writes nothing.
  EXPECT_TRUE(platform::console::endCapture().empty()) << "a scroll in code is no drag";
  EXPECT_GT(width, 0);
}

}  // namespace
}  // namespace ftq::testing
