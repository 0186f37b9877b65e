/*
 * Checks the trial-locations flow from the selector to the map. It covers newest-first ordering,
 * pick toggling, card layout, spoken scrolling and numbers, and the permission prompt. On the map
 * it covers which GPS codes become marks, how the map follows permission answers given in the
 * settings, and drawing routes. Route tests include late and stale replies, failures and
 * out-of-range numbers, and a real local directions service. It ends with the share text and the
 * share sheet.
 */
#include <gmock/gmock.h>

#include "trial_locations_fixture.h"

#include "platform/foundation/permission_answers.h"

namespace ftq::testing {
namespace {

using platform::ui::Color;
using platform::ui::IndexPath;
using ::testing::ElementsAre;

// Encoded overview lines the scripted service returns for A's and B's destinations. The Directions
// tests give their expected points to expectPath.
constexpr const char* kRouteA = "_p~iF~ps|U_ulLnnqC";
constexpr const char* kRouteB = "_p~iF~ps|U_mqNvxq`@";

// The points the directions service meant by each line.
void expectPath(const platform::map::Path& path, const std::vector<std::pair<double, double>>& points) {
  // The sizes are asserted first, so the loop never indexes past either list.
  ASSERT_EQ(path.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(path[i].latitude, points[i].first, 1e-9) << i;
    EXPECT_NEAR(path[i].longitude, points[i].second, 1e-9) << i;
  }
}

// ---- The location selector ----

TEST_F(TrialLocationsTest, SelectorListsNewestFirstAndNextFollowsThePicks) {
  // Stored out of date order (offsets 0, 2, 1), so the list must be sorted by date, not by
  // insertion.
  store("OLD", "");
  store("NEW", "", 2);
  store("MID", "", 1);
  auto screen = showSelector();
  ASSERT_EQ(screen->assessments.size(), 3u);
  EXPECT_EQ(screen->assessments[0]->trialNumber(), "NEW");
  EXPECT_EQ(screen->assessments[2]->trialNumber(), "OLD");
  auto* first = dynamic_cast<AssessmentLocationSelectorCell*>(cards(*screen).visibleCell(IndexPath{0, 0}));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->uiAssessmentNameLabel.lock()->text(), "NEW");
  // "Ass1" comes from the default order "1".
  EXPECT_EQ(first->uiAssessmentNumLabel.lock()->text(), "Ass1");
  EXPECT_EQ(first->uiAssessmentSequenceLabel.lock()->text(), "1");
  EXPECT_FALSE(first->uiAssessmentDateLabel.lock()->text().empty());
  EXPECT_TRUE(nextButton(*screen).isHidden());

