/*
 * Tests Bundle against a throwaway resource folder inside a FreshContainer. The tests cover
 * reading Info.plist values and overriding them for tests, finding resource files in the device
 * language's .lproj folder first, then in Base.lproj, then in the plain folder, and looking up
 * strings in .strings tables that fall back to English and then to the key itself. The device
 * language comes from DeviceProfile::setForTesting and is read at lookup time, so one bundle can
 * be queried under several languages. Bundle keeps tables it has read until resetForTesting, and
 * the last test reaches the shared Bundle::main through the FTQ_RESOURCES environment variable.
 */
#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/localized_string.h"
#include "support/fresh_container.h"
#include "support/scoped_environment.h"

namespace platform {
namespace {

// A resource folder of its own, laid out as the application's is.
class BundleTest : public ::testing::Test {
 protected:
  // The German flag and crops.json have plain-folder twins, so switching language shows which copy
  // wins. The storyboards are written b before a, so the sorted result checked in the
  // resource-listing test is not just creation order.
  BundleTest() {
    std::filesystem::create_directories(resources / "Zedi.momd");
    PropertyList::Dictionary info{
        {"CFBundleIdentifier", "example.trials"},
        {"CFBundleShortVersionString", "3.1"},
        {"CFBundleVersion", 31},
    };
    PropertyList(info).writeFile(resources / "Info.plist", PropertyList::Format::XML);
    write("en.lproj/Localizable.strings",
          R"("Wheat" = "Wheat"; "Barley" = "Barley"; "Only English" = "English";)");
    write("de.lproj/Localizable.strings",
          "/* Deutsch */\n\"Wheat\" = \"Weizen\";\n\"Barley\" = \"Gerste \\U00fcber \\\"Ähre\\\"\";\n");
    write("de.lproj/Alerts.strings", R"("Delete?" = "Löschen?";)");
    write("Base.lproj/Main.storyboard", "base");
    write("de.lproj/Flag.png", "german flag");
    write("Flag.png", "plain flag");
    write("Data/crops.json", "[]");
    write("Data/de.lproj/crops.json", "[\"Weizen\"]");
    write("b.storyboard", "");
    write("a.storyboard", "");
  }

  void write(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((resources / relative).parent_path());
    std::ofstream(resources / relative, std::ios::binary) << content;
  }

  static void useLanguage(const std::string& language) {
    DeviceProfile::setForTesting(DeviceProfile{.language = language});
  }

  FreshContainer container;
  // Depends on container being declared above it: members are initialised in declaration order, so
  // container.root() already exists here.
  std::filesystem::path resources = container.root() / "Bundle";
};

TEST_F(BundleTest, InfoValuesAndTheirTestOverrides) {
  Bundle bundle(resources);
  EXPECT_EQ(bundle.resourceDirectory(), resources);
  EXPECT_EQ(bundle.bundleIdentifier(), "example.trials");
  ASSERT_NE(bundle.infoValue("CFBundleVersion"), nullptr);
  EXPECT_EQ(bundle.infoValue("CFBundleVersion")->integer(), 31);
  EXPECT_EQ(bundle.infoString("CFBundleVersion"), std::nullopt);  // an Integer is not a String
  EXPECT_EQ(bundle.infoValue("Missing"), nullptr);

  // Passing nullopt hides a key that the file does have, as the next check shows.
  bundle.setInfoValueForTesting("CFBundleShortVersionString", std::nullopt);
  bundle.setInfoValueForTesting("CFBundleDisplayName", PropertyList("Trials"));
  EXPECT_EQ(bundle.infoString("CFBundleShortVersionString"), std::nullopt);
  EXPECT_EQ(bundle.infoString("CFBundleDisplayName"), "Trials");

  // Reset drops both overrides, so the file's value is back and the added key is gone.
  bundle.resetForTesting();
  EXPECT_EQ(bundle.infoString("CFBundleShortVersionString"), "3.1");
  EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), nullptr);
}

TEST_F(BundleTest, DamagedOrMissingInfoLeavesNoValues) {
  // A plist cut off mid-dictionary: constructing the bundle prints exactly one console line and
  // keeps no Info values.
  write("Info.plist", "<plist><dict><key>x</key>");
  console::beginCapture();
  Bundle damaged(resources);
  EXPECT_EQ(console::endCapture().size(), 1u);
  EXPECT_EQ(damaged.infoValue("CFBundleIdentifier"), nullptr);

  // A bundle over a folder that does not exist still answers: no identifier, no resources, and a
  // string lookup returns its key.
  Bundle empty(container.root() / "nowhere");
  EXPECT_EQ(empty.bundleIdentifier(), std::nullopt);
  EXPECT_EQ(empty.localizedString("Wheat"), "Wheat");
  EXPECT_EQ(empty.pathForResource("Zedi", "momd"), std::nullopt);
}

