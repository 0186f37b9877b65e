/*
 * Maps between device models, their display names and the machine identifiers that uname reports.
 * One static list pairs each Model with its display name and serves both rawValue and
 * modelFromRawValue by linear search. A separate map from identifier strings to models is built
 * afresh on each lookup. deviceModel reads uname's machine field and the
 * SIMULATOR_MODEL_IDENTIFIER environment variable, then passes both to modelForMachineIdentifier.
 * For a simulator, that function resolves the simulated identifier through the same map.
 */
#include "DeviceModel.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ftq {
namespace {

// The function-local static is built once on first use; C++11 and later make that initialisation
// thread-safe. It is returned by reference and lives for the rest of the process.
// modelFromRawValue returns the first entry whose name matches, so the order of entries matters
// for repeated names.
const std::vector<std::pair<Model, std::string_view>>& displayNames() {
  // Each string_view points at a string literal, so the names stay valid for the whole run and
  // callers may keep them.
  static const std::vector<std::pair<Model, std::string_view>> names{
      {Model::simulator, "simulator/sandbox"},
      {Model::iPod1, "iPod 1"},
      {Model::iPod2, "iPod 2"},
      {Model::iPod3, "iPod 3"},
      {Model::iPod4, "iPod 4"},
      {Model::iPod5, "iPod 5"},
      {Model::iPod6, "iPod 6"},
      {Model::iPod7, "iPod 7"},
      {Model::iPad2, "iPad 2"},
      {Model::iPad3, "iPad 3"},
      {Model::iPad4, "iPad 4"},
      {Model::iPadAir, "iPad Air "},
      {Model::iPadAir2, "iPad Air 2"},
      {Model::iPadAir3, "iPad Air 3"},
      {Model::iPadAir4, "iPad Air 4"},
      {Model::iPad5, "iPad 5"},
      {Model::iPad6, "iPad 6"},
      {Model::iPad7, "iPad 7"},
      {Model::iPad8, "iPad 8"},
      {Model::iPadMini, "iPad Mini"},
      {Model::iPadMini2, "iPad Mini 2"},
      {Model::iPadMini3, "iPad Mini 3"},
      {Model::iPadMini4, "iPad Mini 4"},
      {Model::iPadMini5, "iPad Mini 5"},
      {Model::iPadPro9_7, "iPad Pro 9.7\""},
      {Model::iPadPro10_5, "iPad Pro 10.5\""},
      {Model::iPadPro11, "iPad Pro 11\""},
      {Model::iPadPro2_11, "iPad Pro 11\" 2nd gen"},
      {Model::iPadPro3_11, "iPad Pro 11\" 3nd gen"},
      {Model::iPadPro12_9, "iPad Pro 12.9\""},
      {Model::iPadPro2_12_9, "iPad Pro 2 12.9\""},
      {Model::iPadPro3_12_9, "iPad Pro 3 12.9\""},
      {Model::iPadPro4_12_9, "iPad Pro 4 12.9\""},
      {Model::iPadPro5_12_9, "iPad Pro 5 12.9\""},
      {Model::iPhone4, "iPhone 4"},
      {Model::iPhone4S, "iPhone 4S"},
      {Model::iPhone5, "iPhone 5"},
      {Model::iPhone5S, "iPhone 5S"},
      {Model::iPhone5C, "iPhone 5C"},
      {Model::iPhone6, "iPhone 6"},
      {Model::iPhone6Plus, "iPhone 6 Plus"},
      {Model::iPhone6S, "iPhone 6S"},
      {Model::iPhone6SPlus, "iPhone 6S Plus"},
      {Model::iPhoneSE, "iPhone SE"},
      {Model::iPhone7, "iPhone 7"},
      {Model::iPhone7Plus, "iPhone 7 Plus"},
      {Model::iPhone8, "iPhone 8"},
      {Model::iPhone8Plus, "iPhone 8 Plus"},
      {Model::iPhoneX, "iPhone X"},
      {Model::iPhoneXS, "iPhone XS"},
      {Model::iPhoneXSMax, "iPhone XS Max"},
      {Model::iPhoneXR, "iPhone XR"},
      {Model::iPhone11, "iPhone 11"},
      {Model::iPhone11Pro, "iPhone 11 Pro"},
      {Model::iPhone11ProMax, "iPhone 11 Pro Max"},
      {Model::iPhoneSE2, "iPhone SE 2nd gen"},
      {Model::iPhone12Mini, "iPhone 12 Mini"},
      {Model::iPhone12, "iPhone 12"},
      {Model::iPhone12Pro, "iPhone 12 Pro"},
      {Model::iPhone12ProMax, "iPhone 12 Pro Max"},
      {Model::AppleWatch1, "Apple Watch 1gen"},
      {Model::AppleWatchS1, "Apple Watch Series 1"},
      {Model::AppleWatchS2, "Apple Watch Series 2"},
      {Model::AppleWatchS3, "Apple Watch Series 3"},
      {Model::AppleWatchS4, "Apple Watch Series 4"},
      {Model::AppleWatchS5, "Apple Watch Series 5"},
      {Model::AppleWatchSE, "Apple Watch Special Edition"},
      {Model::AppleWatchS6, "Apple Watch Series 6"},
      {Model::AppleTV1, "Apple TV 1gen"},
      {Model::AppleTV2, "Apple TV 2gen"},
      {Model::AppleTV3, "Apple TV 3gen"},
      {Model::AppleTV4, "Apple TV 4gen"},
      {Model::AppleTV_4K, "Apple TV 4K"},
      {Model::AppleTV2_4K, "Apple TV 4K 2gen"},
      {Model::unrecognized, "?unrecognized?"},
  };
  // The list ends with Model::unrecognized, which rawValue relies on as its fallback name.
  return names;
}

// Built on every lookup: the one caller asks once when its screen loads.
std::map<std::string, Model, std::less<>> identifierTable() {
  // The map's comparator is std::less<>, which lets find take a string_view without building a
  // std::string. Several identifiers can name one model; for example "iPad2,1" through "iPad2,4"
  // all give iPad2.
  return {
      {"i386", Model::simulator},
      {"x86_64", Model::simulator},
      {"iPod1,1", Model::iPod1},
      {"iPod2,1", Model::iPod2},
      {"iPod3,1", Model::iPod3},
      {"iPod4,1", Model::iPod4},
      {"iPod5,1", Model::iPod5},
      {"iPod7,1", Model::iPod6},
      {"iPod9,1", Model::iPod7},
      {"iPad2,1", Model::iPad2},
      {"iPad2,2", Model::iPad2},
      {"iPad2,3", Model::iPad2},
      {"iPad2,4", Model::iPad2},
      {"iPad3,1", Model::iPad3},
      {"iPad3,2", Model::iPad3},
      {"iPad3,3", Model::iPad3},
      {"iPad3,4", Model::iPad4},
      {"iPad3,5", Model::iPad4},
      {"iPad3,6", Model::iPad4},
      {"iPad4,1", Model::iPadAir},
      {"iPad4,2", Model::iPadAir},
      {"iPad4,3", Model::iPadAir},
      {"iPad5,3", Model::iPadAir2},
      {"iPad5,4", Model::iPadAir2},
      {"iPad11,3", Model::iPadAir3},
      {"iPad11,4", Model::iPadAir3},
      {"iPad13,1", Model::iPadAir4},
      {"iPad13,2", Model::iPadAir4},
      {"iPad6,11", Model::iPad5},
      {"iPad6,12", Model::iPad5},
      {"iPad7,5", Model::iPad6},
      {"iPad7,6", Model::iPad6},
      {"iPad7,11", Model::iPad7},
      {"iPad7,12", Model::iPad7},
      {"iPad11,6", Model::iPad8},
      {"iPad11,7", Model::iPad8},
      {"iPad2,5", Model::iPadMini},
      {"iPad2,6", Model::iPadMini},
      {"iPad2,7", Model::iPadMini},
      {"iPad4,4", Model::iPadMini2},
      {"iPad4,5", Model::iPadMini2},
      {"iPad4,6", Model::iPadMini2},
      {"iPad4,7", Model::iPadMini3},
      {"iPad4,8", Model::iPadMini3},
      {"iPad4,9", Model::iPadMini3},
      {"iPad5,1", Model::iPadMini4},
      {"iPad5,2", Model::iPadMini4},
      {"iPad11,1", Model::iPadMini5},
      {"iPad11,2", Model::iPadMini5},
      {"iPad6,3", Model::iPadPro9_7},
      {"iPad6,4", Model::iPadPro9_7},
      {"iPad7,3", Model::iPadPro10_5},
      {"iPad7,4", Model::iPadPro10_5},
      {"iPad8,1", Model::iPadPro11},
      {"iPad8,2", Model::iPadPro11},
      {"iPad8,3", Model::iPadPro11},
      {"iPad8,4", Model::iPadPro11},
      {"iPad8,9", Model::iPadPro2_11},
      {"iPad8,10", Model::iPadPro2_11},
      {"iPad13,4", Model::iPadPro3_11},
      {"iPad13,5", Model::iPadPro3_11},
      {"iPad13,6", Model::iPadPro3_11},
      {"iPad13,7", Model::iPadPro3_11},
      {"iPad6,7", Model::iPadPro12_9},
      {"iPad6,8", Model::iPadPro12_9},
      {"iPad7,1", Model::iPadPro2_12_9},
      {"iPad7,2", Model::iPadPro2_12_9},
      {"iPad8,5", Model::iPadPro3_12_9},
      {"iPad8,6", Model::iPadPro3_12_9},
      {"iPad8,7", Model::iPadPro3_12_9},
      {"iPad8,8", Model::iPadPro3_12_9},
      {"iPad8,11", Model::iPadPro4_12_9},
      {"iPad8,12", Model::iPadPro4_12_9},
      {"iPad13,8", Model::iPadPro5_12_9},
      {"iPad13,9", Model::iPadPro5_12_9},
      {"iPad13,10", Model::iPadPro5_12_9},
      {"iPad13,11", Model::iPadPro5_12_9},
      {"iPhone3,1", Model::iPhone4},
      {"iPhone3,2", Model::iPhone4},
      {"iPhone3,3", Model::iPhone4},
      {"iPhone4,1", Model::iPhone4S},
      {"iPhone5,1", Model::iPhone5},
      {"iPhone5,2", Model::iPhone5},
      {"iPhone6,1", Model::iPhone5S},
      {"iPhone6,2", Model::iPhone5S},
      {"iPhone5,3", Model::iPhone5C},
      {"iPhone5,4", Model::iPhone5C},
      {"iPhone7,2", Model::iPhone6},
      {"iPhone7,1", Model::iPhone6Plus},
      {"iPhone8,1", Model::iPhone6S},
      {"iPhone8,2", Model::iPhone6SPlus},
      {"iPhone8,4", Model::iPhoneSE},
      {"iPhone9,1", Model::iPhone7},
      {"iPhone9,3", Model::iPhone7},
      {"iPhone9,2", Model::iPhone7Plus},
      {"iPhone9,4", Model::iPhone7Plus},
      {"iPhone10,1", Model::iPhone8},
      {"iPhone10,4", Model::iPhone8},
      {"iPhone10,2", Model::iPhone8Plus},
      {"iPhone10,5", Model::iPhone8Plus},
      {"iPhone10,3", Model::iPhoneX},
      {"iPhone10,6", Model::iPhoneX},
      {"iPhone11,2", Model::iPhoneXS},
      {"iPhone11,4", Model::iPhoneXSMax},
      {"iPhone11,6", Model::iPhoneXSMax},
      {"iPhone11,8", Model::iPhoneXR},
      {"iPhone12,1", Model::iPhone11},
      {"iPhone12,3", Model::iPhone11Pro},
      {"iPhone12,5", Model::iPhone11ProMax},
      {"iPhone12,8", Model::iPhoneSE2},
      {"iPhone13,1", Model::iPhone12Mini},
      {"iPhone13,2", Model::iPhone12},
      {"iPhone13,3", Model::iPhone12Pro},
      {"iPhone13,4", Model::iPhone12ProMax},
      {"Watch1,1", Model::AppleWatch1},
      {"Watch1,2", Model::AppleWatch1},
      {"Watch2,6", Model::AppleWatchS1},
      {"Watch2,7", Model::AppleWatchS1},
      {"Watch2,3", Model::AppleWatchS2},
      {"Watch2,4", Model::AppleWatchS2},
      {"Watch3,1", Model::AppleWatchS3},
      {"Watch3,2", Model::AppleWatchS3},
      {"Watch3,3", Model::AppleWatchS3},
      {"Watch3,4", Model::AppleWatchS3},
      {"Watch4,1", Model::AppleWatchS4},
      {"Watch4,2", Model::AppleWatchS4},
      {"Watch4,3", Model::AppleWatchS4},
      {"Watch4,4", Model::AppleWatchS4},
      {"Watch5,1", Model::AppleWatchS5},
      {"Watch5,2", Model::AppleWatchS5},
      {"Watch5,3", Model::AppleWatchS5},
      {"Watch5,4", Model::AppleWatchS5},
      {"Watch5,9", Model::AppleWatchSE},
      {"Watch5,10", Model::AppleWatchSE},
      {"Watch5,11", Model::AppleWatchSE},
      {"Watch5,12", Model::AppleWatchSE},
      {"Watch6,1", Model::AppleWatchS6},
      {"Watch6,2", Model::AppleWatchS6},
      {"Watch6,3", Model::AppleWatchS6},
      {"Watch6,4", Model::AppleWatchS6},
      {"AppleTV1,1", Model::AppleTV1},
      {"AppleTV2,1", Model::AppleTV2},
      {"AppleTV3,1", Model::AppleTV3},
      {"AppleTV3,2", Model::AppleTV3},
      {"AppleTV5,3", Model::AppleTV4},
      {"AppleTV6,2", Model::AppleTV_4K},
      {"AppleTV11,1", Model::AppleTV2_4K},
  };
}

}  // namespace

