/*
 * Encodes and decodes the polyline text. readValue takes one zig-zag number, written in 5-bit
 * groups, off the text and moves a shared position past it. decodePolyline reads these numbers in
 * latitude/longitude pairs and adds each to a running total. It checks every resulting point for
 * range. encodePolyline rounds each point to 1e-5 degree and writes its difference from the
 * previous rounded point through writeValue.
 */
#include "platform/map/polyline.h"

#include <cmath>
#include <cstdint>

namespace platform::map {
namespace {

constexpr double kScale = 1e5;
constexpr int kMaximumGroups = 6;  // 30 bits: any difference of two valid coordinates fits in 28
constexpr char kFirstCharacter = 63;
constexpr char kLastCharacter = 126;

// Reads one value at `position`, moving past it; nothing when the text is broken there.
std::optional<std::int64_t> readValue(std::string_view text, std::size_t& position) {
  std::uint64_t bits = 0;
  for (int group = 0; group < kMaximumGroups; ++group) {
    if (position >= text.size()) return std::nullopt;
    const char character = text[position++];
    // Each character must lie in 63..126. This covers the six groups of 5 bits, plus the
    // continuation bit 0x20.
    if (character < kFirstCharacter || character > kLastCharacter) return std::nullopt;
    const auto chunk = static_cast<std::uint64_t>(character - kFirstCharacter);
    // Groups arrive low first, so group 2 lands at bits 10..14. At most 30 bits are filled.
    bits |= (chunk & 0x1f) << (5 * group);
    if ((chunk & 0x20) == 0) {
      const auto magnitude = static_cast<std::int64_t>(bits >> 1);
      // The low bit carries the sign: bits 2 gives 1, bits 3 gives -2, and bits 1 gives -1.
      return (bits & 1) != 0 ? -magnitude - 1 : magnitude;
    }
  }
  // Six groups that all ask for more are rejected rather than read further.
  return std::nullopt;
}

void writeValue(std::int64_t value, std::string& out) {
  // This is the inverse zig-zag. For -1, the shift gives ...FE and inverting it gives 1; for 17 it
  // gives 34.
  auto bits = static_cast<std::uint64_t>(value < 0 ? ~(static_cast<std::uint64_t>(value) << 1)
                                                   : static_cast<std::uint64_t>(value) << 1);
  // For 34 (0x22), the first character is (0x20|2)+63 = 'a', then 1+63 = '@'. Reading "a@" yields
  // 34 again.
  while (bits >= 0x20) {
    out += static_cast<char>((0x20 | (bits & 0x1f)) + kFirstCharacter);
    bits >>= 5;
  }
  out += static_cast<char>(bits + kFirstCharacter);
}

}  // namespace

std::optional<Path> decodePolyline(std::string_view encoded) {
  Path path;
  std::int64_t latitude = 0;
  std::int64_t longitude = 0;
  std::size_t position = 0;
  while (position < encoded.size()) {
    auto latitudeStep = readValue(encoded, position);
    if (!latitudeStep) return std::nullopt;
    auto longitudeStep = readValue(encoded, position);
    if (!longitudeStep) return std::nullopt;
    // Each pair is a step from the previous point, so the totals, not the steps, are the
    // coordinates.
    latitude += *latitudeStep;
    longitude += *longitudeStep;
    const location::Coordinate2D point{static_cast<double>(latitude) / kScale,
                                       static_cast<double>(longitude) / kScale};
    // The range is checked on every accumulated point. A bad point anywhere fails the whole path.
    if (!location::isValidCoordinate(point)) return std::nullopt;
    path.push_back(point);
  }
  return path;
}

std::string encodePolyline(const Path& path) {
  std::string out;
  std::int64_t latitude = 0;
  std::int64_t longitude = 0;
  for (const auto& point : path) {
    // The previous value kept below is the rounded one. Rounding errors therefore do not add up,
    // and decoding reproduces exactly the rounded coordinates.
    const auto nextLatitude = static_cast<std::int64_t>(std::llround(point.latitude * kScale));
    const auto nextLongitude = static_cast<std::int64_t>(std::llround(point.longitude * kScale));
    writeValue(nextLatitude - latitude, out);
    writeValue(nextLongitude - longitude, out);
    latitude = nextLatitude;
    longitude = nextLongitude;
  }
  return out;
}

}  // namespace platform::map
