#include <gtest/gtest.h>

#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/kit/CustomYesOnlyAlertVC.h"
#include "FTQ/shell/BrandVC.h"
#include "FTQ/shell/ShellClasses.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/ui/application.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "support/foreign_log.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

namespace fs = std::filesystem;

// The application as it starts: its classes, a delegate the shell is connected to, the store opened at
// launch and the start screen shown, on a device speaking `language`.
class StoreNoticeTest : public ::testing::Test {
 protected:
  StoreNoticeTest() {
    registerApplicationClasses();
    platform::ui::Application::shared().reset();
    AppDelegate::setShared(&delegate);
    connectShellToDelegate(delegate);
  }
  ~StoreNoticeTest() override { AppDelegate::setShared(nullptr); }

  fs::path documents() const { return container.root() / "Documents"; }

  void startOn(const char* language) {
    platform::DeviceProfile::setForTesting(platform::DeviceProfile{.language = language});
    delegate.persistentStoreCoordinator();
    driver.show(platform::ui::Storyboard::load("Main")->instantiateInitialViewController());
    driver.settle();
  }

  // The message of the notice on screen; empty when none is.
  std::string noticeOnScreen() const {
    auto* notice = driver.visibleAs<CustomYesOnlyAlertVC>();
    return notice && notice->uiContentLabel ? notice->uiContentLabel->text() : "";
  }

  FreshContainer container;
  AppDelegate delegate;
  platform::ui::TestDriver driver;
};

struct Language {
  const char* language;
  const char* notTakenIn;
};

void PrintTo(const Language& c, std::ostream* out) {
  *out << c.language;
}

class StoreNoticeLanguageTest : public StoreNoticeTest, public ::testing::WithParamInterface<Language> {};

// A log set aside when the store opens is told on the first screen, in the device's language: that the
// changes kept beside the store were not taken in, and the file they are kept in. It is told once.
TEST_P(StoreNoticeLanguageTest, ALogSetAsideAtTheOpenIsToldOnTheFirstScreen) {
  {
    AppDelegate earlierRun;
    AppDelegate::setShared(&earlierRun);
    storeAssessments(earlierRun, {"1"});
  }
  AppDelegate::setShared(&delegate);
  ASSERT_TRUE(
      platform::writeFileAtomically(documents() / "VRDCoreData.sqlite-wal", foreignLog(container.root())));
  startOn(GetParam().language);

  const std::string notice = noticeOnScreen();
  EXPECT_NE(notice.find(GetParam().notTakenIn), std::string::npos) << notice;
  EXPECT_NE(notice.find("VRDCoreData.sqlite-wal.damaged-1"), std::string::npos) << notice;
  ASSERT_TRUE(driver.tap("yesButton"));
  driver.settle();
  EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr);
  EXPECT_EQ(noticeOnScreen(), "");
  EXPECT_TRUE(delegate.takeStoreNotices().empty()) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Languages, StoreNoticeLanguageTest,
                         ::testing::Values(Language{"en", "were not taken in"},
                                           Language{"de", "wurden nicht übernommen"}),
                         [](const auto& info) { return std::string(info.param.language); });

TEST_F(StoreNoticeTest, AStoreOpenedWithItsOwnLogTellsNothing) {
  {
    AppDelegate earlierRun;
    AppDelegate::setShared(&earlierRun);
    storeAssessments(earlierRun, {"1"});
  }
  AppDelegate::setShared(&delegate);
  startOn("en");
  EXPECT_NE(driver.visibleAs<BrandVC>(), nullptr);
  EXPECT_EQ(noticeOnScreen(), "");
}

}  // namespace
}  // namespace ftq::testing
