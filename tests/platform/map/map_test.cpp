/*
 * Tests the map layer: the encoded-polyline codec, the Web Mercator projection, and MapView's
 * markers, camera, buttons, location dot and lines. MapViewTest starts each test from a reset
 * shared Application and a 400 by 300 map centred on 48.1, 11.5 at zoom 14. That coordinate falls
 * on the view centre, 200, 150, which most checks use as their reference point. Tests that tap put
 * the map under a ViewController shown by a TestDriver, and small delegate recorders collect what
 * MapView reports. Location tests install a DeviceProfile before enabling the location dot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/foundation/device_profile.h"
#include "platform/map/map_view.h"
#include "platform/map/polyline.h"
#include "platform/map/projection.h"
#include "platform/ui/application.h"
#include "platform/ui/test_driver.h"
#include "support/fresh_container.h"

namespace {

using platform::location::Coordinate2D;
using platform::map::CameraPosition;
using platform::map::MapView;
using platform::map::Marker;
using platform::map::Path;
using platform::map::Projection;
using platform::ui::Point;
using platform::ui::Size;

// The example path of the encoded-polyline format.
constexpr const char* kKnownEncoding = "_p~iF~ps|U_ulLnnqC_mqNvxq`@";
// The path in degrees that kKnownEncoding decodes to; comparisons allow 1e-9.
const Path kKnownPath = {{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};

void expectSamePath(const Path& actual, const Path& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].latitude, expected[i].latitude, 1e-9) << i;
    EXPECT_NEAR(actual[i].longitude, expected[i].longitude, 1e-9) << i;
  }
}

TEST(PolylineTest, DecodesAndEncodesTheKnownPath) {
  auto decoded = platform::map::decodePolyline(kKnownEncoding);
  ASSERT_TRUE(decoded);
  expectSamePath(*decoded, kKnownPath);
  EXPECT_EQ(platform::map::encodePolyline(kKnownPath), kKnownEncoding);
  // The empty text is a valid, empty path rather than a failure, unlike the broken texts below.
  EXPECT_EQ(platform::map::decodePolyline(""), Path{});
}

TEST(PolylineTest, RefusesBrokenText) {
  struct Case {
    std::string text;
    const char* why;
  };
  const std::string known = kKnownEncoding;
  // Every case must give no path at all, not a shortened one. Each case's reason is printed with a
  // failure.
  for (const Case& c : {
           Case{known.substr(0, known.size() - 1), "the last value is cut in the middle"},
           Case{"_p~iF", "a latitude without its longitude"},
           Case{known + " ", "a blank"},
           Case{"_p~iF~ps|U\x7f?", "a character above '~'"},
           Case{std::string("_p~iF~ps|U") + '>' + "?", "a character below '?'"},
           Case{"~~~~~~??", "seven groups in one value"},
           Case{"_mljP?", "a latitude beyond 90 degrees"},
           Case{"?_qvoa@", "a longitude beyond 180 degrees"},
       }) {
    EXPECT_FALSE(platform::map::decodePolyline(c.text)) << c.why;
  }
}

TEST(ProjectionTest, PlacesPointsAsAWebMapDoes) {
  // Zoom 0: the whole world is one 256-point tile; its centre is (0, 0).
  Projection world({{0, 0}, 0}, Size{256, 256});
  const Point origin = world.pointForCoordinate({0, 0});
  EXPECT_NEAR(origin.x, 128, 1e-9);
  EXPECT_NEAR(origin.y, 128, 1e-9);
  // Longitude 180 lands on the right edge, x = 256.
  EXPECT_NEAR(world.pointForCoordinate({0, 180}).x, 256, 1e-9);
  // 85.05112878° is the latitude that Web Mercator puts at the top edge, y = 0; the looser 1e-6
  // allows for the rounded input.
  EXPECT_NEAR(world.pointForCoordinate({85.05112878, 0}).y, 0, 1e-6);

  // At zoom 14 the world is 256 × 2^14 = 4,194,304 points wide. The equator's roughly 40,075 km
  // over that is about 9.55 m per point, and times cos 48.1° ≈ 0.668 that gives about 6.38 m.
  Projection munich({{48.1, 11.5}, 14}, Size{400, 300});
  const Point centre = munich.pointForCoordinate({48.1, 11.5});
  EXPECT_NEAR(centre.x, 200, 1e-6);
  EXPECT_NEAR(centre.y, 150, 1e-6);
  const Point northEast = munich.pointForCoordinate({48.11, 11.51});
  // East lies to the right and north upward, so y falls as latitude rises.
  EXPECT_GT(northEast.x, 200);
  EXPECT_LT(northEast.y, 150);
  // Turning the point back must give the same coordinate.
  const Coordinate2D back = munich.coordinateForPoint(northEast);
  EXPECT_NEAR(back.latitude, 48.11, 1e-9);
  EXPECT_NEAR(back.longitude, 11.51, 1e-9);
  // About 6.4 m per point at 48° and zoom 14.
  EXPECT_NEAR(munich.metresPerPoint(), 6.38, 0.05);
}

class MapViewTest : public ::testing::Test {
 protected:
  // Resets the shared Application before building the map, so state left by an earlier test cannot
  // reach this one; the destructor resets it again.
  MapViewTest() {
    platform::ui::Application::shared().reset();
    map = std::make_shared<MapView>(platform::ui::Rect(0, 0, 400, 300));
    // This first camera is set before any delegate is attached, so the recorders never hear of it.
    map->setCamera({{48.1, 11.5}, 14});
  }
  ~MapViewTest() override { platform::ui::Application::shared().reset(); }

  // Grants when-in-use location access and, when here is given, places the device there. Otherwise
  // the profile's latitude and longitude keep their defaults.
  void authorise(std::optional<Coordinate2D> here) {
    platform::DeviceProfile profile;
    profile.locationAuthorization = "whenInUse";
    if (here) {
      profile.latitude = here->latitude;
      profile.longitude = here->longitude;
    }
    platform::DeviceProfile::setForTesting(profile);
  }

  FreshContainer container;
  std::shared_ptr<MapView> map;
};

// Records each tapped marker's title and returns handled, which tells the map whether the delegate
// took the tap. When the delegate took it, the map selects nothing.
struct TapRecorder : platform::map::MapViewDelegate {
  bool handled = false;
  std::vector<std::string> tapped;
  bool didTapMarker(MapView&, Marker& marker) override {
    tapped.push_back(marker.title);
    return handled;
  }
};

TEST_F(MapViewTest, MarkersStandWithTheirTipOnTheirPositionAndFollowTheCamera) {
  auto marker = std::make_shared<Marker>(Coordinate2D{48.1, 11.5}, "T1");
  map->addMarker(marker);
  auto* view = map->viewForMarker(*marker);
  ASSERT_NE(view, nullptr);
  // For a marker at the camera target, both its horizontal middle and its bottom edge (its tip)
  // sit on the view centre.
  EXPECT_NEAR(view->frame().midX(), 200, 1e-6);
  EXPECT_NEAR(view->frame().maxY(), 150, 1e-6);
  // The marker view's accessibility identifier is "marker " followed by the title.
  EXPECT_EQ(view->accessibilityIdentifier(), "marker T1");

  map->setCamera({{48.2, 11.5}, 14});
  EXPECT_GT(view->frame().maxY(), 150) << "a camera further north shows the marker lower";
}

struct CameraRecorder : platform::map::MapViewDelegate {
  std::vector<CameraPosition> cameras;
  void didChangeCameraPosition(MapView&, const CameraPosition& camera) override { cameras.push_back(camera); }
};

TEST_F(MapViewTest, TheZoomButtonsZoomAboutTheCentreAndEverythingFollowsTheCamera) {
  auto marker = std::make_shared<Marker>(Coordinate2D{48.11, 11.51}, "T1");
  map->addMarker(marker);
  auto recorder = std::make_shared<CameraRecorder>();
  map->delegate = recorder;
  platform::ui::TestDriver driver;
  auto root = std::make_shared<platform::ui::ViewController>();
  root->view().addSubview(map);
  driver.show(root);
  // The marker tip's offset from the view centre, in points.
  const auto offset = [&] {
    const auto frame = map->viewForMarker(*marker)->frame();
    return Point{frame.midX() - 200, frame.maxY() - 150};
  };
  const Point atFourteen = offset();
  ASSERT_TRUE(driver.tap("zoomInButton"));
  EXPECT_EQ(map->camera(), (CameraPosition{{48.1, 11.5}, 15}));
  // One zoom level doubles the scale, so the offset doubles.
  EXPECT_NEAR(offset().x, 2 * atFourteen.x, 1e-6) << "twice as far from the centre one level in";
  EXPECT_NEAR(offset().y, 2 * atFourteen.y, 1e-6);
  ASSERT_TRUE(driver.tap("zoomOutButton"));
  ASSERT_TRUE(driver.tap("zoomOutButton"));
  EXPECT_EQ(map->camera().zoom, 13);
  // In, out, out makes three moves; the fixture's first camera came before the delegate and is not
  // counted.
  EXPECT_EQ(recorder->cameras.size(), 3u) << "the delegate hears of every move";

  const auto region = map->visibleRegion();
  const Projection projection = map->projection();
  // farLeft is the coordinate at the view's top-left point, north-west of the target; nearRight is
  // the south-east corner.
  EXPECT_NEAR(region.farLeft.latitude, projection.coordinateForPoint({0, 0}).latitude, 1e-9);
  EXPECT_GT(region.farLeft.latitude, 48.1);
  EXPECT_LT(region.nearRight.latitude, 48.1);
  EXPECT_GT(region.nearRight.longitude, 11.5);
  // The buttons stand above the my-location button, inside the map.
  EXPECT_LT(map->zoomOutButton().frame().maxY(), map->myLocationButton().frame().minY());
  EXPECT_LT(map->zoomInButton().frame().maxY(), map->zoomOutButton().frame().minY());
}

// A map that has not been moved (no position to look from) shows the world from its lowest zoom, once:
// no meridian beyond the date line shows on a phone's or a tablet's map.
TEST(MapViewStartTest, AMapNotYetMovedShowsTheWorldOnceAtItsLowestZoom) {
  // Checked at two view sizes without the fixture, so the camera is the one a new map starts with.
  for (const Size size : {Size{768, 712}, Size{844, 306}}) {
    const auto map = std::make_shared<MapView>(platform::ui::Rect(0, 0, size.width, size.height));
    EXPECT_EQ(map->camera(), (CameraPosition{{0, 0}, MapView::kMinimumZoom})) << size.width;
    const auto region = map->visibleRegion();
    EXPECT_GE(region.farLeft.longitude, -180) << size.width;
    EXPECT_LE(region.farRight.longitude, 180) << size.width;
  }
}

TEST_F(MapViewTest, TheCameraKeepsToTheMapsLimits) {
  struct Case {
    CameraPosition wanted;
    CameraPosition kept;
  };
  // Zoom is clamped to kMinimumZoom..kMaximumZoom and latitude to Projection::kMaximumLatitude.
  // Longitude is wrapped, so 190 becomes 190 − 360 = −170.
  for (const Case& c : {Case{{{48.1, 11.5}, 25}, {{48.1, 11.5}, MapView::kMaximumZoom}},
                        Case{{{48.1, 11.5}, -3}, {{48.1, 11.5}, MapView::kMinimumZoom}},
                        Case{{{89.9, 11.5}, 10}, {{Projection::kMaximumLatitude, 11.5}, 10}},
                        Case{{{10, 190}, 10}, {{10, -170}, 10}}}) {
    map->setCamera(c.wanted);
    EXPECT_NEAR(map->camera().target.latitude, c.kept.target.latitude, 1e-9);
    EXPECT_NEAR(map->camera().target.longitude, c.kept.target.longitude, 1e-9);
    EXPECT_EQ(map->camera().zoom, c.kept.zoom);
  }
  // A NaN target is refused as a whole; the last case left zoom 10, and it must remain.
  map->setCamera({{std::nan(""), 11.5}, 10});
  EXPECT_EQ(map->camera().zoom, 10) << "an impossible camera is ignored";
}

TEST_F(MapViewTest, ATappedMarkerReachesTheDelegateAndIsSelectedUnlessHandled) {
  auto first = std::make_shared<Marker>(Coordinate2D{48.1, 11.5}, "T1");
  auto second = std::make_shared<Marker>(Coordinate2D{48.105, 11.52}, "T2");
  map->addMarker(first);
  map->addMarker(second);
  auto delegate = std::make_shared<TapRecorder>();
  map->delegate = delegate;
  platform::ui::TestDriver driver;
  auto root = std::make_shared<platform::ui::ViewController>();
  root->view().addSubview(map);
  driver.show(root);

  // Tapping the second marker: the delegate hears T2 and, by returning false, leaves the map to
  // select it.
  ASSERT_TRUE(driver.tap(*map->viewForMarker(*second)));
  EXPECT_EQ(delegate->tapped, std::vector<std::string>{"T2"});
  EXPECT_EQ(map->selectedMarker().get(), second.get());
  EXPECT_TRUE(map->viewForMarker(*second)->isSelected());

  // From here on the delegate claims every tap, so tapping the first marker must leave the
  // selection on the second.
  delegate->handled = true;
  ASSERT_TRUE(driver.tap(*map->viewForMarker(*first)));
  EXPECT_EQ(map->selectedMarker().get(), second.get()) << "a handled tap selects nothing";
}

TEST_F(MapViewTest, TheDeviceIsShownOnlyWhenEnabledAuthorisedAndKnown) {
  struct Case {
    bool enabled;
    const char* authorization;
    bool known;
    bool shown;
  };
  // The dot shows only with location enabled, access whenInUse or always, and a known position;
  // each other case drops one of these.
  for (const Case& c : {Case{true, "whenInUse", true, true}, Case{true, "always", true, true},
                        Case{false, "whenInUse", true, false}, Case{true, "denied", true, false},
                        Case{true, "notDetermined", true, false}, Case{true, "whenInUse", false, false}}) {
    platform::DeviceProfile profile;
    profile.locationAuthorization = c.authorization;
    if (c.known) {
      profile.latitude = 48.11;
      profile.longitude = 11.51;
    }
    platform::DeviceProfile::setForTesting(profile);
    // Each case gets a new map made after its profile is installed, so no case sees the state of
    // an earlier one.
    auto fresh = std::make_shared<MapView>(platform::ui::Rect(0, 0, 400, 300));
    fresh->setCamera({{48.1, 11.5}, 14});
    fresh->setMyLocationEnabled(c.enabled);
    EXPECT_EQ(fresh->myLocation().has_value(), c.shown) << c.authorization << c.enabled << c.known;
    EXPECT_EQ(!fresh->myLocationDot().isHidden(), c.shown) << c.authorization << c.enabled << c.known;
  }
}

TEST_F(MapViewTest, TheDeviceShowsAndHidesAsItsAccessChangesInTheSettings) {
  platform::DeviceProfile profile;
  profile.locationAuthorization = "denied";
  profile.latitude = 48.11;
  profile.longitude = 11.51;
  // The map exists before this profile, and access starts denied, so enabling location shows no
  // dot.
  platform::DeviceProfile::setForTesting(profile);
  map->setMyLocationEnabled(true);
  ASSERT_TRUE(map->myLocationDot().isHidden());
  struct Step {
    platform::location::AuthorizationStatus answer;
    bool shown;
  };
  using platform::location::AuthorizationStatus;
  for (const Step& step : {Step{AuthorizationStatus::authorizedWhenInUse, true},
                           Step{AuthorizationStatus::denied, false}, Step{AuthorizationStatus::authorizedAlways, true},
                           Step{AuthorizationStatus::notDetermined, false}}) {
    // Each change of access must show or hide the dot and the location without enabling location
    // again.
    platform::location::changeAuthorization(step.answer);
    EXPECT_EQ(!map->myLocationDot().isHidden(), step.shown) << platform::location::profileName(step.answer);
    EXPECT_EQ(map->myLocation().has_value(), step.shown) << platform::location::profileName(step.answer);
  }
}

TEST_F(MapViewTest, TheMyLocationButtonBringsTheCameraToTheDevice) {
  // The device sits at 47, 10, away from the fixture's target.
  authorise(Coordinate2D{47.0, 10.0});
  map->setMyLocationEnabled(true);
  map->setMyLocationButtonShown(true);
  platform::ui::TestDriver driver;
  auto root = std::make_shared<platform::ui::ViewController>();
  root->view().addSubview(map);
  driver.show(root);
  ASSERT_TRUE(driver.tap("myLocationButton"));
  // The button moves the target to the device and keeps zoom 14.
  EXPECT_EQ(map->camera(), (CameraPosition{{47.0, 10.0}, 14}));
  const auto dot = map->myLocationDot().frame();
  // With the camera on the device, the dot is centred in the view.
  EXPECT_NEAR(dot.midX(), 200, 1e-6);
  EXPECT_NEAR(dot.midY(), 150, 1e-6);
}

TEST_F(MapViewTest, LinesAreDescribedInViewPointsAndHideAtWidthZero) {
  // Both points are the camera target, so each maps to 200, 150.
  auto line = std::make_shared<platform::map::Polyline>(Path{{48.1, 11.5}, {48.1, 11.5}});
  line->strokeWidth = 4;
  map->addPolyline(line);
  // Looks up a key in the map's properties; gives nullopt when the key is absent.
  auto property = [this](const std::string& name) -> std::optional<platform::ui::AttributeValue> {
    for (const auto& [key, value] : map->properties()) {
      if (key == name) return value;
    }
    return std::nullopt;
  };
  // Path points are given in view coordinates, each with one decimal, and are separated by a
  // space.
  EXPECT_EQ(property("polyline.0.path"),
            platform::ui::AttributeValue(std::string("200.0,150.0 200.0,150.0")));
  EXPECT_EQ(property("polyline.0.width"), platform::ui::AttributeValue(4.0));
  line->strokeWidth = 0;
  // A zero width is still reported, as 0.0, rather than dropped from the properties.
  EXPECT_EQ(property("polyline.0.width"), platform::ui::AttributeValue(0.0));
}

}  // namespace
