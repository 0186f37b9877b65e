/*
 * Shows the positions of the picked assessments as markers on a map, draws a driving route from
 * the device to a tapped marker and shares the positions as text. Loading sets up the map and,
 * once location access is granted, collects the marks from `haveSelectedCell` and adds their
 * markers; `didChangeAuthorization` does that later if access comes after loading, and
 * `trialsShown_` keeps it to a single run. A marker tap builds a directions request, a fresh HTTP
 * client fetches the reply, and `showRoute` draws its line and fills the duration and distance
 * labels. `hideTheRoute` drops the client, so a late reply cannot redraw. Spoken commands map onto
 * the same back and share paths.
 */
#include "FTQ/library/TreatmentLocationVC.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <variant>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/location/location_manager.h"
#include "platform/ui/activity_view_controller.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"

namespace ftq {

using platform::ui::Object;
namespace location = platform::location;
namespace map = platform::map;

namespace {

// The zoom the camera uses when it is centred on the device.
constexpr double kZoomAtDevice = 14;
constexpr double kRouteWidth = 4;
constexpr const char* kDirectionsPath = "/maps/api/directions/json?";

// An info key that is missing or holds empty text both give the fallback, so the result is never
// empty unless the fallback is.
std::string infoText(const char* key, const char* fallback) {
  auto value = platform::Bundle::main().infoString(key);
  return value && !value->empty() ? *value : fallback;
}

// A decimal number in the C locale, the whole text and nothing else: no leading tab or line break, no
// hexadecimal form (both of which strtod would take).
std::optional<double> parseDecimal(std::string_view text) {
  // `from_chars` takes no leading '+', so one is stripped here; a second one is refused, so "++1"
  // gives nothing while "+12.5" gives 12.5 and "12.5x" gives nothing because the parse stops
  // before the end.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Only spaces go: " 48.1 " becomes "48.1", while a tab stays and then fails `parseDecimal`.
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The decimal row number of a selection key; keys that are not numbers go last, in text order.
std::pair<std::int64_t, std::string> rowOrder(const std::string& key) {
  // Pairs compare the number first and the text second, so "9" (9) sorts before "10" (10), and "x"
  // (INT64_MAX, "x") sorts after every numeric key.
  return {platform::parseStrictInteger(key).value_or(INT64_MAX), key};
}

// The value under a path of keys and indexes, or nothing when the path does not exist.
const nlohmann::json* lookUp(const nlohmann::json& root,
                             const std::vector<std::variant<const char*, std::size_t>>& path) {
  // Each key step needs an object holding that key and each index step needs an array long enough;
  // the checks come before indexing, so a missing step returns null instead of reading an absent
  // element.
  const nlohmann::json* node = &root;
  for (const auto& step : path) {
    if (const auto* key = std::get_if<const char*>(&step)) {
      if (!node->is_object() || !node->contains(*key)) return nullptr;
      node = &(*node)[*key];
    } else {
      const std::size_t index = std::get<std::size_t>(step);
      if (!node->is_array() || node->size() <= index) return nullptr;
      node = &(*node)[index];
    }
  }
  return node;
}

// Null, a string or any other non-number gives 0, which the labels then show as zero time or
// distance.
std::int64_t wholeNumber(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number()) return 0;
  if (value->is_number_float()) {
    // A number no whole number holds (beyond ±2^63) reads as none given, as an infinite one does.
    const double number = value->get<double>();
    const double bound = std::ldexp(1.0, 63);
    // Floats are truncated toward zero, so 1234.7 becomes 1234 and -0.9 becomes 0.
    return std::isfinite(number) && number > -bound && number < bound ? static_cast<std::int64_t>(number) : 0;
  }
  // An unsigned value above INT64_MAX is clamped to INT64_MAX rather than wrapping to a negative
  // number.
  return value->is_number_unsigned()
             ? static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), INT64_MAX))
             : value->get<std::int64_t>();
}

}  // namespace

// Binds the storyboard's outlet and action names to members, so the strings must match those in
// the storyboard.
void TreatmentLocationVC::registerClass() {
  platform::ui::registerClass<TreatmentLocationVC>("TreatmentLocationVC", "ScreenBase")
      .outlet("uiTotalDistanceLabel", &TreatmentLocationVC::uiTotalDistanceLabel)
      .outlet("uiNavigationResultLabel", &TreatmentLocationVC::uiNavigationResultLabel)
      .outlet("uiMapView", &TreatmentLocationVC::uiMapView)
      .outlet("uiBackBtn", &TreatmentLocationVC::uiBackBtn)
      .outlet("uiShareBtn", &TreatmentLocationVC::uiShareBtn)
      .action("clickBack:", &TreatmentLocationVC::clickBack)
      .action("shareLocation:", &TreatmentLocationVC::shareLocation);
}

