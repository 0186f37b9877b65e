#pragma once

#include <optional>
#include <string_view>

namespace ftq {

// The device models the application knows, each with its display name (raw value).
enum class Model {
  simulator,
  iPod1,
  iPod2,
  iPod3,
  iPod4,
  iPod5,
  iPod6,
  iPod7,
  iPad2,
  iPad3,
  iPad4,
  iPadAir,
  iPadAir2,
  iPadAir3,
  iPadAir4,
  iPad5,
  iPad6,
  iPad7,
  iPad8,
  iPadMini,
  iPadMini2,
  iPadMini3,
  iPadMini4,
  iPadMini5,
  iPadPro9_7,
  iPadPro10_5,
  iPadPro11,
  iPadPro2_11,
  iPadPro3_11,
  iPadPro12_9,
  iPadPro2_12_9,
  iPadPro3_12_9,
  iPadPro4_12_9,
  iPadPro5_12_9,
  iPhone4,
  iPhone4S,
  iPhone5,
  iPhone5S,
  iPhone5C,
  iPhone6,
  iPhone6Plus,
  iPhone6S,
  iPhone6SPlus,
  iPhoneSE,
  iPhone7,
  iPhone7Plus,
  iPhone8,
  iPhone8Plus,
  iPhoneX,
  iPhoneXS,
  iPhoneXSMax,
  iPhoneXR,
  iPhone11,
  iPhone11Pro,
  iPhone11ProMax,
  iPhoneSE2,
  iPhone12Mini,
  iPhone12,
  iPhone12Pro,
  iPhone12ProMax,
  AppleWatch1,
  AppleWatchS1,
  AppleWatchS2,
  AppleWatchS3,
  AppleWatchS4,
  AppleWatchS5,
  AppleWatchSE,
  AppleWatchS6,
  AppleTV1,
  AppleTV2,
  AppleTV3,
  AppleTV4,
  AppleTV_4K,
  AppleTV2_4K,
  unrecognized,
};

// The display name of a model, e.g. "iPhone 6".
std::string_view rawValue(Model model);
// The model whose display name is exactly `rawValue`.
std::optional<Model> modelFromRawValue(std::string_view rawValue);

// The model of a machine identifier such as "iPhone7,2". A simulator identifier is resolved through the
// simulated model's identifier when one is given. Unknown identifiers give Model::unrecognized.
Model modelForMachineIdentifier(std::string_view machine, std::optional<std::string_view> simulatedModel);

// The model of the running device: the machine field of uname, and "SIMULATOR_MODEL_IDENTIFIER".
Model deviceModel();

}  // namespace ftq
