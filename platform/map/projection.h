#pragma once

#include "platform/location/location_manager.h"
#include "platform/ui/geometry.h"

namespace platform::map {

// Where the map looks: its centre and zoom level (0 shows the whole world in 256 points; each level
// doubles the scale).
struct CameraPosition {
  location::Coordinate2D target;
  double zoom = 0;
  friend bool operator==(const CameraPosition&, const CameraPosition&) = default;
};

// The spherical Mercator projection of web maps, for a view of `size` showing `camera`: the same points
// a tile map of that zoom draws at, so markers placed here sit on the tiles' places.
class Projection {
 public:
  static constexpr double kTileSize = 256;
  // Latitudes beyond this are drawn at the map's edge.
  static constexpr double kMaximumLatitude = 85.05112878;

  Projection(CameraPosition camera, ui::Size size);

  ui::Point pointForCoordinate(location::Coordinate2D coordinate) const;
  location::Coordinate2D coordinateForPoint(ui::Point point) const;
  // Metres per point at the camera's latitude.
  double metresPerPoint() const;

 private:
  CameraPosition camera_;
  ui::Size size_;
  double worldSize_;
  ui::Point centre_;  // the camera's target in world points
};

}  // namespace platform::map
