#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location_manager.h"
#include "platform/map/polyline.h"
#include "platform/map/projection.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace platform::map {

class MapView;

// A pin at a position, with a title shown when it is selected. Changes show at the map's next layout.
class Marker {
 public:
  Marker() = default;
  Marker(location::Coordinate2D position, std::string title) : position(position), title(std::move(title)) {}

  location::Coordinate2D position;
  std::string title;
};

// A line through a path; a width of 0 hides it.
class Polyline {
 public:
  explicit Polyline(Path path = {}) : path(std::move(path)) {}

  Path path;
  double strokeWidth = 1;
  ui::Color strokeColor = ui::Color::blue();
};

// Optional answers of the map's delegate.
class MapViewDelegate {
 public:
  virtual ~MapViewDelegate() = default;
  // A tapped marker. True when the delegate handled the tap; false lets the map select the marker (its
  // title shows).
  virtual bool didTapMarker(MapView& map, Marker& marker) { return false; }
  // The camera moved: dragged, pinched, zoomed with the buttons or set by the application.
  virtual void didChangeCameraPosition(MapView& map, const CameraPosition& camera) {}
};

// The corners of what the map shows now.
struct VisibleRegion {
  location::Coordinate2D farLeft;
  location::Coordinate2D farRight;
  location::Coordinate2D nearLeft;
  location::Coordinate2D nearRight;
};

// The view of one marker: a pin whose tip stands on the marker's position. Taps reach the map's delegate.
class MarkerView : public ui::View {
 public:
  static constexpr double kWidth = 28;
  static constexpr double kHeight = 40;

  MarkerView(MapView& map, std::shared_ptr<Marker> marker);
  std::string_view platformClassName() const override { return "MarkerView"; }
  std::string_view kind() const override { return "mapMarker"; }

  Marker& marker() const { return *marker_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }
  std::string displayedText() const override { return marker_->title; }
  void describeContent(std::vector<ui::ViewProperty>& out) const override;

 private:
  std::shared_ptr<Marker> marker_;
  bool selected_ = false;
};

// A map: what it shows is decided here and laid out as views (markers, the device's position, the
// my-location button, the zoom buttons) and described lines, so tests read it from the view tree and the browser draws the
// same. The browser draws the ground: tiles from the tile URL template when one is set
// ("https://tiles.example/{z}/{x}/{y}.png"), else a plain background with a coordinate grid and a scale,
// and moves the camera as the person drags, pinches, wheels or double-taps (setCamera through the host).
class MapView : public ui::View, public location::LocationManagerDelegate {
 public:
  explicit MapView(ui::Rect frame = {});
  std::string_view platformClassName() const override { return "MapView"; }
  std::string_view kind() const override { return "mapView"; }

  // The zoom levels the camera keeps to.
  static constexpr double kMinimumZoom = 2;
  static constexpr double kMaximumZoom = 20;

  CameraPosition camera() const { return camera_; }
  // Moves the camera (its zoom kept within the limits, its latitude within the map and its longitude
  // within ±180) and everything on the map with it.
  void setCamera(CameraPosition camera);
  Projection projection() const { return Projection(camera_, bounds().size); }
  VisibleRegion visibleRegion() const;
  // The on-screen buttons: one zoom level in or out about the centre.
  void zoomIn();
  void zoomOut();

  // Shows the device's position as a dot (only while the application may use it).
  bool isMyLocationEnabled() const { return myLocationEnabled_; }
  void setMyLocationEnabled(bool enabled);
  // The button that brings the camera to the device's position.
  bool isMyLocationButtonShown() const { return myLocationButtonShown_; }
  void setMyLocationButtonShown(bool shown);
  // The device's position as the map knows it: only with my-location enabled, authorised and known.
  std::optional<location::Location> myLocation() const;

  std::weak_ptr<MapViewDelegate> delegate;
  bool clearsContextBeforeDrawing() const { return clearsContextBeforeDrawing_; }
  void setClearsContextBeforeDrawing(bool clears) { clearsContextBeforeDrawing_ = clears; }
  const std::string& tileURLTemplate() const { return tileURLTemplate_; }
  void setTileURLTemplate(std::string urlTemplate) { tileURLTemplate_ = std::move(urlTemplate); }

  void addMarker(std::shared_ptr<Marker> marker);
  std::vector<std::shared_ptr<Marker>> markers() const;
  std::vector<MarkerView*> markerViews() const;
  MarkerView* viewForMarker(const Marker& marker) const;
  const std::shared_ptr<Marker>& selectedMarker() const { return selectedMarker_; }

  void addPolyline(std::shared_ptr<Polyline> line);
  const std::vector<std::shared_ptr<Polyline>>& polylines() const { return polylines_; }

  ui::View& myLocationDot() { return *myLocationDot_; }
  ui::Button& myLocationButton() { return *myLocationButton_; }
  ui::Button& zoomInButton() { return *zoomInButton_; }
  ui::Button& zoomOutButton() { return *zoomOutButton_; }

  // Places markers, dot and button for the camera and the size.
  void layoutSubviews() override;
  void describeContent(std::vector<ui::ViewProperty>& out) const override;

  void didUpdateLocations(location::LocationManager& manager,
                          const std::vector<location::Location>& locations) override;
  // Access given or withdrawn (in the settings, say): the dot shows or goes at once.
  void didChangeAuthorization(location::LocationManager& manager, location::AuthorizationStatus status) override;

  // Called by a marker view when it is tapped.
  void markerTapped(MarkerView& view);

 private:
  void goToMyLocation();
  void placeOverlays();

  // Until moved: the whole width of the world at the lowest zoom, which a phone or a tablet shows once.
  CameraPosition camera_{{0, 0}, kMinimumZoom};
  bool myLocationEnabled_ = false;
  bool myLocationButtonShown_ = false;
  bool clearsContextBeforeDrawing_ = false;
  std::string tileURLTemplate_;
  std::unique_ptr<location::LocationManager> locationManager_;
  std::vector<std::shared_ptr<MarkerView>> markerViews_;
  std::shared_ptr<Marker> selectedMarker_;
  std::vector<std::shared_ptr<Polyline>> polylines_;
  std::shared_ptr<ui::View> myLocationDot_;
  std::shared_ptr<ui::Button> myLocationButton_;
  std::shared_ptr<ui::Button> zoomInButton_;
  std::shared_ptr<ui::Button> zoomOutButton_;
};

// Registers "MapView" with the storyboard class registry (as a kind of "View").
void registerMapClasses();

}  // namespace platform::map
