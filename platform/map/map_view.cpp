/*
 * Lays out a map as ordinary subviews: marker pins, the device's position dot, the my-location
 * button and the two zoom buttons. Each one is placed from the current camera through a
 * Projection. setCamera cleans up the camera it is given and then calls placeOverlays, which sets
 * the frame of every overlay again; layout, location updates and authorization changes call
 * placeOverlays too. Polylines get no views at all: describeContent writes them out as projected
 * point text, with the camera and the tile template, for tests and the page to read. Marker views
 * share ownership of their Marker, and a tap on one goes to the map's delegate before the map
 * selects the marker.
 */
#include "platform/map/map_view.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <sstream>

#include "platform/ui/class_registry.h"
#include "platform/ui/gesture_recognizer.h"

namespace platform::map {
namespace {

constexpr double kDotSize = 16;
constexpr double kButtonSize = 44;
constexpr double kButtonMargin = 12;

// "x,y x,y ...", one decimal: what the page draws a line through.
std::string pathText(const Path& path, const Projection& projection) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const ui::Point point = projection.pointForCoordinate(path[i]);
    if (i > 0) text << ' ';
    text << point.x << ',' << point.y;
  }
  return text.str();
}

}  // namespace

MarkerView::MarkerView(MapView& map, std::shared_ptr<Marker> marker)
    : ui::View(ui::Rect(0, 0, kWidth, kHeight)), marker_(std::move(marker)) {
  setAccessibilityIdentifier("marker " + marker_->title);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  // The tap handler keeps raw pointers to the map and to this view, not shared ones.
  MapView* owner = &map;  // the map owns this view, so it outlives it
  tap->addTarget({}, "markerTapped:", [this, owner](ui::Object*) { owner->markerTapped(*this); });
  addGestureRecognizer(tap);
}

void MarkerView::describeContent(std::vector<ui::ViewProperty>& out) const {
  out.emplace_back("title", marker_->title);
  out.emplace_back("selected", selected_);
}

MapView::MapView(ui::Rect frame)
    : ui::View(frame),
      locationManager_(std::make_unique<location::LocationManager>()),
      myLocationDot_(ui::make<ui::View>(ui::Rect(0, 0, kDotSize, kDotSize))),
      myLocationButton_(ui::make<ui::Button>(ui::Rect(0, 0, kButtonSize, kButtonSize))),
      zoomInButton_(ui::make<ui::Button>(ui::Rect(0, 0, kButtonSize, kButtonSize))),
      zoomOutButton_(ui::make<ui::Button>(ui::Rect(0, 0, kButtonSize, kButtonSize))) {
  setClipsToBounds(true);
  setBackgroundColor(ui::Color::rgba(232.0 / 255, 238.0 / 255, 242.0 / 255));
  myLocationDot_->setAccessibilityIdentifier("myLocationDot");
  myLocationDot_->setBackgroundColor(ui::Color::rgba(26.0 / 255, 115.0 / 255, 232.0 / 255));
  myLocationDot_->layer().cornerRadius = kDotSize / 2;
  myLocationDot_->layer().borderWidth = 3;
  myLocationDot_->layer().borderColor = ui::Color::white();
  myLocationDot_->setUserInteractionEnabled(false);
  // The dot starts hidden and ignores touches, so taps fall through to the map or to markers;
  // placeOverlays shows it once a position is known.
  myLocationDot_->setHidden(true);
  addSubview(myLocationDot_);
  myLocationButton_->setAccessibilityIdentifier("myLocationButton");
  myLocationButton_->setTitle("◎");
  myLocationButton_->setTitleColor(ui::Color::rgba(26.0 / 255, 115.0 / 255, 232.0 / 255));
  myLocationButton_->setBackgroundColor(ui::Color::white());
  myLocationButton_->layer().cornerRadius = kButtonSize / 2;
  myLocationButton_->setHidden(true);
  myLocationButton_->addTarget({}, "goToMyLocation", ui::ControlEvent::touchUpInside,
                               [this](ui::Object*) { goToMyLocation(); });
  addSubview(myLocationButton_);
  // Both zoom buttons are built from one table; each button's identifier also serves as its action
  // name, and its member pointer is called on touch-up.
  for (auto& [button, identifier, title, zoom] :
       {std::tuple{zoomInButton_, "zoomInButton", "+", &MapView::zoomIn},
        std::tuple{zoomOutButton_, "zoomOutButton", "\u2212", &MapView::zoomOut}}) {
    button->setAccessibilityIdentifier(identifier);
    button->setTitle(title);
    button->setTitleColor(ui::Color::rgba(60.0 / 255, 60.0 / 255, 67.0 / 255));
    button->titleLabel().setFont(ui::Font::system(24));
    button->setBackgroundColor(ui::Color::white());
    button->layer().cornerRadius = 8;
    button->addTarget({}, identifier, ui::ControlEvent::touchUpInside,
                      [this, zoom = zoom](ui::Object*) { (this->*zoom)(); });
    addSubview(button);
  }
}