TEST_F(BundleTest, ResourcesAreFoundInLanguageThenBaseThenFolder) {
  Bundle bundle(resources);
  useLanguage("de");
  EXPECT_EQ(bundle.pathForResource("Zedi", "momd"), resources / "Zedi.momd");
  // There is no German storyboard, so the Base.lproj copy is found before any plain-folder copy
  // would be.
  EXPECT_EQ(bundle.pathForResource("Main", "storyboard"), resources / "Base.lproj" / "Main.storyboard");
  EXPECT_EQ(bundle.pathForResource("Flag", "png"), resources / "de.lproj" / "Flag.png");
  // The third argument names a subfolder whose own de.lproj is searched first.
  EXPECT_EQ(bundle.pathForResource("crops", "json", "Data"), resources / "Data" / "de.lproj" / "crops.json");
  // An empty extension takes the name as the whole file name.
  EXPECT_EQ(bundle.pathForResource("Info.plist", ""), resources / "Info.plist");
  EXPECT_EQ(bundle.pathForResource("Zedi", "mom"), std::nullopt);
  // Without the Data subfolder argument the file is not found, so the search does not descend into
  // subfolders on its own.
  EXPECT_EQ(bundle.pathForResource("crops", "json"), std::nullopt);

  useLanguage("fr");
  // There is no fr.lproj, so the plain-folder copy answers.
  EXPECT_EQ(bundle.pathForResource("Flag", "png"), resources / "Flag.png");
  EXPECT_EQ(bundle.pathForResource("crops", "json", "Data"), resources / "Data" / "crops.json");

  // Only the two top-level storyboards are listed, sorted by name; Base.lproj/Main.storyboard is
  // not among them.
  EXPECT_EQ(bundle.pathsForResources("storyboard"),
            (std::vector<std::filesystem::path>{resources / "a.storyboard", resources / "b.storyboard"}));
}

TEST_F(BundleTest, LocalizedStringsFollowTheDeviceLanguageAndFallBack) {
  Bundle bundle(resources);
  useLanguage("de");
  EXPECT_EQ(bundle.localizedString("Wheat"), "Weizen");
  EXPECT_EQ(bundle.localizedString("Barley"), "Gerste über \"Ähre\"");
  EXPECT_EQ(bundle.localizedString("Only English"), "English");  // missing in German
  EXPECT_EQ(bundle.localizedString("Nowhere at all"), "Nowhere at all");
  EXPECT_EQ(bundle.localizedString("Delete?", "Alerts"), "Löschen?");
  // A key that exists only in Localizable is not found through the Alerts table; tables are not
  // mixed.
  EXPECT_EQ(bundle.localizedString("Wheat", "Alerts"), "Wheat");

  useLanguage("en");
  EXPECT_EQ(bundle.localizedString("Wheat"), "Wheat");
  useLanguage("fr");  // no French table at all
  EXPECT_EQ(bundle.localizedString("Barley"), "Barley");
}

TEST_F(BundleTest, TablesAreCachedUntilReset) {
  Bundle bundle(resources);
  useLanguage("de");
  EXPECT_EQ(bundle.localizedString("Wheat"), "Weizen");
  // The file changes after its first lookup, but the cached table keeps answering until the reset
  // below.
  write("de.lproj/Localizable.strings", R"("Wheat" = "Winterweizen";)");
  EXPECT_EQ(bundle.localizedString("Wheat"), "Weizen");
  bundle.resetForTesting();
  EXPECT_EQ(bundle.localizedString("Wheat"), "Winterweizen");
}

TEST_F(BundleTest, DamagedTableIsReportedAndShowsKeys) {
  // The second entry lacks its closing semicolon. The error names that line, and the whole German
  // table is discarded, not just the broken entry.
  write("de.lproj/Localizable.strings", "\"Barley\" = \"Gerste\";\n\"Wheat\" = \"Weizen\"\n");
  Bundle bundle(resources);
  useLanguage("de");
  console::beginCapture();
  EXPECT_EQ(bundle.localizedString("Barley"), "Barley");  // the whole table is dropped; English answers
  auto lines = console::endCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("line 2"), std::string::npos) << lines[0];
}

TEST_F(BundleTest, MainBundleFindsItsFolderThroughTheEnvironment) {
  ScopedEnvironment environment;
  // Bundle::main is one shared instance, so it is reset after the variable is set to make it
  // resolve its folder again.
  environment.set("FTQ_RESOURCES", resources.c_str());
  Bundle::main().resetForTesting();
  useLanguage("de");
  EXPECT_EQ(Bundle::main().resourceDirectory(), resources);
  EXPECT_EQ(Bundle::main().bundleIdentifier(), "example.trials");
  // The free localizedString function answers through the main bundle.
  EXPECT_EQ(localizedString("Wheat"), "Weizen");

  // With the variable removed, the main bundle falls back to a folder named Resources.
  environment.set("FTQ_RESOURCES", nullptr);
  Bundle::main().resetForTesting();
  EXPECT_EQ(Bundle::main().resourceDirectory().filename(), "Resources");
}

}  // namespace
}  // namespace platform