  struct Step {
    int row;
    bool nextShown;
  };
  // Pick 0 shows Next, and pick 2 keeps it. Picking 0 again unpicks it but leaves 2. Picking 2
  // again leaves nothing, so Next is hidden and disabled.
  for (const Step& step : {Step{0, true}, Step{2, true}, Step{0, true}, Step{2, false}}) {
    ASSERT_TRUE(pick(*screen, step.row));
    EXPECT_EQ(!nextButton(*screen).isHidden(), step.nextShown) << step.row;
    EXPECT_EQ(nextButton(*screen).isEnabled(), step.nextShown) << step.row;
  }
  EXPECT_TRUE(screen->haveSelectedCell.empty());
}

TEST_F(TrialLocationsTest, NextHandsThePicksToTheMapAndBackKeepsThem) {
  // Offset i makes T2 the newest, so it is row 0. GPS codes run from 48.1,11.0 to 48.1,11.2.
  for (int i = 0; i < 3; ++i) store("T" + std::to_string(i), "48.1,11." + std::to_string(i), i);
  auto* map = openMap({0, 2});
  ASSERT_NE(map, nullptr);
  // haveSelectedCell is keyed by the row as text. In an ordered map, begin and rbegin give "0" and
  // "2".
  EXPECT_THAT(
      (std::vector<std::string>{map->haveSelectedCell.begin()->first, map->haveSelectedCell.rbegin()->first}),
      ElementsAre("0", "2"));
  EXPECT_EQ(map->haveSelectedCell.at("2"), selector->assessments[2]);

  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();
  ASSERT_EQ(driver.visibleViewController(), selector.get());
  for (int row : {0, 2}) {
    // Going back keeps the picks: both cards stay yellow and Next stays visible.
    EXPECT_EQ(cards(*selector).visibleCell(IndexPath{0, row})->backgroundColor(), Color::yellow()) << row;
  }
  EXPECT_FALSE(nextButton(*selector).isHidden());
}

TEST_F(TrialLocationsTest, ThreeCardsStandInARowAtAnyWidth) {
  for (int i = 0; i < 4; ++i) store("T" + std::to_string(i), "", i);
  auto screen = showSelector();
  auto& collection = cards(*screen);
  // The screen turns or the window changes: the cards follow the screen's width.
  for (double screenWidth : {screen->view().bounds().width(), 540.0, 1040.0}) {
    auto frame = screen->view().frame();
    frame.size.width = screenWidth;
    screen->view().setFrame(frame);
    driver.settle();
    const double width = collection.bounds().width();
    const auto cell = collection.frameForItem(IndexPath{0, 2});
    ASSERT_TRUE(cell) << width;
    // Three cards fill the width with 20 points left between them. At width 540 each card is (540
    // − 20) / 3 ≈ 173.33.
    EXPECT_NEAR(cell->width(), (width - 20) / 3, 1e-9) << width;
    EXPECT_NEAR(cell->height(), 80, 1e-9);
    EXPECT_NEAR(cell->maxX(), width, 1e-6) << "the third card ends at the right edge";
    EXPECT_GT(collection.frameForItem(IndexPath{0, 3})->minY(), cell->maxY())
        << "the fourth starts a new row";
  }
}

TEST_F(TrialLocationsTest, SpokenScrollsAndNumbersMoveAndPick) {
  // Offsets 30 − i make T0 the newest, so row r holds Tr.
  for (int i = 0; i < 30; ++i) store("T" + std::to_string(i), "", 30 - i);
  auto screen = showSelector();
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  auto say = [&](const char* command) {
    // speechRecognized reports whether it stored a command. Only then does handleVoiceCommand
    // carry it out.
    const bool stored = screen->speechRecognized(speechWord(*keys, command), "");
    if (stored) screen->handleVoiceCommand();
    return stored;
  };
  const auto visible = cards(*screen).indexPathsForVisibleItems();
  ASSERT_EQ(visible.back().row, 11) << "four rows of three cards show";
  EXPECT_EQ(screen->currentIndexPathrow, 6);
  EXPECT_EQ(screen->lowestIndexPath, 6);

  struct Step {
    const char* command;
    int row;
  };
  // A scroll moves the current row by nine (6 to 15 and back). "up" at row 6 stays at 6. "down"
  // steps through 15 and 24 to 27, and a further "down" stays at 27.
  for (const Step& step : {Step{"scrolldown", 15}, Step{"scrollup", 6}, Step{"up", 6}, Step{"down", 15},
                           Step{"down", 24}, Step{"down", 27}, Step{"down", 27}}) {
    // The match latch is closed before each command. A second later it reads 0 again.
    sharedSpeechController().matchCount = 1;
    EXPECT_TRUE(say(step.command)) << step.command;
    EXPECT_EQ(screen->currentIndexPathrow, step.row) << step.command;
    driver.advance(1.0);
    EXPECT_EQ(sharedSpeechController().matchCount, 0) << "the latch opens a second later";
  }
  EXPECT_TRUE(cards(*screen).visibleCell(IndexPath{0, 27})) << "the current row is in view";

  // Spoken numbers count cards from 1, so "29" picks row 28. It returns false because nothing is
  // stored as a command.
  EXPECT_FALSE(screen->speechRecognized("29", ""));
  EXPECT_TRUE(screen->haveSelectedCell.contains("28")) << "a spoken number picks that card";
  EXPECT_FALSE(nextButton(*screen).isHidden());
  // "31" and "0" fall outside the thirty cards, so they pick nothing.
  EXPECT_FALSE(screen->speechRecognized("31", ""));
  EXPECT_FALSE(screen->speechRecognized("0", ""));
  EXPECT_EQ(screen->haveSelectedCell.size(), 1u);
  EXPECT_FALSE(screen->speechRecognized("", "29"));
  EXPECT_TRUE(screen->haveSelectedCell.empty()) << "the same number again unpicks it";
}

TEST_F(TrialLocationsTest, SelectorAsksForTheLocationEachTimeItAppears) {
  useLocation("notDetermined");
  auto screen = showSelector();
  // In this environment a yes at the system prompt gives always-authorized access.
  EXPECT_TRUE(platform::location::system_prompt::isShowing());
  platform::location::system_prompt::answer(true);
  EXPECT_EQ(platform::location::LocationManager::authorizationStatus(),
            platform::location::AuthorizationStatus::authorizedAlways);
}

// ---- Marks ----

TEST_F(TrialLocationsTest, MarksComeFromUsableGpsCodesInRowOrder) {
  struct Case {
    const char* gpsCode;
    bool marked;
  };
  // The cases cover surrounding spaces, which are accepted, and tab or newline, which are
  // rejected. They also reject hex, NaN, infinity, latitude above 90, longitude above 180 and a
  // trailing letter. Extra or empty fields still mark the point.
  const std::vector<Case> cases = {
      {"48.1 , 11.5", true},  {"", false},
      {"48.1,", false},       {"abc,def", false},
      {"nan,11.5", false},    {"inf,11.5", false},
      {"91,11.5", false},     {"48.1,180.5", false},
      {"48.1,11.5,3", true},  {"-33.9, 151.2", true},
      {"48.1x,11.5", false},  {",48.2,,11.6", true},
      {"\t48.1,11.5", false}, {"48.1,\n11.5", false},
      {"0x1A,11.5", false},   {"48.1,0x1p3", false},
      {"+48.1,11.5", true},
  };
  // Newest first, so row r holds case r.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Seventeen cases, all with order "7". Offsets count down, so case 0 is the newest and sits in
    // row 0.
    store("T" + std::to_string(i), cases[i].gpsCode, static_cast<double>(cases.size() - i), "7");
  }
  std::vector<int> rows(cases.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  auto* map = openMap(rows);
  ASSERT_NE(map, nullptr);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Titles are the trial plus the order, as in "T07" or "T107". Row keys are text, so this also
    // checks that "10" follows "9".
    if (cases[i].marked) expected.push_back("T" + std::to_string(i) + "7");
  }
  std::vector<std::string> titles;
  for (const auto& mark : map->mapMarks) titles.push_back(mark.address);
  EXPECT_EQ(titles, expected) << "row 10 comes after row 9; only the whole text, blanks removed, counts";
  EXPECT_DOUBLE_EQ(map->mapMarks[0].latitude, 48.1);
  EXPECT_DOUBLE_EQ(map->mapMarks[0].longtitude, 11.5);
  // The marked cases are 0, 8, 9, 11 and 16. Index 3 is case 11, ",48.2,,11.6", so its latitude is
  // 48.2.
  EXPECT_DOUBLE_EQ(map->mapMarks[3].latitude, 48.2);
  EXPECT_DOUBLE_EQ(map->mapMarks.back().latitude, 48.1);
  EXPECT_EQ(map->mapMarks[0].name, "Assessment - T0_Ass 7_14DAA");
  auto mapView = map->uiMapView.lock();
  ASSERT_EQ(mapView->markers().size(), expected.size());
  EXPECT_EQ(mapView->markers()[1]->title, expected[1]);
}

