/*
 * Checks the home screen that ends the start road. It covers the four tiles and where each leads,
 * the loading overlay shown before the photo album, and tile borders on phone and tablet. It also
 * covers the theme switch, the low-power advice and bold-text warning shown when home appears, and
 * spoken commands. Each test pushes a fresh HomeVC over the storyboard's initial navigation
 * controller and settles the driver before reading anything. The fixture marks the low-power
 * advice as already given, so only the test that clears that flag sees the advice. Spoken input
 * goes straight to speechRecognized, and the top of the navigation stack tells which screen it
 * opened.
 */
#include <gmock/gmock.h>

#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/kit/appearance/AppearanceProtocols.h"
#include "FTQ/library/AssessmentLocationSelectorVC.h"
#include "FTQ/library/LoadAssessmentVC.h"
#include "FTQ/photos/AlbumPreviewVC.h"
#include "FTQ/setup/NamingOfAssVC.h"
#include "FTQ/shell/HomeVC.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/switch.h"
#include "start_road_fixture.h"

namespace ftq::testing {
namespace {

using platform::ui::AlertController;
using platform::ui::Color;

class HomeScreen : public StartRoadTest {
 protected:
  // Set before any home appears; the advice test removes it to get the advice and expects home to
  // set it again once the advice is shown.
  HomeScreen() { defaults().set("BatterLogin", true); }

  // The home screen pushed over the start screen, as the start road leaves it.
  std::shared_ptr<HomeVC> showHome(const std::string& storyboardName = "Main") {
    // The name picks the layout; the tablet test passes "iPad".
    auto storyboard = platform::ui::Storyboard::load(storyboardName);
    auto navigation = std::static_pointer_cast<platform::ui::NavigationController>(
        storyboard->instantiateInitialViewController());
    driver.show(navigation);
    auto home = std::static_pointer_cast<HomeVC>(storyboard->instantiateViewController("HomeVC"));
    navigation->pushViewController(home, true);
    driver.settle();
    return home;
  }

  // Taps the alert button with that title and settles, so whatever follows the alert is already on
  // screen.
  void closeAlert(const std::string& button) {
    ASSERT_TRUE(driver.tapText(button)) << button;
    driver.settle();
  }
};

TEST_F(HomeScreen, EachTileOpensItsScreenWhichLeadsBack) {
  struct Tile {
    const char* accessibilityId;
    std::function<bool(platform::ui::ViewController*)> isDestination;
  };
  const Tile tiles[] = {
      {"newAssessment", [](auto* screen) { return dynamic_cast<NamingOfAssVC*>(screen) != nullptr; }},
      {"storedAssessments", [](auto* screen) { return dynamic_cast<LoadAssessmentVC*>(screen) != nullptr; }},
      {"trialLocations",
       [](auto* screen) { return dynamic_cast<AssessmentLocationSelectorVC*>(screen) != nullptr; }},
      {"photoAlbum", [](auto* screen) { return dynamic_cast<AlbumPreviewVC*>(screen) != nullptr; }},
  };
  auto home = showHome();
  for (const auto& tile : tiles) {
    // Each tile tap must reset the speech controller's match count, so the count is set to 1
    // before every tap and expected back at 0.
    sharedSpeechController().matchCount = 1;
    ASSERT_TRUE(driver.tap(tile.accessibilityId)) << tile.accessibilityId;
    driver.settle();
    EXPECT_TRUE(tile.isDestination(driver.navigationStack().back())) << tile.accessibilityId;
    EXPECT_EQ(sharedSpeechController().matchCount, 0) << tile.accessibilityId;
    // The naming screen greets with a notice; its OK closes it.
    if (driver.visibleViewController() != driver.navigationStack().back()) {
      ASSERT_TRUE(driver.tap("okButton"));
      driver.settle();
    }
    // Each destination must lead straight back to home, which puts the next tile of the loop
    // within reach.
    ASSERT_TRUE(driver.tap("backButton"));
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), home.get());
  }
}

