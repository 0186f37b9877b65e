/*
 * Checks that AnalyticsHelper::logEvent hands exactly one event to the telemetry AnalyticsClient
 * per call, named by its event name, with the category and value under "category" and "value" in
 * its parameters and an absent value kept as JSON null. Each event is also appended to the
 * client's event file as one JSON line of {"event", "parameters"}, and that file lies inside the
 * test's fresh container.
 */
#include "FTQ/app/AnalyticsHelper.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/telemetry/outside_clients.h"
#include "support/fresh_container.h"

namespace ftq {
namespace {

using platform::telemetry::AnalyticsClient;

class AnalyticsHelperTest : public ::testing::Test {
 protected:
  // Runs before each test body, so loggedEvents and the event file hold only that test's events.
  AnalyticsHelperTest() { AnalyticsClient::resetForTesting(); }
  // Gives the client's event file a root of its own; the last test checks the file lies under it.
  FreshContainer container;
};

TEST_F(AnalyticsHelperTest, SendsOneEventWithCategoryAndValue) {
  AnalyticsHelper::logEvent("GPS", "Record_GPS_Coords", 0);
  const auto events = AnalyticsClient::loggedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "Record_GPS_Coords");
  EXPECT_EQ(events[0].parameters, (nlohmann::json{{"category", "GPS"}, {"value", 0}}));
}

TEST_F(AnalyticsHelperTest, NumberedNamesAndAnAbsentValue) {
  AnalyticsHelper::logEvent("PhotoManagement", "Photos_Send_" + std::to_string(12), std::nullopt);
  const auto events = AnalyticsClient::loggedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "Photos_Send_12");
  // at() would throw if the key were missing, so the absent value is still written, as null.
  EXPECT_TRUE(events[0].parameters.at("value").is_null());
}

TEST_F(AnalyticsHelperTest, EventsAreAppendedAsJsonLinesInTheContainer) {
  AnalyticsHelper::logEvent("Assesment", "Notes_Per_Assesment_3", 0);
  AnalyticsHelper::logEvent("Treatment", "Heatmap_Selected", 0);
  std::ifstream file(AnalyticsClient::eventFile());
  ASSERT_TRUE(file);
  std::string first;
  std::string second;
  std::getline(file, first);
  std::getline(file, second);
  EXPECT_EQ(nlohmann::json::parse(first),
            (nlohmann::json{{"event", "Notes_Per_Assesment_3"},
                            {"parameters", {{"category", "Assesment"}, {"value", 0}}}}));
  EXPECT_EQ(nlohmann::json::parse(second).at("event"), "Heatmap_Selected");
  // The file is one line per event, in call order, under the container's root.
  EXPECT_TRUE(AnalyticsClient::eventFile().string().starts_with(container.root().string()));
}

}  // namespace
}  // namespace ftq