TEST_F(TrialLocationsTest, WithoutLocationPermissionNoMarkersAndNoCamera) {
  store("T1", "48.1,11.5");
  // Access is denied after storing, before the map opens.
  useLocation("denied");
  auto* map = openMap({0});
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->mapMarks.empty());
  EXPECT_TRUE(map->uiMapView.lock()->markers().empty());
  EXPECT_FALSE(map->camera);
}

TEST_F(TrialLocationsTest, TheOpenMapFollowsTheLocationAnswersGivenInTheSettings) {
  using platform::location::AuthorizationStatus;
  struct Case {
    const char* name;
    const char* atOpening;
    std::vector<AuthorizationStatus> answers;
    bool allowedAtLast;
  };
  store("A", "48.1,11.5", 1);
  store("B", "48.2,11.6", 0);
  const platform::map::CameraPosition atTheDevice{{kDeviceLatitude, kDeviceLongitude}, 14};
  for (const Case& c : {
           Case{"refused, then allowed", "denied", {AuthorizationStatus::authorizedWhenInUse}, true},
           Case{"refused, and again", "denied", {AuthorizationStatus::denied}, false},
           Case{"allowed, then withdrawn", "whenInUse", {AuthorizationStatus::denied}, false},
           Case{"refused, allowed, withdrawn, allowed always",
                "denied",
                {AuthorizationStatus::authorizedWhenInUse, AuthorizationStatus::denied,
                 AuthorizationStatus::authorizedAlways},
                true},
       }) {
    SCOPED_TRACE(c.name);
    // Each case starts with no remembered location answer, so earlier cases don't carry over.
    platform::permission_answers::forget("location");
    useLocation(c.atOpening);
    auto* map = openMap({0, 1});
    ASSERT_NE(map, nullptr);
    auto mapView = map->uiMapView.lock();
    // Only "whenInUse" counts as allowed when the map opens.
    const bool allowedAtOpening = std::string(c.atOpening) == "whenInUse";
    for (AuthorizationStatus answer : c.answers) answerInSettings(answer);

    EXPECT_EQ(driver.visibleAs<TreatmentLocationVC>(), map);
    // In these cases, more than one answer always includes an allow.
    const bool everAllowed = allowedAtOpening || c.allowedAtLast || c.answers.size() > 1;
    // The trials, once shown, stay: they are the stored positions, not the device's.
    ASSERT_EQ(mapView->markers().size(), everAllowed ? 2u : 0u);
    EXPECT_EQ(map->mapMarks.size(), mapView->markers().size()) << "each trial once";
    EXPECT_EQ(map->camera.has_value(), everAllowed);
    if (everAllowed) {
      EXPECT_EQ(mapView->camera(), atTheDevice);
    }
    // The device's dot follows only the latest answer.
    EXPECT_EQ(!mapView->myLocationDot().isHidden(), c.allowedAtLast);
    if (!everAllowed) continue;
    for (const auto& marker : mapView->markers()) {
      EXPECT_TRUE(driver.isOnScreen(*mapView->viewForMarker(*marker)));
    }
    const auto asked = directions.requests().size();
    ASSERT_TRUE(tapMarker("A1"));
    deliverReplies();
    // Counts requests before the tap. Only a map allowed at the end asks for a route.
    EXPECT_EQ(directions.requests().size(), asked + (c.allowedAtLast ? 1 : 0))
        << "a route is asked from the device only while its position may be used";
  }
}

