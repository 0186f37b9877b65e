#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/geometry.h"

namespace platform::ui {

enum class UserInterfaceIdiom { phone, pad };

// How the device is held, as its motion sensors tell; numbered as the platform numbers them.
enum class DeviceOrientation {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 3,  // the home button on the right
  landscapeRight = 4,
  faceUp = 5,
  faceDown = 6,
};

// How the screens are drawn. The interface turns against the device: the interface's landscape right is
// the device's landscape left, and the platform gives both the same number.
enum class InterfaceOrientation {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeRight = 3,
  landscapeLeft = 4,
};

// Posted when the device's orientation has changed.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChange";

// "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight", "faceUp", "faceDown"; nothing
// for any other text.
std::optional<DeviceOrientation> deviceOrientationNamed(std::string_view name);
// The interface orientation that matches the device held so; nothing when the device lies flat or its
// orientation is unknown.
std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation orientation);
// The bit of the orientation in a supported-orientations mask (0 for unknown).
std::uint32_t orientationMaskBit(InterfaceOrientation orientation);
bool isLandscape(InterfaceOrientation orientation);

// The screens are drawn at the idiom's usual size in points, upright: the storyboards are laid out for
// it on every model.
Size usualScreenSize(UserInterfaceIdiom idiom);

// The pixels of the screen of the device model with this machine identifier ("iPhone7,2": 750 × 1334),
// held upright (the platform's native bounds). An identifier this table does not know, or one of another
// idiom, gives the idiom's usual screen: a phone's 1170 × 2532 pixels, a tablet's 1536 × 2048.
Size nativeScreenSizeOfModel(std::string_view machineIdentifier, UserInterfaceIdiom idiom);

// Like the platform's simulator, tells the application which device model the process stands for: sets
// "SIMULATOR_MODEL_IDENTIFIER" to the device profile's model when the profile names one. Call it at the
// start of the process, before any other thread runs.
void exportSimulatedDeviceModel();

}  // namespace platform::ui
