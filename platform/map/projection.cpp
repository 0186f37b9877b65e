/*
 * Converts between coordinates and view points under spherical Mercator. worldPoint places a
 * coordinate on a square world of 256·2^zoom points. The constructor caches the camera target's
 * world point. Point conversions then shift by that centre and half the view size, which puts the
 * target at the view's middle. coordinateForPoint undoes the same steps.
 */
#include "platform/map/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::map {
namespace {

constexpr double kEarthRadius = 6378137;

ui::Point worldPoint(location::Coordinate2D coordinate, double worldSize) {
  // At ±90 the sine is ±1, and the log below would divide by zero or take log 0.
  const double latitude =
      std::clamp(coordinate.latitude, -Projection::kMaximumLatitude, Projection::kMaximumLatitude);
  const double sine = std::sin(latitude * std::numbers::pi / 180);
  // Longitude -180 maps to 0, 0 maps to half the world, and 180 to its full width.
  const double x = (coordinate.longitude + 180) / 360 * worldSize;
  // At the equator the log is 0, so y is half the world. Northern latitudes give smaller y,
  // reaching about 0 at kMaximumLatitude.
  const double y = (0.5 - std::log((1 + sine) / (1 - sine)) / (4 * std::numbers::pi)) * worldSize;
  return {x, y};
}

}  // namespace

// Zoom 0 gives a 256-point world; zoom 1 gives 512.
Projection::Projection(CameraPosition camera, ui::Size size)
    : camera_(camera),
      size_(size),
      worldSize_(kTileSize * std::pow(2.0, camera.zoom)),
      centre_(worldPoint(camera.target, worldSize_)) {}

ui::Point Projection::pointForCoordinate(location::Coordinate2D coordinate) const {
  const ui::Point world = worldPoint(coordinate, worldSize_);
  return {world.x - centre_.x + size_.width / 2, world.y - centre_.y + size_.height / 2};
}

location::Coordinate2D Projection::coordinateForPoint(ui::Point point) const {
  const double x = point.x - size_.width / 2 + centre_.x;
  const double y = point.y - size_.height / 2 + centre_.y;
  const double longitude = x / worldSize_ * 360 - 180;
  const double mercator = std::numbers::pi * (1 - 2 * y / worldSize_);
  // This is the inverse Mercator: atan(sinh(m)) turns the projected y back into degrees.
  const double latitude = std::atan(std::sinh(mercator)) * 180 / std::numbers::pi;
  return {latitude, longitude};
}

// The circumference at the target's latitude is divided by the world width. At zoom 0 on the
// equator this is about 156543 metres per point.
double Projection::metresPerPoint() const {
  return std::cos(camera_.target.latitude * std::numbers::pi / 180) * 2 * std::numbers::pi * kEarthRadius /
         worldSize_;
}

}  // namespace platform::map