TEST_F(TrialLocationsTest, TheMapLooksFromTheDevice) {
  store("T1", "48.1,11.5");
  auto* map = openMap({0});
  ASSERT_NE(map, nullptr);
  auto mapView = map->uiMapView.lock();
  // The camera centres on the device at zoom 14.
  EXPECT_EQ(mapView->camera(), (platform::map::CameraPosition{{kDeviceLatitude, kDeviceLongitude}, 14}));
  EXPECT_TRUE(mapView->isMyLocationEnabled());
  EXPECT_TRUE(mapView->isMyLocationButtonShown());
  EXPECT_TRUE(mapView->clearsContextBeforeDrawing());
  EXPECT_TRUE(driver.isOnScreen(*mapView->viewForMarker(*mapView->markers()[0])));
}

// ---- Directions ----

TEST(TrialLocationTexts, DurationAndDistance) {
  struct Case {
    std::int64_t value;
    const char* duration;
    const char* distance;
  };
  for (const Case& c :
       {Case{3725, "Duration: 0 d, 1 h, 2 mins, 5 secs by car", "Total Distance: 3.725 Km"},
        Case{90061, "Duration: 1 d, 1 h, 1 mins, 1 secs by car", "Total Distance: 90.061 Km"},
        Case{5000, "Duration: 0 d, 1 h, 23 mins, 20 secs by car", "Total Distance: 5.0 Km"},
        Case{12345, "Duration: 0 d, 3 h, 25 mins, 45 secs by car", "Total Distance: 12.345 Km"},
        Case{0, "Duration: 0 d, 0 h, 0 mins, 0 secs by car", "Total Distance: 0.0 Km"}}) {
    EXPECT_EQ(TreatmentLocationVC::durationText(c.value), c.duration);
    EXPECT_EQ(TreatmentLocationVC::distanceText(c.value), c.distance);
  }
}

// A is the newer, so it is row 0. Its destination gets route A with 12345 m and 3725 s. B gets
// route B with 5000 m and 90061 s. Marker titles are trial plus order, "A1" and "B1".
class Directions : public TrialLocationsTest {
 protected:
  Directions() {
    store("A", "48.1,11.5", 2);
    store("B", "48.2,11.6", 1);
    directions.setAnswer([](const std::string&, const std::string& destination) {
      return ScriptedDirections::Reply{200, destination == "48.1,11.5"
                                                ? ScriptedDirections::route(kRouteA, 12345, 3725)
                                                : ScriptedDirections::route(kRouteB, 5000, 90061)};
    });
    map = openMap({0, 1});
  }

