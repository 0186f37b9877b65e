/*
 * Checks that the application's container stays private to its owner after a run that writes into
 * every part of it. A helper walks the whole tree and lists each entry whose permission bits are
 * not 0700 for a folder or 0600 for a file. The single test sets the umask to 0, so default
 * creation modes narrow nothing and any privacy must come from the code itself. It then writes a
 * device profile, an assessment, a default, an analytics event, photos, a camera status, an outbox
 * message and a network change, and expects the helper's list to be empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/user_defaults.h"
#include "platform/mail/mail_folders.h"
#include "platform/media/generated_photos.h"
#include "platform/media/photo_library.h"
#include "platform/media/privacy.h"
#include "platform/net/network_monitor.h"
#include "platform/telemetry/outside_clients.h"
#include "support/file_permissions.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

namespace fs = std::filesystem;

// Every folder and file under `root` whose mode is not the owner's alone: "<mode> <path>".
std::vector<std::string> widerThanTheOwner(const fs::path& root) {
  std::vector<std::string> found;
  auto check = [&](const fs::path& path) {
    // symlink_status judges a symbolic link by itself rather than by its target, so a link to a
    // folder is held to the file mode.
    const bool folder = fs::is_directory(fs::symlink_status(path));
    const int wanted = folder ? 0700 : 0600;
    if (permissionBits(path) != wanted) {
      char mode[8];
      // "%04o" prints the bits as four octal digits, so a world-readable file appears as "0644
      // device.json".
      std::snprintf(mode, sizeof mode, "%04o", permissionBits(path));
      found.push_back(std::string(mode) + " " + fs::relative(path, root).string());
    }
  };
  // The root is checked on its own because recursive_directory_iterator yields only the entries
  // below it.
  check(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) check(entry.path());
  return found;
}

// The container holds the person's records, photos, mail and sign-in: after a run that wrote into every
// part of it, with a umask that narrows nothing, every folder is 0700 and every file 0600.
TEST(ContainerPrivacy, EveryFolderAndFileIsTheOwnersWhateverTheUmask) {
  ScopedUmask narrowsNothing(0);
  FreshContainer container;
  const fs::path root = container.root();

  // The person wrote device.json, readable by all, with the mail account's password in it.
  {
    std::ofstream(root / "device.json")
        << R"({"idiom": "phone", "mailAccount": {"address": "a@example.org", "name": "A",
              "outgoingServer": "smtp://127.0.0.1:2525", "user": "a", "password": "secret"}})";
    // The file is widened to 0644 after it is written, so the 0600 expectation below can pass only
    // if reading the profile narrows it.
    fs::permissions(root / "device.json", fs::perms(0644));
    // Drops the cached profile so that current() reads device.json again.
    platform::DeviceProfile::resetForTesting();
    ASSERT_TRUE(platform::DeviceProfile::current().mailAccount);
    EXPECT_EQ(permissionBits(root / "device.json"), 0600);
  }

  registerApplicationClasses();
  AppDelegate delegate;
  AppDelegate::setShared(&delegate);
  // Each call from here on writes into a different part of the container, matching the parts whose
  // presence is checked afterwards.
  storeAssessment(delegate, {});
  platform::UserDefaults::standard().set("BatterLogin", true);
  platform::telemetry::AnalyticsClient::logEvent("Opened", {{"category", "test"}, {"value", 1}});
  ASSERT_TRUE(platform::media::addGeneratedPhotos(platform::media::PhotoLibrary::shared(), "FTQ", 2,
                                                  platform::Date::now()));
  platform::media::Privacy::setStatus(platform::media::PrivacyResource::camera,
                                      platform::media::AuthorizationStatus::authorized);
  ASSERT_TRUE(platform::mail::MailFolders::ofCurrentContainer().store(
      platform::mail::MailFolder::outbox, "Subject: test\r\n\r\nbody\r\n", platform::Date::now()));
  platform::net::changeNetworkStatus(platform::net::NetworkStatus::notReachable);
  // Clears the shared pointer before the local delegate goes out of scope.
  AppDelegate::setShared(nullptr);

  for (const char* part : {"Documents", "Library/Preferences", "Library/Logs", "Library/Mail/Outbox",
                           "Media/PhotoLibrary/Originals", "Media/PhotoLibrary/Thumbnails"}) {
    // Guards against an empty pass, since a part that was never created has no entry that could be
    // too wide.
    EXPECT_TRUE(fs::is_directory(root / part)) << part << " was not written, so it was not checked";
  }
  // Comparing against an empty vector makes a failure print every "<mode> <path>" entry found.
  EXPECT_EQ(widerThanTheOwner(root), std::vector<std::string>{});
}

}  // namespace
}  // namespace ftq::testing