TEST_F(HomeScreen, TheAlbumTileShowsLoadingUntilTheAlbumIsPushed) {
  auto home = showHome();
  ASSERT_TRUE(driver.tap("photoAlbum"));
  // The push has begun, so the overlay already fades out as home leaves the screen.
  std::vector<platform::ui::ProgressOverlay*> overlays;
  // Reads home's direct subviews before settling, while the overlay is still attached; after the
  // settle it is gone.
  for (const auto& view : home->view().subviews()) {
    if (auto* overlay = dynamic_cast<platform::ui::ProgressOverlay*>(view.get())) overlays.push_back(overlay);
  }
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0]->text(), "Loading..");
  EXPECT_TRUE(overlays[0]->isHiding());
  driver.settle();
  auto* album = driver.visibleAs<AlbumPreviewVC>();
  ASSERT_NE(album, nullptr);
  // The album opens with no image picked.
  EXPECT_EQ(album->imageFromAlbum, std::nullopt);
  EXPECT_EQ(platform::ui::ProgressOverlay::forView(home->view()), nullptr) << "gone once home is out of view";
}

TEST_F(HomeScreen, TileBordersAreWhiteAndThickerOnTablets) {
  auto borders = [](HomeVC& home) {
    std::vector<double> widths;
    for (const auto* tile :
         {&home.LeftTopView, &home.RightTopView, &home.LeftBottomView, &home.RightBottomView}) {
      auto view = tile->lock();
      EXPECT_EQ(view->layer().borderColor, Color::white());
      widths.push_back(view->layer().borderWidth);
    }
    return widths;
  };
  auto phone = showHome();
  EXPECT_EQ(borders(*phone), std::vector<double>(4, 6.0));

  // The shared application is reset before switching to the tablet idiom, so nothing from the
  // phone run carries over.
  platform::ui::Application::shared().reset();
  platform::ui::Application::shared().setUserInterfaceIdiom(platform::ui::UserInterfaceIdiom::pad);
  auto pad = showHome("iPad");
  EXPECT_EQ(borders(*pad), std::vector<double>(4, 10.0));
  // Toggling the theme and laying out again must change neither the border colour nor the width.
  driver.toggle(*driver.find<platform::ui::Switch>("themeSwitch"));
  pad->view().setNeedsLayout();
  driver.settle();
  EXPECT_EQ(borders(*pad), std::vector<double>(4, 10.0)) << "white in the light theme too";
}

TEST_F(HomeScreen, TheSwitchTurnsTheThemeLightAndANewHomeStartsDark) {
  auto home = showHome();
  const auto darkBackground = home->view().backgroundColor();
  const auto darkTile = home->uiBtnCollection.front()->backgroundColor();
  ASSERT_TRUE(driver.toggle(*driver.find<platform::ui::Switch>("themeSwitch")));
  // The switch turns dark appearance off at once, before any settle, and recolours the open home's
  // background and every tile.
  EXPECT_EQ(darkAppearanceEnabled(), false);
  EXPECT_EQ(home->view().backgroundColor(), Color::white());
  for (const auto& tile : home->uiBtnCollection) EXPECT_NE(tile->backgroundColor(), darkTile);

  // A second home starts dark again, with the same background the first had before the toggle.
  auto again = showHome();
  EXPECT_EQ(darkAppearanceEnabled(), true);
  EXPECT_EQ(again->view().backgroundColor(), darkBackground);
}