  TreatmentLocationVC* map = nullptr;
};

TEST_F(Directions, ATapDrawsTheRouteFromTheDeviceWithItsTexts) {
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  EXPECT_THAT(directions.requests(), ElementsAre("48.1,11.5"));
  EXPECT_EQ(text(map->uiNavigationResultLabel), "Duration: 0 d, 1 h, 2 mins, 5 secs by car");
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 12.345 Km");
  ASSERT_EQ(map->routePolylines.size(), 1u);
  EXPECT_EQ(map->routePolylines[0]->strokeWidth, 4);
  EXPECT_EQ(map->routePolylines[0]->strokeColor, Color::blue());
  expectPath(map->routePolylines[0]->path, {{38.5, -120.2}, {40.7, -120.95}});
  EXPECT_EQ(map->uiMapView.lock()->polylines().size(), 1u);
}

TEST_F(Directions, EachNewRouteHidesThePreviousOne) {
  for (const char* marker : {"A1", "B1", "A1"}) {
    ASSERT_TRUE(tapMarker(marker));
    deliverReplies();
  }
  // Older routes are hidden by setting their width to 0, not removed. The texts belong to the last
  // tap, A.
  ASSERT_EQ(map->routePolylines.size(), 3u);
  EXPECT_EQ(map->routePolylines[0]->strokeWidth, 0);
  EXPECT_EQ(map->routePolylines[1]->strokeWidth, 0);
  EXPECT_EQ(map->routePolylines[2]->strokeWidth, 4);
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 12.345 Km");
}

TEST_F(Directions, ALateReplyToAnEarlierTapLosesToTheNewerOne) {
  // A's request is held, so B's reply arrives first. A's reply, released afterward, must not
  // replace B's route or texts.
  directions.hold("48.1,11.5");
  ASSERT_TRUE(tapMarker("A1"));
  ASSERT_TRUE(tapMarker("B1"));
  directions.release();
  deliverReplies();
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 5.0 Km");
  EXPECT_EQ(text(map->uiNavigationResultLabel), "Duration: 1 d, 1 h, 1 mins, 1 secs by car");
  ASSERT_EQ(map->routePolylines.size(), 1u);
  expectPath(map->routePolylines[0]->path, {{38.5, -120.2}, {41.052, -125.703}});
}

TEST_F(Directions, NoReplyReachesAMapThatWasLeft) {
  // Once the map is popped, the weak pointer expires. The held reply released afterward must reach
  // nothing, and the selector stays on screen.
  std::weak_ptr<platform::ui::ViewController> left = map->sharedAs<platform::ui::ViewController>();
  directions.hold("48.1,11.5");
  ASSERT_TRUE(tapMarker("A1"));
  ASSERT_TRUE(driver.tap("backButton"));
  driver.settle();
  EXPECT_TRUE(left.expired());
  directions.release();
  deliverReplies();
  EXPECT_EQ(driver.visibleViewController(), selector.get());
}

// A route runs from where the device was: withdrawn access takes it off the map with its texts, as it takes
// the device's dot, and a reply still on its way draws nothing. Allowed again, a tap draws a new one.
TEST_F(Directions, WithdrawnAccessTakesTheRouteAndItsTextsAway) {
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  ASSERT_EQ(map->routePolylines.size(), 1u);
  // B's request is still held when access is withdrawn, so its reply arrives after the denial.
  directions.hold("48.2,11.6");
  ASSERT_TRUE(tapMarker("B1"));
  answerInSettings(platform::location::AuthorizationStatus::denied);
  directions.release();
  deliverReplies();
  auto mapView = map->uiMapView.lock();
  ASSERT_EQ(mapView->polylines().size(), 1u);
  EXPECT_EQ(mapView->polylines()[0]->strokeWidth, 0);
  EXPECT_EQ(text(map->uiNavigationResultLabel), "");
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "");
  EXPECT_EQ(mapView->markers().size(), 2u) << "the trials stay";

  answerInSettings(platform::location::AuthorizationStatus::authorizedWhenInUse);
  EXPECT_EQ(mapView->polylines()[0]->strokeWidth, 0) << "the old route stays gone";
  ASSERT_TRUE(tapMarker("B1"));
  deliverReplies();
  ASSERT_EQ(mapView->polylines().size(), 2u);
  EXPECT_EQ(mapView->polylines()[1]->strokeWidth, 4);
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 5.0 Km");
}

