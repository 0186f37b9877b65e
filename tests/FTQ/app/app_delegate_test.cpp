/*
 * Tests the application delegate through AppFixture. At launch it keeps the screen awake, starts
 * the usage report client, gives the map services their key and configures the analytics client,
 * in that order, each call recorded in CallJournal. Its readers of user defaults and bundle info
 * are also tested: the conditions-of-use check, the saved sign-in email and the display name,
 * along with how openURL is passed on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/telemetry/outside_clients.h"
#include "platform/ui/application.h"

namespace ftq::testing {
namespace {

using namespace platform::telemetry;

class LaunchTest : public AppFixture {
 protected:
  // Clears the journal and the three outside clients and fixes the process arguments, so each
  // check sees only what one launch adds.
  LaunchTest() {
    CallJournal::shared().clear();
    UsageReportClient::resetForTesting();
    MapServices::resetForTesting();
    AnalyticsClient::resetForTesting();
    platform::ProcessInfo::shared().setArguments({"ftq", "--port=0"});
  }
};

TEST_F(LaunchTest, KeepsTheScreenAwakeAndStartsTheThreeOutsideClientsInOrder) {
  platform::ui::Application::shared().setIdleTimerDisabled(false);
  EXPECT_TRUE(delegate.didFinishLaunching());

  EXPECT_TRUE(platform::ui::Application::shared().isIdleTimerDisabled());

  EXPECT_EQ(CallJournal::shared().calls(),
            (std::vector<std::string>{"UsageReportClient.start", "MapServices.provideAPIKey",
                                      "AnalyticsClient.configure"}));
  EXPECT_EQ(UsageReportClient::services(),
            (std::vector<UsageReportService>{UsageReportService::Analytics, UsageReportService::Crashes}));
  const std::string secret = UsageReportClient::appSecret();
  // Only the secret's shape is checked: 36 characters with hyphens at 8, 13, 18 and 23.
  ASSERT_EQ(secret.size(), 36u);  // a GUID: 8-4-4-4-12 hexadecimal digits
  for (std::size_t hyphen : {8u, 13u, 18u, 23u}) EXPECT_EQ(secret[hyphen], '-');
  // value_or("") turns an absent key into size 0, so the check fails rather than throws.
  EXPECT_EQ(MapServices::apiKey().value_or("").size(), 39u);
}

TEST_F(LaunchTest, AppendsTheDebugSwitchBeforeTheAnalyticsClientReadsIt) {
  delegate.didFinishLaunching();
  EXPECT_EQ(platform::ProcessInfo::shared().arguments(),
            (std::vector<std::string>{"ftq", "--port=0", AnalyticsClient::kDebugLaunchArgument}));
  EXPECT_TRUE(AnalyticsClient::isDebugEnabled());
}

// Launch must leave the store file uncreated.
TEST_F(LaunchTest, OpensNoStoreAtLaunch) {
  delegate.didFinishLaunching();
  EXPECT_FALSE(std::filesystem::exists(storeFile()));
}

// With both bundle values removed the journal still shows all three calls, so launch does not stop
// at a missing secret or key.
TEST_F(LaunchTest, AWrongSecretStillLaunches) {
  platform::Bundle::main().setInfoValueForTesting("FTQUsageReportSecret", std::nullopt);
  platform::Bundle::main().setInfoValueForTesting("FTQMapAPIKey", std::nullopt);
  EXPECT_TRUE(delegate.didFinishLaunching());
  EXPECT_EQ(CallJournal::shared().calls().size(), 3u);
}

// The conditions of use are accepted when the stored version text equals the bundle's short version.
struct ConditionsCase {
  const char* name;
  std::optional<std::string> stored;
  std::optional<std::string> bundleVersion;
  bool accepted;
  // When true, the case expects exactly one console line, "defaults savedString: " followed by the
  // stored text; every case that sets it has a stored text.
  bool writesConsoleLine;
};

// Lets gtest name a failing case by its name instead of printing its bytes.
void PrintTo(const ConditionsCase& c, std::ostream* out) { *out << c.name; }

class ConditionsOfUseTest : public AppFixture, public ::testing::WithParamInterface<ConditionsCase> {};

TEST_P(ConditionsOfUseTest, ComparesTheVersionTexts) {
  const auto& c = GetParam();
  auto& defaults = platform::UserDefaults::standard();
  // With no stored text nothing is written, so the default stays absent.
  if (c.stored) defaults.set("COUAcceptedVersion", *c.stored);
  platform::Bundle::main().setInfoValueForTesting(
      "CFBundleShortVersionString",
      c.bundleVersion ? std::optional<platform::PropertyList>(*c.bundleVersion) : std::nullopt);

  platform::console::beginCapture();
  const bool accepted = delegate.isConditionsOfUseAccepted();
  const auto lines = platform::console::endCapture();

  EXPECT_EQ(accepted, c.accepted);
  if (c.writesConsoleLine) {
    EXPECT_EQ(lines, std::vector<std::string>{"defaults savedString: " + *c.stored});
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

// The cases show a plain text comparison: "1.2" against "1.2.0" fails, and "v1" against "V1" fails
// because case counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionsOfUseTest,
    ::testing::Values(ConditionsCase{"nothingStored", std::nullopt, "1.2", false, false},
                      ConditionsCase{"textNotNumber", "1.2", "1.2.0", false, true},
                      ConditionsCase{"equal", "1.2.0", "1.2.0", true, true},
                      ConditionsCase{"noBundleVersion", "1.2.0", std::nullopt, false, true},
                      ConditionsCase{"caseMatters", "v1", "V1", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored number 3.1 against the bundle's text "3.1" is not accepted, since only a stored text is
// compared.
TEST_F(AppFixture, ConditionsOfUseIgnoreAStoredNonText) {
  platform::UserDefaults::standard().set("COUAcceptedVersion", 3.1);
  platform::Bundle::main().setInfoValueForTesting("CFBundleShortVersionString", platform::PropertyList("3.1"));
  EXPECT_FALSE(delegate.isConditionsOfUseAccepted());
}

TEST_F(AppFixture, SavedLoginEmailIsEmptyUntilWritten) {
  EXPECT_EQ(delegate.savedLoginEmail(), "");
  platform::UserDefaults::standard().set("LoginEmail", "anna.berg@corporate.example");
  EXPECT_EQ(delegate.savedLoginEmail(), "anna.berg@corporate.example");
}

TEST_F(AppFixture, DisplayNameComesFromTheBundleWhenItIsText) {
  EXPECT_EQ(delegate.appDisplayName(), "FTQ");
  platform::Bundle::main().setInfoValueForTesting("CFBundleDisplayName", platform::PropertyList(7));
  // A number under CFBundleDisplayName gives no name, the same as the key being absent.
  EXPECT_EQ(delegate.appDisplayName(), std::nullopt);
  platform::Bundle::main().setInfoValueForTesting("CFBundleDisplayName", std::nullopt);
  EXPECT_EQ(delegate.appDisplayName(), std::nullopt);
}

TEST_F(AppFixture, OpenURLGoesToTheSignInHandlerWhenThereIsOne) {
  // Without a handler openURL answers false; with one it passes the whole address on and returns
  // the handler's answer.
  EXPECT_FALSE(delegate.openURL("signin.example.fieldtrials.ftq://auth?code=1"));
  std::string received;
  delegate.signInRedirectHandler = [&](const std::string& url) {
    received = url;
    return true;
  };
  EXPECT_TRUE(delegate.openURL("signin.example.fieldtrials.ftq://auth?code=1"));
  EXPECT_EQ(received, "signin.example.fieldtrials.ftq://auth?code=1");
}

}  // namespace
}  // namespace ftq::testing