// Linear search over the name list. A model without an entry falls back to the name of
// Model::unrecognized. That model is in the list, so the recursive call returns on its first pass
// and cannot loop.
std::string_view rawValue(Model model) {
  for (const auto& [candidate, name] : displayNames()) {
    if (candidate == model) return name;
  }
  return rawValue(Model::unrecognized);
}

// The comparison is exact and case-sensitive. A name that differs only in case or spacing gives
// nullopt. For names in the list, this is the reverse of rawValue.
std::optional<Model> modelFromRawValue(std::string_view text) {
  for (const auto& [model, name] : displayNames()) {
    if (name == text) return model;
  }
  return std::nullopt;
}

Model modelForMachineIdentifier(std::string_view machine, std::optional<std::string_view> simulatedModel) {
  // A fresh map is built on every call, as noted above the table.
  const auto table = identifierTable();
  const auto found = table.find(machine);
  // When the machine string is unknown, the simulated identifier is not consulted.
  if (found == table.end()) return Model::unrecognized;
  // On real hardware the simulated identifier is ignored even if one is given.
  if (found->second != Model::simulator) return found->second;
  // Example: "x86_64" maps to simulator. With a simulated identifier "iPad2,1", the second lookup
  // gives iPad2. An absent or unknown simulated identifier leaves the result as simulator.
  if (!simulatedModel) return Model::simulator;
  const auto simulated = table.find(*simulatedModel);
  return simulated == table.end() ? Model::simulator : simulated->second;
}

Model deviceModel() {
  utsname system{};
  // If uname fails, the machine field is never read and unrecognized is returned.
  if (uname(&system) != 0) return Model::unrecognized;
  // strnlen bounds the read to the array. A field that fills the array without a terminator still
  // gives a string no longer than the array.
  const std::string machine(system.machine, strnlen(system.machine, sizeof system.machine));
  // getenv gives null when the variable is unset, and that becomes nullopt. The string_view
  // borrows getenv's storage and is used only during this call.
  const char* simulated = std::getenv("SIMULATOR_MODEL_IDENTIFIER");
  return modelForMachineIdentifier(machine, simulated ? std::optional<std::string_view>(simulated) : std::nullopt);
}

}  // namespace ftq
