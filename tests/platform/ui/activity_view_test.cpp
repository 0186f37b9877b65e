/*
 * Checks the share sheet from the user's side: presenting it for a text, tapping one of its three
 * choices by accessibility id, then looking at the completion handler's answer, the pasteboard and
 * the documents directory. The fixture clears the shared application and pasteboard before and
 * after each test and shows one screen that presents every sheet. shareAndChoose runs the whole
 * present, settle, tap, settle sequence and checks that the handler speaks only once the sheet has
 * been dismissed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/container.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/ui/activity_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"

namespace {

using platform::ui::ActivityViewController;
using platform::ui::Pasteboard;

class ShareSheetTest : public ::testing::Test {
 protected:
  // Resetting in both constructor and destructor means each test starts from, and leaves behind,
  // an empty pasteboard and application state, whatever order tests run in.
  ShareSheetTest() {
    platform::ui::Application::shared().reset();
    Pasteboard::general().resetForTesting();
    driver.show(screen);
  }
  ~ShareSheetTest() override {
    platform::ui::Application::shared().reset();
    Pasteboard::general().resetForTesting();
  }

  // Presents a sheet for `text` under `subject` and taps the choice; the handler's answer once it has
  // closed.
  std::optional<std::pair<std::string, bool>> shareAndChoose(const std::string& text,
                                                             const std::string& subject,
                                                             const std::string& choice) {
    auto sheet = std::make_shared<ActivityViewController>(std::vector<std::string>{text});
    sheet->setValue(subject, "Subject");
    std::optional<std::pair<std::string, bool>> heard;
    // The handler writes to a local by reference, so it must fire before this method returns; the
    // second settle below is where that is expected.
    sheet->completionWithItemsHandler = [&heard](const std::string& activity, bool completed) {
      heard = {activity, completed};
    };
    screen->present(sheet, true);
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), sheet.get());
    EXPECT_TRUE(driver.tap(choice));
    // Tapping alone must not call the handler; it fires only after the following settle has closed
    // the sheet.
    EXPECT_FALSE(heard) << "the answer comes once the sheet has gone";
    driver.settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Keeps the sheet alive in the fixture after the local pointer goes out of scope.
    lastSheet = sheet;
    return heard;
  }

  FreshContainer container;
  platform::ui::TestDriver driver;
  std::shared_ptr<platform::ui::ViewController> screen = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<ActivityViewController> lastSheet;
};

TEST_F(ShareSheetTest, CopyPutsTheTextOnThePasteboard) {
  auto heard = shareAndChoose("Trial A\nhttp://maps/?q=1,2\n", "Locations", "shareSheet.copy");
  ASSERT_TRUE(heard);
  EXPECT_EQ(*heard, std::make_pair(std::string("copy"), true));
  EXPECT_EQ(Pasteboard::general().string(), "Trial A\nhttp://maps/?q=1,2\n");
  // The count is 1 because resetForTesting cleared it and the copy wrote exactly once.
  EXPECT_EQ(Pasteboard::general().changeCount(), 1);
}

TEST_F(ShareSheetTest, SaveWritesATextFileInDocumentsWithoutReplacingAnEarlierOne) {
  const auto documents = platform::Container::current().documentsDirectory();
  // The same subject three times: the slash becomes a hyphen, and later saves get " 2" and " 3"
  // rather than overwriting the first file.
  for (const char* text : {"first", "second", "third"}) {
    auto heard = shareAndChoose(text, "Trial/Locations", "shareSheet.save");
    ASSERT_TRUE(heard);
    EXPECT_EQ(*heard, std::make_pair(std::string("saveToFiles"), true));
  }
  EXPECT_EQ(platform::readFile(documents / "Trial-Locations.txt"), "first");
  EXPECT_EQ(platform::readFile(documents / "Trial-Locations 2.txt"), "second");
  EXPECT_EQ(platform::readFile(documents / "Trial-Locations 3.txt"), "third");
  // Saving must leave the pasteboard untouched.
  EXPECT_FALSE(Pasteboard::general().string());
}

TEST_F(ShareSheetTest, CancelDoesNothing) {
  auto heard = shareAndChoose("text", "Subject", "shareSheet.cancel");
  ASSERT_TRUE(heard);
  // Cancel reports an empty activity name with completed false.
  EXPECT_EQ(*heard, std::make_pair(std::string(""), false));
  EXPECT_FALSE(Pasteboard::general().string());
  EXPECT_FALSE(std::filesystem::exists(platform::Container::current().documentsDirectory() / "Subject.txt"));
}

// The sheet's own words speak the device's language; a text without a subject is saved under the
// sheet's own name for it.
TEST_F(ShareSheetTest, TheSheetSpeaksTheDevicesLanguage) {
  struct Case {
    std::string language;
    std::vector<std::string> choices;
    std::string savedAs;
  };
  // These sheets get no subject, so the saved file name comes from the device language.
  for (const auto& c : {Case{"en", {"Copy", "Save to Files", "Cancel"}, "Shared text.txt"},
                        Case{"de", {"Kopieren", "In Dateien sichern", "Abbrechen"}, "Geteilter Text.txt"}}) {
    platform::DeviceProfile profile;
    profile.language = c.language;
    platform::DeviceProfile::setForTesting(profile);
    auto sheet = std::make_shared<ActivityViewController>(std::vector<std::string>{"text"});
    screen->present(sheet, true);
    driver.settle();
    std::vector<std::string> choices;
    for (const char* choice : {"shareSheet.copy", "shareSheet.save", "shareSheet.cancel"}) {
      // A missing view or non-button yields an empty title, so the comparison fails visibly
      // instead of crashing.
      auto* button = dynamic_cast<platform::ui::Button*>(driver.findByAccessibilityId(choice));
      choices.push_back(button ? button->currentTitle() : "");
    }
    EXPECT_EQ(choices, c.choices) << c.language;
    EXPECT_TRUE(driver.tap("shareSheet.save"));
    driver.settle();
    EXPECT_TRUE(std::filesystem::exists(platform::Container::current().documentsDirectory() / c.savedAs))
        << c.language;
  }
  // Only EXPECT checks run in the loop, so this reset is always reached and later tests get the
  // default language.
  platform::DeviceProfile::resetForTesting();
}

}  // namespace
