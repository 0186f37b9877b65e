#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/location/location_manager.h"
#include "platform/map/map_view.h"
#include "platform/net/http_client.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace ftq {

// One marker of the trial-location map.
struct MarkInfo {
  std::string address;  // the assessment's identifier, the marker's title
  double latitude = 0;
  double longtitude = 0;
  std::string name;  // the display name in the shared text
};

// The picked assessments' GPS positions as markers; a tapped marker asks the directions service for the
// route from the device to that trial and draws it with its distance and duration; Share sends the
// positions as text with a map link each. Opened without location access, it shows the trials as soon as
// the person allows the location (in the settings, say) while it is open; access withdrawn while it is open
// takes the route and its texts away.
class TreatmentLocationVC : public ScreenBase,
                            public SpeechControllerDelegate,
                            public platform::map::MapViewDelegate,
                            public platform::location::LocationManagerDelegate {
 public:
  static constexpr const char* kDirectionsSchemeKey = "FTQDirectionsScheme";
  static constexpr const char* kDirectionsHostKey = "FTQDirectionsHost";
  static constexpr const char* kMapLinkHostKey = "FTQMapLinkHost";
  static constexpr const char* kMapTileURLKey = "FTQMapTileURL";
  static constexpr double kRequestTimeout = 30;

  static void registerClass();

  TreatmentLocationVC();

  std::weak_ptr<platform::ui::Label> uiTotalDistanceLabel;
  std::weak_ptr<platform::ui::Label> uiNavigationResultLabel;
  std::weak_ptr<platform::map::MapView> uiMapView;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  std::weak_ptr<platform::ui::Button> uiShareBtn;
  std::string baseURLDirections;
  std::optional<platform::map::CameraPosition> camera;
  std::unique_ptr<platform::net::HTTPClient> httpSessionManager;
  std::vector<std::shared_ptr<platform::map::Polyline>> routePolylines;
  // Set by the location selector: its row numbers (decimal) → the picked assessments.
  std::map<std::string, std::shared_ptr<Assessment>> haveSelectedCell;
  std::vector<MarkInfo> mapMarks;
  platform::location::LocationManager locationManager;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void clickBack(platform::ui::Object* sender);
  void shareLocation(platform::ui::Object* sender);

  void styleButtons();
  void setUpMap();
  void collectMarks();
  void getRoute(const std::string& url, const platform::net::web::Fields& parameters);
  void requestDirections(platform::map::MapView& map, platform::map::Marker& marker);
  void showRoute(const nlohmann::json& json);
  void showLegSummary(const nlohmann::json& leg);
  void drawRoute(const std::string& encodedPath);
  // The text the share sheet gets: per mark its name and, on the next line, its map link.
  std::string shareText() const;

  bool didTapMarker(platform::map::MapView& map, platform::map::Marker& marker) override;
  void didChangeAuthorization(platform::location::LocationManager& manager,
                              platform::location::AuthorizationStatus status) override;
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

  // "Duration: 0 d, 1 h, 2 mins, 5 secs by car" for 3725 seconds.
  static std::string durationText(std::int64_t seconds);
  // "Total Distance: 12.345 Km" for 12345 metres.
  static std::string distanceText(std::int64_t metres);
  // A mark from a stored "latitude , longitude" text; nothing when it does not hold a valid position.
  static std::optional<MarkInfo> markFor(const Assessment& assessment);

 private:
  // The camera on the device's position, when it is known and may be used.
  void lookFromTheDevice(platform::map::MapView& mapView);
  // Collects the marks and puts them on the map, once, as soon as the location may be used.
  void showTrials();
  // The route runs from where the device was: once that may no longer be used, the route and its texts
  // go, as the device's dot does (the line stays in the list, hidden, as an older route does).
  void hideTheRoute();
  void leave();
  void share(std::weak_ptr<platform::ui::View> anchor);

  bool trialsShown_ = false;
};

}  // namespace ftq