void MapView::setCamera(CameraPosition camera) {
  // A camera with any non-finite part is dropped whole: there is no layout and no delegate call.
  if (!std::isfinite(camera.zoom) || !std::isfinite(camera.target.latitude) ||
      !std::isfinite(camera.target.longitude))
    return;
  camera.zoom = std::clamp(camera.zoom, kMinimumZoom, kMaximumZoom);
  camera.target.latitude =
      std::clamp(camera.target.latitude, -Projection::kMaximumLatitude, Projection::kMaximumLatitude);
  // Wraps the longitude into ±180, so 190 becomes -170.
  camera.target.longitude = std::remainder(camera.target.longitude, 360.0);
  // The comparison is made after clamping. So zoomIn at zoom 20, or setting the camera it already
  // has, lays the map out again but does not tell the delegate.
  const bool moved = !(camera == camera_);
  camera_ = camera;
  placeOverlays();
  if (!moved) return;
  if (auto listener = delegate.lock()) listener->didChangeCameraPosition(*this, camera_);
}

VisibleRegion MapView::visibleRegion() const {
  const Projection projection = this->projection();
  const ui::Size size = bounds().size;
  // Far is the top edge (y 0) and near is the bottom edge, each taken left then right.
  return {projection.coordinateForPoint({0, 0}), projection.coordinateForPoint({size.width, 0}),
          projection.coordinateForPoint({0, size.height}),
          projection.coordinateForPoint({size.width, size.height})};
}

void MapView::zoomIn() {
  setCamera({camera_.target, camera_.zoom + 1});
}

void MapView::zoomOut() {
  setCamera({camera_.target, camera_.zoom - 1});
}

void MapView::setMyLocationEnabled(bool enabled) {
  // Turning it off stops the updates but leaves the manager's delegate in place.
  myLocationEnabled_ = enabled;
  if (enabled) {
    // Positions that come later (the browser's) move the dot.
    locationManager_->delegate =
        std::dynamic_pointer_cast<location::LocationManagerDelegate>(shared_from_this());
    locationManager_->startUpdatingLocation();
  } else {
    locationManager_->stopUpdatingLocation();
  }
  placeOverlays();
}

void MapView::didUpdateLocations(location::LocationManager&, const std::vector<location::Location>&) {
  placeOverlays();
}

void MapView::didChangeAuthorization(location::LocationManager&, location::AuthorizationStatus) {
  placeOverlays();
}

void MapView::setMyLocationButtonShown(bool shown) {
  myLocationButtonShown_ = shown;
  placeOverlays();
}

std::optional<location::Location> MapView::myLocation() const {
  if (!myLocationEnabled_) return std::nullopt;
  return locationManager_->location();
}

void MapView::goToMyLocation() {
  // Keeps the current zoom; it does nothing while no position is known.
  if (auto here = myLocation()) setCamera({here->coordinate, camera_.zoom});
}

void MapView::addMarker(std::shared_ptr<Marker> marker) {
  auto view = std::make_shared<MarkerView>(*this, std::move(marker));
  markerViews_.push_back(view);
  // Under the dot and the button, above the markers added before.
  insertSubview(view, markerViews_.size() - 1);
  placeOverlays();
}

