#pragma once

// The standard user defaults of the current container on a small disk of their own, with the rest of the
// container where it was: a device whose store still has room while the settings file cannot be written.
//
//   SmallDisk defaultsDisk(256 * 1024);
//   if (!defaultsDisk.mounted()) GTEST_SKIP() << defaultsDisk.whyNotMounted();
//   putDefaultsOn(defaultsDisk);
//   defaultsDisk.fill();

#include <filesystem>

#include "platform/foundation/container.h"
#include "platform/foundation/user_defaults.h"
#include "support/small_disk.h"

// What the defaults' folder holds moves with it; the defaults are read from their new place.
inline void putDefaultsOn(const SmallDisk& disk) {
  const auto folder = platform::Container::current().preferencesDirectory();
  std::filesystem::create_directories(folder);
  std::filesystem::copy(folder, disk.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink(disk.path(), folder);
  platform::UserDefaults::standard().reloadFromDisk();
}
