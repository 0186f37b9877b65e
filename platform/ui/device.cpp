/*
 * Maps device-orientation names to values, device orientations to interface orientations, and
 * interface orientations to mask bits. It gives each idiom's usual screen size in points. It looks
 * up a model's native pixels in a static table whose rows group identifiers of one idiom that
 * share a screen size; identifiers not found get the idiom's usual pixels. It also writes the
 * device profile's model into the environment.
 */
#include "platform/ui/device.h"

#include <array>
#include <cstdlib>
#include <vector>
#include <string>
#include <utility>

#include "platform/foundation/device_profile.h"

namespace platform::ui {
namespace {

// One row per screen size; every identifier in the row shares its pixels and idiom.
struct ModelScreens {
  UserInterfaceIdiom idiom;
  std::vector<std::string_view> identifiers;
  Size pixels;
};

constexpr Size kUsualPhonePixels{1170, 2532};
constexpr Size kUsualPadPixels{1536, 2048};

// The screens of the models whose screen differs from their idiom's usual one, in pixels held upright.
const std::array<ModelScreens, 14>& modelScreens() {
  using enum UserInterfaceIdiom;
  // Built on the first call and then reused.
  static const std::array<ModelScreens, 14> table = {{
      {phone, {"iPhone3,1", "iPhone3,2", "iPhone3,3", "iPhone4,1", "iPod4,1"}, {640, 960}},
      {phone,
       {"iPhone5,1", "iPhone5,2", "iPhone5,3", "iPhone5,4", "iPhone6,1", "iPhone6,2", "iPhone8,4", "iPod5,1",
        "iPod7,1", "iPod9,1"},
       {640, 1136}},
      {phone,
       {"iPhone7,2", "iPhone8,1", "iPhone9,1", "iPhone9,3", "iPhone10,1", "iPhone10,4", "iPhone12,8"},
       {750, 1334}},
      {phone,
       {"iPhone7,1", "iPhone8,2", "iPhone9,2", "iPhone9,4", "iPhone10,2", "iPhone10,5"},
       {1080, 1920}},
      {phone, {"iPhone10,3", "iPhone10,6", "iPhone11,2", "iPhone12,3"}, {1125, 2436}},
      {phone, {"iPhone13,1"}, {1080, 2340}},
      {phone, {"iPhone11,8", "iPhone12,1"}, {828, 1792}},
      {phone, {"iPhone11,4", "iPhone11,6", "iPhone12,5"}, {1242, 2688}},
      {phone, {"iPhone13,4"}, {1284, 2778}},
      {pad,
       {"iPad6,7", "iPad6,8", "iPad7,1", "iPad7,2", "iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8", "iPad8,11",
        "iPad8,12", "iPad13,8", "iPad13,9", "iPad13,10", "iPad13,11"},
       {2048, 2732}},
      {pad,
       {"iPad8,1", "iPad8,2", "iPad8,3", "iPad8,4", "iPad8,9", "iPad8,10", "iPad13,4", "iPad13,5", "iPad13,6",
        "iPad13,7"},
       {1668, 2388}},
      {pad, {"iPad7,3", "iPad7,4", "iPad11,3", "iPad11,4"}, {1668, 2224}},
      {pad, {"iPad7,11", "iPad7,12", "iPad11,6", "iPad11,7"}, {1620, 2160}},
      {pad, {"iPad13,1", "iPad13,2"}, {1640, 2360}},
  }};
  return table;
}

}  // namespace

std::optional<DeviceOrientation> deviceOrientationNamed(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, DeviceOrientation>, 6> kNames = {{
      {"portrait", DeviceOrientation::portrait},
      {"portraitUpsideDown", DeviceOrientation::portraitUpsideDown},
      {"landscapeLeft", DeviceOrientation::landscapeLeft},
      {"landscapeRight", DeviceOrientation::landscapeRight},
      {"faceUp", DeviceOrientation::faceUp},
      {"faceDown", DeviceOrientation::faceDown},
  }};
  for (const auto& [candidate, orientation] : kNames) {
    if (candidate == name) return orientation;
  }
  return std::nullopt;
}

std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation orientation) {
  switch (orientation) {
    case DeviceOrientation::portrait: return InterfaceOrientation::portrait;
    case DeviceOrientation::portraitUpsideDown: return InterfaceOrientation::portraitUpsideDown;
    case DeviceOrientation::landscapeLeft: return InterfaceOrientation::landscapeRight;
    case DeviceOrientation::landscapeRight: return InterfaceOrientation::landscapeLeft;
    // faceUp, faceDown, unknown and any other value give nothing.
    default: return std::nullopt;
  }
}

std::uint32_t orientationMaskBit(InterfaceOrientation orientation) {
  // The bit is 1 shifted by the value: portrait 2, upside down 4, landscapeRight 8, landscapeLeft
  // 16. Unknown gives 0 and sets no bit.
  return orientation == InterfaceOrientation::unknown ? 0u : 1u << static_cast<int>(orientation);
}

bool isLandscape(InterfaceOrientation orientation) {
  return orientation == InterfaceOrientation::landscapeLeft || orientation == InterfaceOrientation::landscapeRight;
}

Size usualScreenSize(UserInterfaceIdiom idiom) {
  // Only pad gets 768 × 1024; any other idiom gets 390 × 844.
  return idiom == UserInterfaceIdiom::pad ? Size{768, 1024} : Size{390, 844};
}

Size nativeScreenSizeOfModel(std::string_view machineIdentifier, UserInterfaceIdiom idiom) {
  // Rows are scanned in order and the first matching identifier wins. Rows of another idiom are
  // skipped, so their identifiers are never matched.
  for (const auto& models : modelScreens()) {
    if (models.idiom != idiom) continue;
    for (auto identifier : models.identifiers) {
      if (identifier == machineIdentifier) return models.pixels;
    }
  }
  // Reached when no row of this idiom lists the identifier.
  return idiom == UserInterfaceIdiom::pad ? kUsualPadPixels : kUsualPhonePixels;
}

void exportSimulatedDeviceModel() {
  const std::string model = DeviceProfile::current().model;
  // An empty model leaves the environment untouched. The final 1 replaces any value the variable
  // already had.
  if (!model.empty()) setenv("SIMULATOR_MODEL_IDENTIFIER", model.c_str(), 1);
}

}  // namespace platform::ui