std::vector<std::shared_ptr<Marker>> MapView::markers() const {
  std::vector<std::shared_ptr<Marker>> all;
  // The aliasing constructor makes each returned Marker pointer keep its MarkerView alive.
  for (const auto& view : markerViews_) all.push_back(std::shared_ptr<Marker>(view, &view->marker()));
  return all;
}

std::vector<MarkerView*> MapView::markerViews() const {
  std::vector<MarkerView*> views;
  for (const auto& view : markerViews_) views.push_back(view.get());
  return views;
}

MarkerView* MapView::viewForMarker(const Marker& marker) const {
  for (const auto& view : markerViews_) {
    // Markers are matched by address, so an equal marker held elsewhere is not found.
    if (&view->marker() == &marker) return view.get();
  }
  return nullptr;
}

void MapView::addPolyline(std::shared_ptr<Polyline> line) {
  // No layout is run: a polyline exists only in describeContent's output.
  polylines_.push_back(std::move(line));
}

void MapView::markerTapped(MarkerView& view) {
  auto listener = delegate.lock();
  // A delegate that returns true keeps the current selection unchanged.
  if (listener && listener->didTapMarker(*this, view.marker())) return;
  // Exactly the tapped view ends up selected; all the others are cleared.
  for (const auto& other : markerViews_) other->setSelected(other.get() == &view);
  for (const auto& other : markerViews_) {
    // selectedMarker_ shares ownership with the tapped view, as in markers().
    if (other.get() == &view) selectedMarker_ = std::shared_ptr<Marker>(other, &other->marker());
  }
}

void MapView::layoutSubviews() {
  placeOverlays();
}

void MapView::placeOverlays() {
  const Projection projection = this->projection();
  for (const auto& view : markerViews_) {
    // The pin's bottom centre is its tip. A tip at (100, 200) gives a 28 by 40 frame at (86, 160).
    const ui::Point tip = projection.pointForCoordinate(view->marker().position);
    view->setFrame(ui::Rect(tip.x - MarkerView::kWidth / 2, tip.y - MarkerView::kHeight, MarkerView::kWidth,
                            MarkerView::kHeight));
  }
  const auto here = myLocation();
  myLocationDot_->setHidden(!here);
  if (here) {
    const ui::Point centre = projection.pointForCoordinate(here->coordinate);
    myLocationDot_->setFrame(ui::Rect(centre.x - kDotSize / 2, centre.y - kDotSize / 2, kDotSize, kDotSize));
  }
  myLocationButton_->setHidden(!myLocationButtonShown_);
  const ui::Size size = bounds().size;
  // For bounds of 320 by 480, the my-location button sits at (264, 424), 12 points in from the
  // right and bottom edges.
  const double right = size.width - kButtonSize - kButtonMargin;
  myLocationButton_->setFrame(ui::Rect(right, size.height - kButtonSize - kButtonMargin, kButtonSize, kButtonSize));
  // The zoom buttons stand together above the my-location button.
  const double zoomBottom = size.height - (kButtonSize + kButtonMargin) * 2;
  zoomOutButton_->setFrame(ui::Rect(right, zoomBottom - kButtonSize, kButtonSize, kButtonSize));
  zoomInButton_->setFrame(ui::Rect(right, zoomBottom - 2 * kButtonSize - 1, kButtonSize, kButtonSize));
}

void MapView::describeContent(std::vector<ui::ViewProperty>& out) const {
  out.emplace_back("camera.latitude", camera_.target.latitude);
  out.emplace_back("camera.longitude", camera_.target.longitude);
  out.emplace_back("camera.zoom", camera_.zoom);
  out.emplace_back("metresPerPoint", projection().metresPerPoint());
  out.emplace_back("tileURL", tileURLTemplate_);
  const Projection projection = this->projection();
  // Polylines are keyed by their index in the order they were added.
  for (std::size_t i = 0; i < polylines_.size(); ++i) {
    const std::string prefix = "polyline." + std::to_string(i) + ".";
    out.emplace_back(prefix + "path", pathText(polylines_[i]->path, projection));
    out.emplace_back(prefix + "width", polylines_[i]->strokeWidth);
    out.emplace_back(prefix + "color", polylines_[i]->strokeColor);
  }
}

void registerMapClasses() {
  ui::registerClass<MapView>("MapView", "View");
}

}  // namespace platform::map