TEST_F(Directions, FailuresLeaveTheLastRouteAndTexts) {
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  struct Case {
    ScriptedDirections::Reply reply;
    const char* what;
  };
  // Every case, including a 500 status with an OK body, keeps A's route visible and A's texts.
  for (const Case& c :
       {Case{{200, R"({"status":"ZERO_RESULTS","routes":[]})"}, "no route"},
        Case{{200, R"({"status":"OVER_QUERY_LIMIT","routes":[]})"}, "a refusal"},
        Case{{200, R"({"routes":[]})"}, "no routes and no status"},
        Case{{200, R"({"status":"OK","routes":[{"legs":[]}]})"}, "a route without legs"},
        Case{{500, R"({"status":"OK"})"}, "a server error"}, Case{{200, "<html>"}, "not JSON"}}) {
    directions.setAnswer([&c](const std::string&, const std::string&) { return c.reply; });
    ASSERT_TRUE(tapMarker("B1"));
    deliverReplies();
    EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 12.345 Km") << c.what;
    EXPECT_EQ(text(map->uiNavigationResultLabel), "Duration: 0 d, 1 h, 2 mins, 5 secs by car") << c.what;
    ASSERT_EQ(map->routePolylines.size(), 1u) << c.what;
    EXPECT_EQ(map->routePolylines[0]->strokeWidth, 4) << c.what;
  }
}

