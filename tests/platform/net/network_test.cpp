/*
 * Tests NetworkMonitor, which reads the network status from the DeviceProfile, whether set in
 * memory for the test or read from device.json in the container. changeNetworkStatus tells
 * observers only of real changes and writes the new status back into the profile file without
 * touching its other fields. Also tests OpenedURLFeed, which hands over URLs opened through
 * Application. Each test runs in its own FreshContainer.
 */
#include <gtest/gtest.h>

#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/net/network_monitor.h"
#include "platform/net/opened_url_feed.h"
#include "platform/ui/application.h"
#include "support/fresh_container.h"

using platform::DeviceProfile;
using platform::net::NetworkMonitor;
using platform::net::NetworkStatus;

namespace {

TEST(NetworkMonitorTest, ReadsTheStatusFromTheDeviceProfile) {
  FreshContainer container;
  struct Case {
    const char* profile;
    NetworkStatus status;
    bool reachable;
  };
  // The profile's strings "wifi", "cellular" and "none" map to the three statuses; only "none" is
  // unreachable.
  for (const Case& c : {Case{"wifi", NetworkStatus::reachableViaWiFi, true},
                        Case{"cellular", NetworkStatus::reachableViaCellular, true},
                        Case{"none", NetworkStatus::notReachable, false}}) {
    DeviceProfile profile;
    profile.networkStatus = c.profile;
    DeviceProfile::setForTesting(profile);
    NetworkMonitor monitor;
    EXPECT_EQ(monitor.currentStatus(), c.status) << c.profile;
    EXPECT_EQ(monitor.isReachable(), c.reachable) << c.profile;
  }
}

TEST(NetworkMonitorTest, ReadsTheProfileFileOfTheContainer) {
  FreshContainer container;
  // Clears the in-memory profile so the monitor has to fall back to device.json in the container.
  DeviceProfile::resetForTesting();
  DeviceProfile profile;
  profile.networkStatus = "cellular";
  ASSERT_TRUE(profile.writeFile(container.root() / "device.json"));
  EXPECT_EQ(NetworkMonitor().currentStatus(), NetworkStatus::reachableViaCellular);
}

TEST(NetworkMonitorTest, ChangeIsAnnouncedOnceAndKeptInTheProfile) {
  FreshContainer container;
  DeviceProfile start;
  start.language = "de";
  DeviceProfile::setForTesting(start);
  NetworkMonitor monitor;
  std::vector<NetworkStatus> heard;
  auto token = monitor.observeChanges([&heard](NetworkStatus status) { heard.push_back(status); });

  platform::net::changeNetworkStatus(NetworkStatus::notReachable);
  // Repeating the same status is not a change, so observers hear notReachable once.
  platform::net::changeNetworkStatus(NetworkStatus::notReachable);
  platform::net::changeNetworkStatus(NetworkStatus::reachableViaCellular);

  EXPECT_EQ(heard, (std::vector{NetworkStatus::notReachable, NetworkStatus::reachableViaCellular}));
  EXPECT_EQ(monitor.currentStatus(), NetworkStatus::reachableViaCellular);
  EXPECT_EQ(DeviceProfile::current().language, "de") << "the rest of the profile stays";
  auto written = DeviceProfile::fromJSON(platform::readFile(container.root() / "device.json").value_or(""));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->networkStatus, "cellular");

  // Dropping the token ends the observation; the change that follows must not reach `heard`.
  token.reset();
  platform::net::changeNetworkStatus(NetworkStatus::reachableViaWiFi);
  EXPECT_EQ(heard.size(), 2u) << "a dropped token hears nothing";
}

TEST(OpenedURLFeedTest, HandsEachOpenedURLOverOnce) {
  FreshContainer container;
  auto& application = platform::ui::Application::shared();
  // Resetting first keeps URLs opened by earlier tests out of this feed; the reset at the end does
  // the same for later ones.
  application.reset();
  platform::net::OpenedURLFeed feed;
  EXPECT_TRUE(feed.takeNewURLs().empty());

  application.openURL("https://www.corporate.example/conditions-of-use");
  application.openURL("https://www.corporate.example/imprint");
  EXPECT_EQ(feed.takeNewURLs(), (std::vector<std::string>{"https://www.corporate.example/conditions-of-use",
                                                          "https://www.corporate.example/imprint"}));
  // Taking empties the feed, so a second take with nothing new opened returns nothing.
  EXPECT_TRUE(feed.takeNewURLs().empty());

  application.openURL("https://www.corporate.example/privacy-statement-app");
  EXPECT_EQ(feed.takeNewURLs(),
            (std::vector<std::string>{"https://www.corporate.example/privacy-statement-app"}));
  application.reset();
}

}  // namespace
