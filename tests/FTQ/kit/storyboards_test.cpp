/*
 * Checks the shipped storyboards and string tables as data: every storyboard validates against the
 * application's registered classes, the phone and pad storyboards list the same scenes, every
 * full-screen alert scene keeps its card centred at several window sizes, and every localized key
 * the alerts use exists in English and German. A last test shows a real alert on a German device.
 * The application is reset again wherever a test changes idiom, screen size or language.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/AlertScreen.h"
#include "kit_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/localized_string.h"

namespace ftq::testing {
namespace {

using platform::ui::Application;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::Storyboard;
using platform::ui::UserInterfaceIdiom;
using platform::ui::View;
using ::testing::Contains;
using ::testing::IsEmpty;

// Reads a whole file from the main bundle's resource directory; a file that cannot be opened
// yields an empty string.
std::string readResource(const std::filesystem::path& relative) {
  std::ifstream file(platform::Bundle::main().resourceDirectory() / relative);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

TEST_F(KitTest, EveryStoryboardValidatesWithTheApplicationsClasses) {
  // The storyboards hold every screen of the application, not only the kit's; the entry point registers
  // exactly these classes, so a scene whose class it misses could not be shown.
  registerApplicationClasses();
  constexpr std::string_view kSuffix = ".storyboard.json";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(platform::Bundle::main().resourceDirectory())) {
    const std::string file = entry.path().filename().string();
    // Strips the suffix, so "SetPin~ipad.storyboard.json" adds "SetPin~ipad".
    if (file.ends_with(kSuffix)) names.insert(file.substr(0, file.size() - kSuffix.size()));
  }
  // Guards against a scan that finds nothing, which would let the loop below pass without checking
  // anything.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"Main", "iPad", "SetPin", "SetPin~ipad"}));
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_THAT(Storyboard::load(name)->validate(), IsEmpty());
  }
}

TEST_F(KitTest, BothStoryboardsHaveTheSameScenesOfTheSameClasses) {
  auto scenesOf = [](const char* name) {
    // Pairs of identifier and class in a set, so their order in the file does not matter.
    std::set<std::pair<std::string, std::string>> scenes;
    auto storyboard = Storyboard::load(name);
    for (const auto& scene : storyboard->scenes())
      scenes.emplace(scene.storyboardIdentifier, scene.className);
    return scenes;
  };
  EXPECT_EQ(scenesOf("Main"), scenesOf("iPad"));
}

// Each alert, presented for real, dims the whole window and keeps its card in the middle, also on a
// window of another size than the storyboard's.
struct Window {
  std::string storyboard;
  UserInterfaceIdiom idiom;
  Size size;
};

TEST_F(KitTest, EveryAlertCardSitsInTheMiddleOfTheWindow) {
  // Two window sizes per storyboard, so the centring is checked at more than one size.
  const Window windows[] = {
      {"Main", UserInterfaceIdiom::phone, {844, 390}},
      {"Main", UserInterfaceIdiom::phone, {667, 375}},
      {"iPad", UserInterfaceIdiom::pad, {768, 1024}},
      {"iPad", UserInterfaceIdiom::pad, {834, 1194}},
  };
  for (const auto& window : windows) {
    auto storyboard = Storyboard::load(window.storyboard);
    for (const auto& scene : storyboard->scenes()) {
      // The alerts are the scenes shown over the full screen; the others are the application's screens.
      if (!scene.view || scene.modalPresentationStyle != "overFullScreen") continue;
      SCOPED_TRACE(window.storyboard + " " + std::to_string(window.size.width) + " " + scene.id);
      // Reset before showing the presenter, so the idiom and screen size are in place when its
      // view is laid out.
      Application::shared().reset();
      Application::shared().setUserInterfaceIdiom(window.idiom);
      Application::shared().setScreenSize(window.size);
      auto presenter = showPresenter(window.storyboard);
      // Presented animated; settle lets the transition finish before any frame is read.
      presenter->present(storyboard->instantiateScene(scene), true);
      driver.settle();
      ASSERT_NE(alert(), nullptr);
      View& root = alert()->view();
      EXPECT_EQ(root.frame(), Rect(0, 0, window.size.width, window.size.height));
      View* card = driver.findByStoryboardId("card");
      ASSERT_NE(card, nullptr);
      Rect frame = card->frameInRoot();
      // For the 844 by 390 window the card's centre must be at 422 and 195.
      EXPECT_DOUBLE_EQ(frame.midX(), window.size.width / 2);
      EXPECT_DOUBLE_EQ(frame.midY(), window.size.height / 2);
      EXPECT_GE(frame.minY(), 0);
      EXPECT_LE(frame.maxY(), window.size.height);
      // Everything the card holds stays inside it.
      for (const auto& child : card->subviews()) {
        // Child frames are in the card's own coordinates, so they are compared with 0 and the
        // card's width and height.
        EXPECT_GE(child->frame().minX(), 0) << child->storyboardId();
        EXPECT_LE(child->frame().maxX(), card->frame().width()) << child->storyboardId();
        EXPECT_LE(child->frame().maxY(), card->frame().height()) << child->storyboardId();
      }
    }
  }
}

// Every key the alerts and their scenes use has a text in English and in German.
TEST_F(KitTest, EveryKeyOfTheAlertsIsTranslated) {
  // Keys the alerts look up in code; the walk below adds the ones the storyboards name.
  std::set<std::string> keys = {
      "BioOk",      "TreatCancel",     "TreatWarning",  "TreatWarningContent", "TreatmentLockTitle",
      "AssDate",    "AssDateCalendar", "TreatMovePlot", "TreatMoveTreatment",  "TreatAddColumn",
      "TreatAddRow"};
  // A std::function rather than a plain lambda so that the walk can call itself; it visits every
  // object and array at any depth and takes the value of each object typed localizedString.
  std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& node) {
    if (node.is_object()) {
      if (node.value("type", "") == "localizedString") keys.insert(node.at("value").get<std::string>());
      for (const auto& [name, child] : node.items()) collect(child);
    } else if (node.is_array()) {
      for (const auto& child : node) collect(child);
    }
  };
  for (const char* name : {"Main.storyboard.json", "iPad.storyboard.json"})
    collect(nlohmann::json::parse(readResource(name)));
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    auto table = platform::parseStrings(readResource(std::string(language) + ".lproj/Localizable.strings"));
    // Stops this language's checks if its table cannot be parsed.
    ASSERT_TRUE(table);
    for (const auto& key : keys) EXPECT_TRUE(table->contains(key)) << key;
  }
}

TEST_F(KitTest, AGermanDeviceSeesGermanAlerts) {
  platform::DeviceProfile profile;
  profile.language = "de";
  profile.region = "DE";
  platform::DeviceProfile::setForTesting(profile);
  // Reloads the bundle so the new language is used for the texts of the alert shown next.
  platform::Bundle::main().resetForTesting();
  auto presenter = showPresenter();
  CustomAlertManager manager = managerFor(presenter, "Titel", "Inhalt");
  manager.showYesNoAlert();
  driver.settle();
  EXPECT_THAT(driver.textsOnScreen(), Contains("Ja"));
  EXPECT_THAT(driver.textsOnScreen(), Contains("Nein"));
}

}  // namespace
}  // namespace ftq::testing
