/*
 * Tests a local directions service with Google-style replies. The free function directions takes
 * origin and destination as "latitude,longitude" texts and returns JSON with a status, routes,
 * legs holding distance and duration values, and an encoded overview polyline, which the tests
 * decode with the platform's polyline decoder. The last test starts the service on a loopback port
 * and sends it real HTTP requests, checking the Host names it answers.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <string>

#include "platform/map/polyline.h"
#include "tools/local_directions/local_directions_service.h"

namespace {

using local_directions::directions;

TEST(LocalDirectionsTest, ARouteRunsFromOriginToDestinationWithItsLengthAndTime) {
  // The destination has a space after its comma and is still read as a place, since the status
  // must be OK.
  const auto reply = directions("48.1,11.5", "48.2, 11.7");
  ASSERT_EQ(reply["status"], "OK");
  const auto& route = reply["routes"][0];
  auto path = platform::map::decodePolyline(route["overview_polyline"]["points"].get<std::string>());
  ASSERT_TRUE(path);
  // Ten or more points shows the path is more than a straight segment between the two ends.
  ASSERT_GE(path->size(), 10u);
  EXPECT_NEAR(path->front().latitude, 48.1, 1e-5);
  EXPECT_NEAR(path->front().longitude, 11.5, 1e-5);
  EXPECT_NEAR(path->back().latitude, 48.2, 1e-5);
  EXPECT_NEAR(path->back().longitude, 11.7, 1e-5);
  const auto& leg = route["legs"][0];
  const long metres = leg["distance"]["value"];
  const long seconds = leg["duration"]["value"];
  // Longer than the straight line (about 18.4 km), but not absurdly so; at 60 km/h.
  EXPECT_GT(metres, 18'400);
  EXPECT_LT(metres, 30'000);
  // Duration follows from length at 60 km/h, that is 16.7 m/s: 20,000 m gives 20,000 × 3.6 / 60 =
  // 1,200 s, with one second allowed for rounding.
  EXPECT_NEAR(seconds, metres * 3.6 / 60, 1);
}

TEST(LocalDirectionsTest, TheSamePlaceHasARouteOfNoLength) {
  // "48.10,11.50" is the origin written with trailing zeros, so sameness is by number, not by
  // text.
  for (const char* destination : {"48.1,11.5", "48.10,11.50"}) {
    const auto reply = directions("48.1,11.5", destination);
    ASSERT_EQ(reply["status"], "OK") << destination;
    const auto& leg = reply["routes"][0]["legs"][0];
    EXPECT_EQ(leg["distance"]["value"], 0);
    EXPECT_EQ(leg["duration"]["value"], 0);
    auto path =
        platform::map::decodePolyline(reply["routes"][0]["overview_polyline"]["points"].get<std::string>());
    ASSERT_TRUE(path);
    EXPECT_NEAR(path->front().latitude, 48.1, 1e-5);
    EXPECT_NEAR(path->back().longitude, 11.5, 1e-5);
  }
}

TEST(LocalDirectionsTest, BadPlacesAreRefused) {
  struct Case {
    const char* origin;
    const char* destination;
    const char* status;
  };
  // The cases are an empty text, a single number, a latitude over 90, three numbers, NaN and a
  // number with trailing letters; each gives INVALID_REQUEST and no routes.
  for (const Case& c :
       {Case{"", "48.1,11.5", "INVALID_REQUEST"}, Case{"48.1", "48.1,11.5", "INVALID_REQUEST"},
        Case{"91,0", "48.1,11.5", "INVALID_REQUEST"}, Case{"48.1,11.5,3", "0,0", "INVALID_REQUEST"},
        Case{"nan,0", "0,0", "INVALID_REQUEST"}, Case{"48.1x,11.5", "0,0", "INVALID_REQUEST"}}) {
    const auto reply = directions(c.origin, c.destination);
    EXPECT_EQ(reply["status"], c.status) << c.origin << " → " << c.destination;
    EXPECT_TRUE(reply["routes"].empty());
  }
}

TEST(LocalDirectionsTest, ServesLoopbackNamesOnly) {
  local_directions::LocalDirectionsService service;
  httplib::Client client("127.0.0.1", service.port());
  // %2C is the encoded comma, so the query parameters reach the service in the same form the
  // direct calls use.
  auto answer = client.Get("/maps/api/directions/json?origin=48.1%2C11.5&destination=48.2%2C11.7");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(nlohmann::json::parse(answer->body)["status"], "OK");
  auto link = client.Get("/maps?q=48.1,11.5");
  ASSERT_TRUE(link);
  // The link page shows the place's coordinates with six decimals.
  EXPECT_NE(link->body.find("48.100000, 11.500000"), std::string::npos);

  // Same port and path, but a Host header naming another machine.
  auto foreign =
      client.Get("/maps/api/directions/json?origin=1,1&destination=2,2", {{"Host", "evil.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  // Three requests reached the service, but only one of them is counted.
  EXPECT_EQ(service.requestCount(), 1);
}

}  // namespace