// The base URL is the scheme, "://", the host and the directions path, each of the first two read
// from the info keys with a fallback; the parameters are appended to it for each request.
TreatmentLocationVC::TreatmentLocationVC()
    : baseURLDirections(infoText(kDirectionsSchemeKey, "https") + "://" +
                        infoText(kDirectionsHostKey, "maps.example-maps.test") + kDirectionsPath) {}

// `setUpMap` runs first so the markers from `showTrials` land on a map that already has its tiles
// and camera set up.
void TreatmentLocationVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  setUpMap();
  showTrials();
  // Without location access the map waits for it: the person may allow it in the settings and come back.
  locationManager.delegate = sharedAs<location::LocationManagerDelegate>();
}

// Losing access hides any route and its texts. The first grant after loading centres the camera
// only when none was set, then adds the markers.
void TreatmentLocationVC::didChangeAuthorization(location::LocationManager&, location::AuthorizationStatus status) {
  if (!location::isAuthorized(status)) hideTheRoute();
  if (trialsShown_) return;
  if (auto mapView = uiMapView.lock(); mapView && !camera) lookFromTheDevice(*mapView);
  showTrials();
}

// The flag is set before the map view is checked, so if the view is gone the marks are collected
// but no markers are added.
void TreatmentLocationVC::showTrials() {
  if (trialsShown_ || !location::isAuthorized(location::LocationManager::authorizationStatus())) return;
  trialsShown_ = true;
  collectMarks();
  auto mapView = uiMapView.lock();
  if (!mapView) return;
  for (const auto& mark : mapMarks) {
    mapView->addMarker(
        std::make_shared<map::Marker>(location::Coordinate2D{mark.latitude, mark.longtitude}, mark.address));
  }
}

void TreatmentLocationVC::hideTheRoute() {
  httpSessionManager.reset();  // a reply still on its way would draw it again
  // Only the newest polyline can be visible, and it is hidden by a zero stroke width rather than
  // removed from the map.
  if (!routePolylines.empty()) routePolylines.back()->strokeWidth = 0;
  for (const auto* outlet : {&uiNavigationResultLabel, &uiTotalDistanceLabel}) {
    if (auto label = outlet->lock()) label->setText("");
  }
}

void TreatmentLocationVC::viewWillAppear(bool animated) {
  // Runs on every appearance, so the button borders and voice commands come back after each return
  // to this screen.
  ScreenBase::viewWillAppear(animated);
  styleButtons();
  takeVoiceCommands(AfterAcceptedCommand::nothing);
}

void TreatmentLocationVC::viewDidDisappear(bool animated) {
  ScreenBase::viewDidDisappear(animated);
  // With the camera cleared, a later grant of access centres the map on the device again.
  camera.reset();
}

void TreatmentLocationVC::styleButtons() {
  for (const auto* outlet : {&uiBackBtn, &uiShareBtn}) {
    if (auto button = outlet->lock()) {
      button->layer().borderWidth = 2.0;
      button->layer().borderColor = platform::ui::Color::white();
    }
  }
}

void TreatmentLocationVC::setUpMap() {
  // Both access levels are asked for; the map view may be gone, but the requests still go out.
  locationManager.requestAlwaysAuthorization();
  locationManager.requestWhenInUseAuthorization();
  auto mapView = uiMapView.lock();
  if (!mapView) return;
  // A missing tile key gives an empty template.
  mapView->setTileURLTemplate(platform::Bundle::main().infoString(kMapTileURLKey).value_or(""));
  lookFromTheDevice(*mapView);
  // Without a known position the rest still runs: the position the browser sends later shows, and a
  // marker tap then asks for the route.
  mapView->setMyLocationEnabled(true);
  mapView->setMyLocationButtonShown(true);
  mapView->delegate = sharedAs<TreatmentLocationVC>();
  mapView->setClearsContextBeforeDrawing(true);
}

// The camera moves only when the device position is known and access is granted; the position is
// kept in `camera` so later grants do not move it again.
void TreatmentLocationVC::lookFromTheDevice(map::MapView& mapView) {
  const auto here = locationManager.location();
  if (!here || !location::isAuthorized(location::LocationManager::authorizationStatus())) return;
  camera = map::CameraPosition{here->coordinate, kZoomAtDevice};
  mapView.setCamera(*camera);
}