// A reply's length and time beyond any whole number the screen counts in read as none given, as a missing
// one does; a fraction is cut off.
TEST_F(Directions, ALengthOrTimeBeyondAnyWholeNumberReadsAsNone) {
  struct Case {
    const char* distance;
    const char* duration;
    const char* distanceText;
    const char* durationText;
  };
  // 1e30 and 9.3e18 are beyond the 64-bit integer limit (about 9.22e18), so they read as 0.
  // 12345.9 and 3725.5 are cut to 12345 and 3725.
  for (const Case& c : {Case{"1e30", "-7e25", "Total Distance: 0.0 Km", "Duration: 0 d, 0 h, 0 mins, 0 secs by car"},
                        Case{"9.3e18", "-9.3e18", "Total Distance: 0.0 Km", "Duration: 0 d, 0 h, 0 mins, 0 secs by car"},
                        Case{"12345.9", "3725.5", "Total Distance: 12.345 Km", "Duration: 0 d, 1 h, 2 mins, 5 secs by car"}}) {
    const std::string reply = std::string(R"({"status":"OK","routes":[{"overview_polyline":{"points":")") + kRouteB +
                              R"("},"legs":[{"distance":{"value":)" + c.distance + R"(},"duration":{"value":)" +
                              c.duration + "}}]}]}";
    directions.setAnswer([reply](const std::string&, const std::string&) { return ScriptedDirections::Reply{200, reply}; });
    ASSERT_TRUE(tapMarker("B1"));
    deliverReplies();
    EXPECT_EQ(text(map->uiTotalDistanceLabel), c.distanceText) << c.distance;
    EXPECT_EQ(text(map->uiNavigationResultLabel), c.durationText) << c.duration;
  }
}

TEST_F(Directions, AnEmptyOrBrokenLineStillChangesTheTexts) {
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  directions.setAnswer([](const std::string&, const std::string&) {
    return ScriptedDirections::Reply{200, ScriptedDirections::route("", 5000, 60)};
  });
  ASSERT_TRUE(tapMarker("B1"));
  deliverReplies();
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 5.0 Km");
  ASSERT_EQ(map->routePolylines.size(), 1u);
  // An empty line changes the texts but adds no polyline.
  EXPECT_EQ(map->routePolylines[0]->strokeWidth, 4) << "an empty line leaves the previous route visible";

  directions.setAnswer([](const std::string&, const std::string&) {
    return ScriptedDirections::Reply{200, ScriptedDirections::route("_p~iF~ps|", 7000, 60)};
  });
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  EXPECT_EQ(text(map->uiTotalDistanceLabel), "Total Distance: 7.0 Km");
  // A broken line adds nothing, yet the previous route is still hidden.
  ASSERT_EQ(map->routePolylines.size(), 1u) << "a broken line adds nothing";
  EXPECT_EQ(map->routePolylines[0]->strokeWidth, 0);
}

TEST_F(TrialLocationsTest, WithoutADevicePositionATapAsksNothing) {
  store("A", "48.1,11.5");
  // With no device position there is no camera, and a tap sends no request.
  useLocation("whenInUse", /*deviceKnown=*/false);
  auto* map = openMap({0});
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(map->camera);
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  EXPECT_TRUE(directions.requests().empty());
}

TEST_F(TrialLocationsTest, TheLocalDirectionsServiceAnswersTheRealRequest) {
  local_directions::LocalDirectionsService service;
  // Points the map at the real local service instead of the scripted one. The route must start
  // near the device and end at the trial.
  pointDirectionsAt(service.port());
  store("A", "48.1,11.5");
  auto* map = openMap({0});
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(tapMarker("A1"));
  deliverReplies();
  EXPECT_EQ(service.requestCount(), 1);
  ASSERT_EQ(map->routePolylines.size(), 1u);
  EXPECT_NEAR(map->routePolylines[0]->path.front().latitude, kDeviceLatitude, 1e-5);
  EXPECT_NEAR(map->routePolylines[0]->path.back().latitude, 48.1, 1e-5);
  EXPECT_THAT(text(map->uiTotalDistanceLabel), ::testing::StartsWith("Total Distance: "));
}

// ---- Sharing ----

TEST_F(TrialLocationsTest, ShareSendsEachNameAboveItsOwnLink) {
  store("A", "48.1,11.5", 2);
  store("B", "-33.9,151.25", 1);
  auto* map = openMap({0, 1});
  ASSERT_NE(map, nullptr);
  const std::string a = map->mapMarks[0].name;
  const std::string b = map->mapMarks[1].name;
  // Each mark's name is followed by its link line on the maps.test host, with every line ending in
  // a newline.
  EXPECT_EQ(map->shareText(),
            a + "\nhttp://maps.test/maps?q=48.1,11.5\n" + b + "\nhttp://maps.test/maps?q=-33.9,151.25\n");

  ASSERT_TRUE(driver.tap("shareButton"));
  driver.settle();
  auto* sheet = driver.visibleAs<platform::ui::ActivityViewController>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->items(), std::vector<std::string>{map->shareText()});
  EXPECT_EQ(sheet->subject(), platform::ui::localizedText("FTQ Assessment Locations"));
  const auto events = platform::telemetry::AnalyticsClient::loggedEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "Share_Location_Selected");
  EXPECT_EQ(events.back().parameters["category"], "TrialLocation");
  // Copying puts the same text on the pasteboard and closes the sheet, leaving the map on screen.
  ASSERT_TRUE(driver.tap("shareSheet.copy"));
  driver.settle();
  EXPECT_EQ(platform::ui::Pasteboard::general().string(), map->shareText());
  EXPECT_EQ(driver.visibleViewController(), map);
}

TEST_F(TrialLocationsTest, ShareWithoutMarksOffersAnEmptyText) {
  store("A", "");
  auto* map = openMap({0});
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(driver.tap("shareButton"));
  driver.settle();
  auto* sheet = driver.visibleAs<platform::ui::ActivityViewController>();
  ASSERT_NE(sheet, nullptr);
  // With no marks, the sheet still gets one item, an empty text.
  EXPECT_EQ(sheet->items(), std::vector<std::string>{""});
}

TEST_F(TrialLocationsTest, SpokenShareAndCancelOpenAndCloseTheSheet) {
  store("A", "48.1,11.5");
  auto* map = openMap({0});
  ASSERT_NE(map, nullptr);
  const auto keys = loadSpeechKeys();
  ASSERT_TRUE(keys);
  auto word = [&](const char* command) { return speechWord(*keys, command); };
  // "share" returns false yet opens the sheet. "cancel", even as the second argument, closes it
  // and returns true.
  EXPECT_FALSE(map->speechRecognized(word("share"), ""));
  driver.settle();
  ASSERT_NE(driver.visibleAs<platform::ui::ActivityViewController>(), nullptr);
  EXPECT_TRUE(map->speechRecognized("", word("cancel")));
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), map);
  EXPECT_TRUE(map->speechRecognized(word("cancel"), "")) << "nothing to close: the map stays";
  driver.settle();
  EXPECT_EQ(driver.visibleViewController(), map);
}

}  // namespace
}  // namespace ftq::testing
