#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/location/location_manager.h"

namespace platform::map {

using Path = std::vector<location::Coordinate2D>;

// The encoded-polyline format of directions services: per point the latitude and longitude in units of
// 1e-5 degree, each as the difference to the previous point, zig-zag signed and written in 5-bit groups
// (low group first, 0x20 meaning "more follows", plus 63 to make a printable character).
//
// The decoder is strict and answers nothing for any text that is not such a path: a character outside
// '?'..'~', a value whose last group says "more follows" (a truncated text), a latitude without its
// longitude, a value of more than six groups, or a point outside ±90 latitude and ±180 longitude. The
// empty text is the empty path.
std::optional<Path> decodePolyline(std::string_view encoded);

// Rounds each coordinate to 1e-5 degree.
std::string encodePolyline(const Path& path);

}  // namespace platform::map
