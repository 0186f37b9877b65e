#include "platform/web/host_options.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform::web {
namespace {

TEST(HostOptionsTest, ReadsPortBindAndSceneAndLeavesOtherArgumentsAlone) {
  struct Case {
    std::vector<std::string> arguments;
    std::string bindAddress;
    int port;
    std::optional<SceneReference> scene;
  };
  // The scene splits at its first colon, so "iPad:Plot:Table" gives "iPad" and "Plot:Table".
  // "-NSDebug YES" is skipped without error.
  const std::vector<Case> cases = {
      {{"ftq"}, "127.0.0.1", 8080, std::nullopt},
      {{"ftq", "--port", "9000"}, "127.0.0.1", 9000, std::nullopt},
      {{"ftq", "--port=0", "--bind", "0.0.0.0"}, "0.0.0.0", 0, std::nullopt},
      {{"ftq", "-NSDebug", "YES", "--scene", "Main:HomeVC"},
       "127.0.0.1",
       8080,
       SceneReference{"Main", "HomeVC"}},
      {{"ftq", "--scene=iPad:Plot:Table"}, "127.0.0.1", 8080, SceneReference{"iPad", "Plot:Table"}},
  };
  for (const auto& c : cases) {
    HostOptions options = HostOptions::parse(c.arguments);
    EXPECT_EQ(options.bindAddress, c.bindAddress);
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.scene, c.scene);
    EXPECT_FALSE(options.help);
  }
  EXPECT_TRUE(HostOptions::parse({"ftq", "--help"}).help);
}

TEST(HostOptionsTest, ServingBeyondThisMachineIsWarnedOf) {
  // Loopback addresses, "localhost" and the default bind give no warning.
  for (const char* address : {"127.0.0.1", "127.0.0.2", "::1", "localhost"}) {
    EXPECT_FALSE(HostOptions::parse({"ftq", "--bind", address}).networkWarning()) << address;
  }
  EXPECT_FALSE(HostOptions::parse({"ftq"}).networkWarning());
  // The wildcard, LAN and link-local addresses each warn, and the text must carry the address, the
  // phrase and the port.
  for (const char* address : {"0.0.0.0", "192.168.1.20", "::", "fe80::1"}) {
    auto warning = HostOptions::parse({"ftq", "--bind", address, "--port", "9000"}).networkWarning();
    ASSERT_TRUE(warning) << address;
    EXPECT_NE(warning->find(address), std::string::npos) << *warning;
    EXPECT_NE(warning->find("anyone on that network"), std::string::npos) << *warning;
    EXPECT_NE(warning->find("9000"), std::string::npos) << *warning;
  }
}

TEST(HostOptionsTest, ReadsThePhotosToSeedTakingTheCountAfterTheLastColon) {
  EXPECT_FALSE(HostOptions::parse({"ftq"}).seedPhotos);
  // The count comes after the last colon, so "Trial: 2024:12" gives the album "Trial: 2024" and
  // the count 12.
  auto options = HostOptions::parse({"ftq", "--seed-photos", "Trial: 2024:12"});
  ASSERT_TRUE(options.seedPhotos);
  EXPECT_EQ(options.seedPhotos->album, "Trial: 2024");
  EXPECT_EQ(options.seedPhotos->count, 12);
  // A count of 1000 is accepted, while 0 and 1001 are refused below.
  EXPECT_EQ(HostOptions::parse({"ftq", "--seed-photos=FTQ:1000"}).seedPhotos->count, 1000);
}

TEST(HostOptionsTest, ReadsTheMailServerOfTheStandInAccount) {
  EXPECT_FALSE(HostOptions::parse({"ftq"}).mailServer);
  // A URL with an smtp or smtps scheme is kept as given. A bare host:port or an http URL is
  // refused below.
  EXPECT_EQ(HostOptions::parse({"ftq", "--mail-server", "smtp://127.0.0.1:2525"}).mailServer,
            "smtp://127.0.0.1:2525");
  EXPECT_EQ(HostOptions::parse({"ftq", "--mail-server=smtps://mail.example:465"}).mailServer,
            "smtps://mail.example:465");
}

TEST(HostOptionsTest, RefusesFaultyValuesNamingTheOption) {
  // Each case has a faulty value: a port that is missing, not a number, above 65535, negative or
  // followed by other characters. The rest are an empty bind, a scene without a colon or with an
  // empty half, a bad photo count, and a mail server with no scheme or a wrong one.
  const std::vector<std::vector<std::string>> cases = {
      {"ftq", "--port"},
      {"ftq", "--port", "http"},
      {"ftq", "--port", "70000"},
      {"ftq", "--port", "-1"},
      {"ftq", "--port", "80x"},
      {"ftq", "--bind="},
      {"ftq", "--scene", "Main"},
      {"ftq", "--scene", ":HomeVC"},
      {"ftq", "--scene", "Main:"},
      {"ftq", "--seed-photos", "FTQ"},
      {"ftq", "--seed-photos", ":4"},
      {"ftq", "--seed-photos=FTQ:0"},
      {"ftq", "--seed-photos", "FTQ:1001"},
      {"ftq", "--seed-photos", "FTQ:4x"},
      {"ftq", "--mail-server", "127.0.0.1:2525"},
      {"ftq", "--mail-server=http://127.0.0.1:2525"},
  };
  for (const auto& arguments : cases) {
    try {
      HostOptions::parse(arguments);
      ADD_FAILURE() << arguments[1] << " was taken";
    } catch (const std::invalid_argument& error) {
      // The second argument is always the option, and it is cut at '=' so "--bind=" is looked for
      // as "--bind".
      std::string option = arguments[1].substr(0, arguments[1].find('='));
      EXPECT_NE(std::string(error.what()).find(option), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace platform::web
