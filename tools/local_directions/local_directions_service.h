#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A directions service that runs on this machine:
//
//   GET /maps/api/directions/json?origin=LAT,LNG&destination=LAT,LNG
//
// answers {"status": "OK", "routes": [{"summary", "overview_polyline": {"points"}, "legs": [{"distance":
// {"value" (metres), "text"}, "duration": {"value" (seconds), "text"}, "start_location", "end_location"}]}]}
// with a plausible driving route: a road-like path from origin to destination, its length and the time at
// a country-road pace. Origin equal to destination answers a route of no length (0 m, 0 s); a missing or
// unreadable point "INVALID_REQUEST". It answers requests addressed to loopback names only.
namespace local_directions {

struct Coordinate {
  double latitude = 0;
  double longitude = 0;
};

// "48.1,11.5" (blanks allowed around the numbers), within ±90 and ±180; nothing otherwise.
std::optional<Coordinate> parseCoordinate(const std::string& text);

// The answer to a directions request with these two parameter texts.
nlohmann::json directions(const std::string& origin, const std::string& destination);

struct ServiceOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 0;  // 0: any free port
};

class LocalDirectionsService {
 public:
  // Listens before it returns; throws std::runtime_error when it cannot.
  explicit LocalDirectionsService(ServiceOptions options = {});
  LocalDirectionsService(const LocalDirectionsService&) = delete;
  LocalDirectionsService& operator=(const LocalDirectionsService&) = delete;
  ~LocalDirectionsService();

  int port() const;
  // "127.0.0.1:PORT": what the application's directions host names.
  std::string hostAndPort() const;
  // How many directions requests were answered.
  int requestCount() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace local_directions