std::optional<MarkInfo> TreatmentLocationVC::markFor(const Assessment& assessment) {
  // A missing code is treated as empty text, which yields no pieces and so no mark.
  const std::string code = assessment.gpsCode().value_or("");
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Splits on commas and drops empty pieces: "48.1,,11.5" gives ["48.1", "11.5"]. Running to
  // `start == size` lets the last piece, after the final comma, be read too.
  while (start <= code.size()) {
    const std::size_t comma = std::min(code.find(',', start), code.size());
    if (comma > start) pieces.push_back(code.substr(start, comma - start));
    start = comma + 1;
  }
  // The first two pieces are latitude and longitude; any further pieces are ignored.
  if (pieces.size() < 2) return std::nullopt;
  const auto latitude = parseDecimal(withoutBlanks(pieces[0]));
  const auto longitude = parseDecimal(withoutBlanks(pieces[1]));
  if (!latitude || !longitude || !location::isValidCoordinate({*latitude, *longitude})) return std::nullopt;
  MarkInfo mark;
  mark.address = assessment.assessmentID().value_or("");
  mark.latitude = *latitude;
  mark.longtitude = *longitude;
  // The title joins the localized table and assessment words with the trial number, order and DAA
  // number, each empty when missing.
  mark.name = platform::ui::localizedText("aSSTable") + " - " + assessment.trialNumber().value_or("") + "_" +
              platform::ui::localizedText("ass") + " " + assessment.assessmentOrder().value_or("") + "_" +
              assessment.daaNumber().value_or("") + "DAA";
  return mark;
}

void TreatmentLocationVC::collectMarks() {
  if (!location::isAuthorized(location::LocationManager::authorizationStatus())) return;
  // The map's entries are copied into a vector so they can be sorted by row.
  std::vector<std::pair<std::string, std::shared_ptr<Assessment>>> picked(haveSelectedCell.begin(),
                                                                          haveSelectedCell.end());
  // In the order of the selector's rows ("10" after "9").
  std::sort(picked.begin(), picked.end(),
            [](const auto& a, const auto& b) { return rowOrder(a.first) < rowOrder(b.first); });
  // Null assessments and codes that do not parse leave no mark, so the list can be shorter than
  // the selection.
  for (const auto& [key, assessment] : picked) {
    if (!assessment) continue;
    if (auto mark = markFor(*assessment)) mapMarks.push_back(std::move(*mark));
  }
}

bool TreatmentLocationVC::didTapMarker(map::MapView& mapView, map::Marker& marker) {
  // Every tap asks for a route, even to a marker that was tapped before.
  requestDirections(mapView, marker);
  return false;
}

void TreatmentLocationVC::requestDirections(map::MapView& mapView, map::Marker& marker) {
  // Without a device position no request is sent. The coordinates go out as shortest decimal text
  // in "lat,lng" form.
  const auto here = mapView.myLocation();
  if (!here) return;
  const std::string origin = platform::shortestDoubleText(here->coordinate.latitude) + "," +
                             platform::shortestDoubleText(here->coordinate.longitude);
  const std::string destination = platform::shortestDoubleText(marker.position.latitude) + "," +
                                  platform::shortestDoubleText(marker.position.longitude);
  platform::console::writeLine(origin + " --- " + destination);
  getRoute(baseURLDirections, {{"origin", origin}, {"destination", destination}});
}

void TreatmentLocationVC::getRoute(const std::string& url, const platform::net::web::Fields& parameters) {
  // The new client replaces (and so cancels) the one of an earlier tap: only the newest route is drawn.
  httpSessionManager = std::make_unique<platform::net::HTTPClient>(
      platform::net::HTTPClientConfiguration{.timeoutInterval = kRequestTimeout});
  // The callback holds only a weak pointer, so a reply that arrives after the screen is gone is
  // dropped; a failure is only written to the console.
  std::weak_ptr<Object> weakSelf = weak_from_this();
  httpSessionManager->getJSON(
      url, parameters,
      [weakSelf](const nlohmann::json& reply) {
        if (auto self = std::static_pointer_cast<TreatmentLocationVC>(weakSelf.lock()))
          self->showRoute(reply);
      },
      [](const platform::net::HTTPClientError& error) {
        platform::console::writeLine("Request failed with error: " + error.description);
      });
}

void TreatmentLocationVC::showRoute(const nlohmann::json& json) {
  const nlohmann::json* status = lookUp(json, {"status"});
  const nlohmann::json* route = lookUp(json, {"routes", std::size_t{0}});
  const nlohmann::json* leg = lookUp(json, {"routes", std::size_t{0}, "legs", std::size_t{0}});
  // No route is no news: the last route and its texts stay as they are.
  if ((status != nullptr && *status != "OK") || route == nullptr || leg == nullptr) {
    platform::console::writeLine(
        "Directions: no route (" +
        (status != nullptr && status->is_string() ? status->get<std::string>() : std::string("no status")) +
        ")");
    return;
  }
  const nlohmann::json* points = lookUp(*route, {"overview_polyline", "points"});
  // Missing points give empty text, which `drawRoute` ignores, while the leg summary still
  // updates.
  drawRoute(points != nullptr && points->is_string() ? points->get<std::string>() : "");
  showLegSummary(*leg);
}

