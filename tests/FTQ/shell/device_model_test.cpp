/*
 * Checks modelForMachineIdentifier's mapping from machine strings to Model values, the round trip
 * between each Model and its raw name, and deviceModel. deviceModel reads the running machine from
 * uname and, on a simulator processor, the SIMULATOR_MODEL_IDENTIFIER variable.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <set>
#include <string>

#include "FTQ/shell/DeviceModel.h"

namespace ftq {
namespace {

TEST(DeviceModel, MachineIdentifiersMapToTheirModels) {
  struct Case {
    const char* machine;
    std::optional<std::string_view> simulated;
    std::string_view expected;
  };
  // Identifiers match exactly. On x86_64 or i386 the simulated identifier is looked up instead,
  // and an unknown or absent one gives "simulator/sandbox". On a device identifier, the simulated
  // value is ignored.
  const Case cases[] = {
      {"iPhone7,2", std::nullopt, "iPhone 6"},
      {"iPhone7,1", std::nullopt, "iPhone 6 Plus"},
      {"iPod7,1", std::nullopt, "iPod 6"},
      {"iPod9,1", std::nullopt, "iPod 7"},
      {"iPhone5,3", std::nullopt, "iPhone 5C"},
      {"iPhone5,2", std::nullopt, "iPhone 5"},
      {"iPad4,1", std::nullopt, "iPad Air "},
      {"iPad13,7", std::nullopt, "iPad Pro 11\" 3nd gen"},
      {"iPad8,12", std::nullopt, "iPad Pro 4 12.9\""},
      {"Watch5,12", std::nullopt, "Apple Watch Special Edition"},
      {"AppleTV11,1", std::nullopt, "Apple TV 4K 2gen"},
      {"iPhone14,2", std::nullopt, "?unrecognized?"},  // a device introduced later
      {"iphone7,2", std::nullopt, "?unrecognized?"},   // identifiers are matched exactly
      {"", std::nullopt, "?unrecognized?"},
      {"x86_64", "iPhone12,1", "iPhone 11"},
      {"i386", "iPad7,3", "iPad Pro 10.5\""},
      {"x86_64", "iPhone99,9", "simulator/sandbox"},
      {"x86_64", std::nullopt, "simulator/sandbox"},
      {"iPhone7,2", "iPhone12,1", "iPhone 6"},  // the variable only matters on the simulator
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawValue(modelForMachineIdentifier(c.machine, c.simulated)), c.expected) << c.machine;
  }
}

TEST(DeviceModel, RawValuesAreDistinctAndRoundTrip) {
  std::set<std::string_view> seen;
  // Walks the enumerators as consecutive integers from 0 through unrecognized, checking that each
  // raw name is unique and maps back to its model.
  for (int i = 0; i <= static_cast<int>(Model::unrecognized); ++i) {
    const auto model = static_cast<Model>(i);
    EXPECT_TRUE(seen.insert(rawValue(model)).second) << rawValue(model);
    EXPECT_EQ(modelFromRawValue(rawValue(model)), model);
  }
  EXPECT_EQ(seen.size(), 75u);
  // Raw names match whole, trailing space included, so "iPad Air" without it finds nothing.
  EXPECT_EQ(modelFromRawValue("iPad Air"), std::nullopt);
  EXPECT_EQ(modelFromRawValue("iPad Air "), Model::iPadAir);
}

TEST(DeviceModel, TheRunningMachineIsReadFromUnameAndTheEnvironment) {
  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  const std::string machine = system.machine;
  const bool simulatorProcessor = machine == "x86_64" || machine == "i386";
  const char* saved = getenv("SIMULATOR_MODEL_IDENTIFIER");
  // Saved here and restored below, so the variable is left as the test found it.
  const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;

  unsetenv("SIMULATOR_MODEL_IDENTIFIER");
  // The expected model depends on the host's processor: a simulator processor gives simulator or
  // the mapped model, and anything else gives unrecognized.
  EXPECT_EQ(deviceModel(), simulatorProcessor ? Model::simulator : Model::unrecognized);
  setenv("SIMULATOR_MODEL_IDENTIFIER", "iPhone12,1", 1);
  EXPECT_EQ(deviceModel(), simulatorProcessor ? Model::iPhone11 : Model::unrecognized);

  if (original) {
    setenv("SIMULATOR_MODEL_IDENTIFIER", original->c_str(), 1);
  } else {
    unsetenv("SIMULATOR_MODEL_IDENTIFIER");
  }
}

}  // namespace
}  // namespace ftq
