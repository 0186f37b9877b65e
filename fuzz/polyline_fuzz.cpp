// Feeds outside bytes to the two readers of a directions answer: the encoded-polyline decoder (a decoded
// path must survive encoding and decoding again unchanged) and the map screen's handling of the whole
// JSON reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "FTQ/library/TreatmentLocationVC.h"
#include "platform/map/polyline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto path = platform::map::decodePolyline(text)) {
    auto again = platform::map::decodePolyline(platform::map::encodePolyline(*path));
    if (!again || *again != *path) std::abort();
  }

  const nlohmann::json reply = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!reply.is_discarded()) {
    static auto screen = std::make_shared<ftq::TreatmentLocationVC>();
    screen->showRoute(reply);
    // Keep the drawn lines from piling up over the run.
    screen->routePolylines.clear();
  }
  return 0;
}