TEST_F(HomeScreen, TheLowPowerAdviceComesOnceThenTheBoldTextWarningEveryTime) {
  defaults().remove("BatterLogin");
  // With bold text on, home follows the advice with its bold-text warning.
  platform::ui::Application::shared().setBoldTextEnabled(true);
  showHome();
  auto* advice = driver.visibleAs<AlertController>();
  ASSERT_NE(advice, nullptr);
  EXPECT_EQ(advice->title(), "Low Power Mode");
  EXPECT_EQ(
      advice->message(),
      "Low Power Mode slows the device down and can stop photos and positions from being recorded. \n \n Go "
      "to Settings → Battery to turn it off. \n Make sure the battery is charged before you go to the "
      "field. ");
  ASSERT_EQ(advice->actions().size(), 2u);
  EXPECT_EQ(advice->actions()[0]->title(), "Cancel");
  EXPECT_EQ(advice->actions()[0]->style(), platform::ui::AlertAction::Style::cancel);
  EXPECT_EQ(advice->actions()[1]->title(), "Continue");
  EXPECT_EQ(advice->preferredAction(), advice->actions()[1]);
  auto* continueButton = dynamic_cast<platform::ui::Button*>(driver.findByText("Continue"));
  ASSERT_NE(continueButton, nullptr);
  EXPECT_TRUE(continueButton->titleLabel().font().bold) << "the preferred action is shown in bold";
  // The flag is written as soon as the advice is shown, before it is answered, so the advice
  // appears only once.
  EXPECT_TRUE(defaults().boolValue("BatterLogin"));

  closeAlert("Continue");
  ASSERT_NE(driver.visibleAs<CustomYesOnlyAlertVC>(), nullptr) << "the warning follows the advice";
  EXPECT_NE(driver.findByText(HomeVC::kBoldTextWarning), nullptr);

  // A later home shows no advice, but the warning appears again while bold text stays on.
  showHome();
  EXPECT_EQ(driver.visibleAs<AlertController>(), nullptr) << "no second advice";
  EXPECT_NE(driver.visibleAs<CustomYesOnlyAlertVC>(), nullptr);

  // With bold text off, nothing covers home.
  platform::ui::Application::shared().setBoldTextEnabled(false);
  auto quiet = showHome();
  EXPECT_EQ(driver.visibleViewController(), quiet.get());
}

// One row of spoken input: the recognized word, the recognized text, the expected return of
// speechRecognized and the class expected on top afterwards.
struct Spoken {
  const char* word;
  const char* text;
  bool answer;
  const char* opens;  // the screen class opened, or "" for none
};

class VoiceTable : public HomeScreen, public ::testing::WithParamInterface<Spoken> {};

TEST_P(VoiceTable, SpokenWordsOpenTheTiles) {
  const Spoken& row = GetParam();
  auto home = showHome();
  EXPECT_EQ(home->speechRecognized(row.word, row.text), row.answer) << row.word << "|" << row.text;
  driver.settle();
  auto* top = driver.navigationStack().back();
  // An empty opens means home itself must stay on top.
  EXPECT_EQ(top->className(), *row.opens ? row.opens : "HomeVC") << row.word << "|" << row.text;
}

// The rows pin that either argument alone can open a tile, and that a phrase inside a longer text
// matches for the trial locations while "a new assessment" does not. They also pin that deactivate
// and unknown words answer false and open nothing.
INSTANTIATE_TEST_SUITE_P(
    Words, VoiceTable,
    ::testing::Values(Spoken{"", "PLEASE SHOW TRIAL LOCATION NOW", true, "AssessmentLocationSelectorVC"},
                      Spoken{"new", "", true, "NamingOfAssVC"},
                      Spoken{"", "new assessment", true, "NamingOfAssVC"},
                      Spoken{"", "a new assessment", false, ""},
                      Spoken{"management", "", true, "LoadAssessmentVC"},
                      Spoken{"photos", "", true, "AlbumPreviewVC"}, Spoken{"deactivate", "", false, ""},
                      Spoken{"banana", "", false, ""}));

TEST_F(HomeScreen, ActivationWordsPostTheNotificationAndAnswerFalse) {
  auto home = showHome();
  // Showing home makes it the delegate of the shared speech controller.
  EXPECT_EQ(sharedSpeechController().delegate.lock().get(),
            static_cast<SpeechControllerDelegate*>(home.get()));
  EXPECT_FALSE(sharedSpeechController().isNew);
  std::vector<bool> posted;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kSpeechRecognitionActivationNotification, [&posted](const platform::Notification& notification) {
        posted.push_back(*notification.userInfo.at("isActive").boolean());
      });
  // Activation words answer false although they are recognized; their effect is the notification,
  // whose isActive is true for activate and false for deactivate, in call order, whatever the case
  // of the text.
  EXPECT_FALSE(home->speechRecognized("activate", ""));
  EXPECT_FALSE(home->speechRecognized("", "DEACTIVATE"));
  EXPECT_EQ(posted, (std::vector<bool>{true, false}));
  EXPECT_FALSE(sharedSpeechController().isActivate) << "the start screen below closed the gate";
}

}  // namespace
}  // namespace ftq::testing
