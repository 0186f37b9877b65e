/*
 * Answers route requests with a made-up road between two "latitude,longitude" points, and answers
 * map links with a small page naming the place. parseCoordinate checks each point; directions
 * bends a path between them with roadBetween, sums haversine lengths along it, derives a time at a
 * fixed speed and encodes the path as a polyline. The service's constructor builds an HttpServer
 * that refuses, with 403, any request whose Host header is not a loopback host. It registers the
 * two GET routes, starts listening and throws if it cannot; the destructor stops the server.
 */
#include "tools/local_directions/local_directions_service.h"


#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "platform/foundation/loopback.h"
#include "platform/map/polyline.h"
#include "platform/web/http_server.h"

namespace local_directions {
namespace {

using nlohmann::json;

constexpr double kEarthRadius = 6371000;
// 60 km/h is about 16.67 m/s, so a 10 km path takes 600 s.
constexpr double kMetresPerSecond = 60.0 / 3.6;  // 60 km/h
// The path has kSegments + 1 = 49 points, both ends included.
constexpr int kSegments = 48;

double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

// Haversine distance; the min keeps asin's argument at most 1 when rounding pushes h just above
// it.
double metresBetween(Coordinate a, Coordinate b) {
  const double dLat = radians(b.latitude - a.latitude);
  const double dLon = radians(b.longitude - a.longitude);
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(radians(a.latitude)) *
                                                                 std::cos(radians(b.latitude)) *
                                                                 std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Only spaces are trimmed, and strtod must use up the whole rest: " 51.5 " gives 51.5, while
// "51.5x", "" and "inf" give nothing.
std::optional<double> parseNumber(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A road does not run straight: the path bends to one side and back, with small turns along the way.
platform::map::Path roadBetween(Coordinate from, Coordinate to) {
  platform::map::Path path;
  const double dLat = to.latitude - from.latitude;
  const double dLon = to.longitude - from.longitude;
  for (int i = 0; i <= kSegments; ++i) {
    const double t = static_cast<double>(i) / kSegments;
    // Both sine terms are 0 at t = 0 and t = 1, so the path starts and ends exactly at the two
    // points; at t = 0.5, bend = 0.12 - 0.015 = 0.105.
    const double bend = 0.12 * std::sin(std::numbers::pi * t) + 0.015 * std::sin(7 * std::numbers::pi * t);
    // Sideways: perpendicular to the straight line, proportional to its length.
    const double latitude = from.latitude + dLat * t - dLon * bend;
    const double longitude = from.longitude + dLon * t + dLat * bend;
    // The bend can carry a point past a pole or the date line, so latitude is clamped and
    // longitude is wrapped into [-180, 180].
    path.push_back({std::clamp(latitude, -90.0, 90.0), std::remainder(longitude, 360.0)});
  }
  return path;
}

// Example: 1500 metres gives "1.5 km".
std::string distanceText(long metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f km", metres / 1000.0);
  return text;
}

// Minutes are rounded to the nearest one: 3690 s gives "1 hours 2 mins", and 20 s rounds to 0 but
// is shown as "1 mins".
std::string durationText(long seconds) {
  const long hours = seconds / 3600;
  const long minutes = (seconds % 3600 + 30) / 60;
  return hours > 0 ? std::to_string(hours) + " hours " + std::to_string(minutes) + " mins"
                   : std::to_string(std::max(1L, minutes)) + " mins";
}

json point(Coordinate c) {
  return {{"lat", c.latitude}, {"lng", c.longitude}};
}

}  // namespace

// Exactly one comma is allowed, and latitude must lie within ±90 and longitude within ±180;
// anything else gives nullopt.
std::optional<Coordinate> parseCoordinate(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  auto latitude = parseNumber(text.substr(0, comma));
  auto longitude = parseNumber(text.substr(comma + 1));
  if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) return std::nullopt;
  return Coordinate{*latitude, *longitude};
}

json directions(const std::string& originText, const std::string& destinationText) {
  auto origin = parseCoordinate(originText);
  auto destination = parseCoordinate(destinationText);
  // A bad point still gets a JSON answer, with an empty routes array, rather than an HTTP error.
  if (!origin || !destination) {
    return {{"status", "INVALID_REQUEST"},
            {"routes", json::array()},
            {"error_message", "origin and destination must be \"latitude,longitude\""}};
  }
  // The same place (a trial where the device stands) has a route too, of no length, as a road map's
  // service answers it: the map then still answers the tap with its distance and time.
  const platform::map::Path path = roadBetween(*origin, *destination);
  // The length is summed along the bent path, so it is longer than the straight distance between
  // the points.
  double metres = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    metres +=
        metresBetween({path[i - 1].latitude, path[i - 1].longitude}, {path[i].latitude, path[i].longitude});
  }
  const long distance = std::lround(metres);
  // The time comes from the unrounded metres, so distance and duration are each rounded once.
  const long duration = std::lround(metres / kMetresPerSecond);
  json leg = {{"distance", {{"value", distance}, {"text", distanceText(distance)}}},
              {"duration", {{"value", duration}, {"text", durationText(duration)}}},
              {"start_location", point(*origin)},
              {"end_location", point(*destination)}};
  json route = {{"summary", "Local road"},
                {"overview_polyline", {{"points", platform::map::encodePolyline(path)}}},
                {"legs", json::array({leg})}};
  return {{"status", "OK"}, {"routes", json::array({route})}};
}

namespace {

// The map links of the shared text: a page naming the place.
platform::web::HttpResponse placePage(const platform::web::HttpRequest& request) {
  auto place = parseCoordinate(request.param("q"));
  // A missing or malformed q is answered with 400 and plain text.
  if (!place) return platform::web::HttpResponse::of(400, "q must be \"latitude,longitude\"\n", "text/plain; charset=utf-8");
  // Two %.6f values within the coordinate ranges, plus the separator, fit easily in 96 bytes.
  char text[96];
  std::snprintf(text, sizeof text, "%.6f, %.6f", place->latitude, place->longitude);
  return platform::web::HttpResponse::of(
      200, std::string("<!DOCTYPE html><title>Trial location</title><h1>Trial location</h1><p>") + text + "</p>\n",
      "text/html; charset=utf-8");
}

}  // namespace

struct LocalDirectionsService::Impl {
  std::unique_ptr<platform::web::HttpServer> server;
  int port = 0;
  std::string bindAddress;
  // Atomic because the route handler increments it while requestCount may read it.
  std::atomic<int> requests = 0;
};

LocalDirectionsService::LocalDirectionsService(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  namespace web = platform::web;
  impl_->bindAddress = options.bindAddress;
  web::HttpServer::Options serving{options.bindAddress, options.port, {}, [](const web::HttpRequest& request) {
                                     // A missing or unparseable Host header also fails this check
                                     // and gets the 403; nullopt lets the request go on to its
                                     // route.
                                     const auto host = web::parseHostHeader(request.header("Host"));
                                     return host && platform::isLoopbackHost(host->host)
                                                ? std::nullopt
                                                : std::optional(web::jsonError(403, "requests must be addressed to this machine"));
                                   }};
  // Route requests are small GETs: any program on this machine may connect, and none may make the service
  // read a body or hold up the others.
  std::vector<web::HttpRoute> routes = {
      {"GET", "/maps/api/directions/json", false, 0, web::answering([this](const web::HttpRequest& request) {
         // Only directions requests are counted; the /maps page is not.
         ++impl_->requests;
         return web::HttpResponse::of(200, directions(request.param("origin"), request.param("destination")).dump(),
                                      "application/json")
             .with("Cache-Control", "no-store");
       })},
      {"GET", "/maps", false, 0, web::answering(placePage)},
  };
  impl_->server = std::make_unique<web::HttpServer>(std::move(serving), std::move(routes));
  // The service cannot exist without listening, so construction fails instead of leaving a server
  // that serves nothing.
  if (!impl_->server->start()) {
    throw std::runtime_error("the directions service cannot listen on " + options.bindAddress + " port " +
                             std::to_string(options.port));
  }
  // The port the started server reports is what port() and hostAndPort() give out.
  impl_->port = impl_->server->port();
}

LocalDirectionsService::~LocalDirectionsService() {
  // Stopping here ties the server's life to the service object.
  stop();
}

int LocalDirectionsService::port() const {
  return impl_->port;
}

std::string LocalDirectionsService::hostAndPort() const {
  return impl_->bindAddress + ":" + std::to_string(impl_->port);
}

int LocalDirectionsService::requestCount() const {
  return impl_->requests;
}

void LocalDirectionsService::stop() {
  impl_->server->stop();
}

}  // namespace local_directions