void TreatmentLocationVC::drawRoute(const std::string& encodedPath) {
  if (encodedPath.empty()) return;
  if (!routePolylines.empty()) routePolylines.back()->strokeWidth = 0;
  auto path = map::decodePolyline(encodedPath);
  if (!path) {
    platform::console::writeLine("Directions: the route's line cannot be read");
    return;
  }
  auto line = std::make_shared<map::Polyline>(std::move(*path));
  line->strokeWidth = kRouteWidth;
  line->strokeColor = platform::ui::Color::blue();
  routePolylines.push_back(line);
  if (auto mapView = uiMapView.lock()) mapView->addPolyline(line);
}

std::string TreatmentLocationVC::durationText(std::int64_t seconds) {
  // Splits the seconds into days, hours, minutes and seconds: 90061 gives "1 d, 1 h, 1 mins, 1
  // secs".
  return "Duration: " + std::to_string(seconds / 86400) + " d, " + std::to_string((seconds / 3600) % 24) +
         " h, " + std::to_string((seconds / 60) % 60) + " mins, " + std::to_string(seconds % 60) +
         " secs by car";
}

std::string TreatmentLocationVC::distanceText(std::int64_t metres) {
  // Metres become kilometres in shortest form: 12345 gives "12.345 Km".
  return "Total Distance: " + platform::shortestDoubleText(static_cast<double>(metres) / 1000.0) + " Km";
}

void TreatmentLocationVC::showLegSummary(const nlohmann::json& leg) {
  // A missing or unreadable value shows as 0 in the labels.
  const std::int64_t metres = wholeNumber(lookUp(leg, {"distance", "value"}));
  const std::int64_t seconds = wholeNumber(lookUp(leg, {"duration", "value"}));
  if (auto label = uiNavigationResultLabel.lock()) label->setText(durationText(seconds));
  if (auto label = uiTotalDistanceLabel.lock()) label->setText(distanceText(metres));
}

std::string TreatmentLocationVC::shareText() const {
  const std::string host = infoText(kMapLinkHostKey, "maps.example-maps.test");
  std::string text;
  // For each mark, in collection order, the text holds its title and then a map query link built
  // from its coordinates.
  for (const auto& mark : mapMarks) {
    text += mark.name + "\n";
    text += "http://" + host + "/maps?q=" + platform::shortestDoubleText(mark.latitude) + "," +
            platform::shortestDoubleText(mark.longtitude) + "\n";
  }
  return text;
}

void TreatmentLocationVC::shareLocation(Object* sender) {
  std::weak_ptr<platform::ui::View> anchor;
  // A sender that is not a view leaves the anchor empty, so the sheet falls back to the Share
  // button.
  if (auto* view = dynamic_cast<platform::ui::View*>(sender)) {
    anchor = std::static_pointer_cast<platform::ui::View>(view->shared_from_this());
  }
  share(anchor);
}

void TreatmentLocationVC::share(std::weak_ptr<platform::ui::View> anchor) {
  AnalyticsHelper::logEvent("TrialLocation", "Share_Location_Selected", 0);
  auto sheet = std::make_shared<platform::ui::ActivityViewController>(std::vector<std::string>{shareText()});
  sheet->setValue(platform::ui::localizedText("FTQ Assessment Locations"), "Subject");
  // A spoken "share" has no sender: the sheet then points at the Share button.
  sheet->setSourceView(anchor.expired() ? std::weak_ptr<platform::ui::View>(uiShareBtn) : anchor);
  present(sheet, true);
}

void TreatmentLocationVC::clickBack(Object*) {
  leave();
}

void TreatmentLocationVC::leave() {
  leaveScreen(*this);
}

bool TreatmentLocationVC::speechRecognized(const std::string& word, const std::string& text) {
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  // Back and cancel are reported as handled. Share opens the sheet but returns false, as do words
  // that pass through `switchVoiceGate` and words that are only logged.
  if (heard->is("back")) {
    leave();
    return true;
  }
  if (heard->is("share")) {
    share({});
    return false;
  }
  if (heard->is("cancel")) {
    // Closes the share sheet; with nothing presented there is nothing to close.
    dismiss(false);
    return true;
  }
  if (switchVoiceGate(*heard)) return false;
  platform::console::writeLine(heard->asHeard());
  return false;
}

}  // namespace ftq
