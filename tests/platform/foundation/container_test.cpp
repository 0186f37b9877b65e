/*
 * Tests how the per-user container chooses its root from the environment, makes its standard
 * folders, and keeps every file and folder it writes owner-only. The tests also cover how the
 * container's JSON files are read back. FreshContainer sets FTQ_HOME to a temporary root and swaps
 * in a clock that MainQueue reads. On destruction it deletes that root and restores the
 * environment, the real clock and the device profile and defaults, so each test starts clean.
 * Damaged device.json and permissions.json files are moved aside to numbered names, with one
 * console line, and the defaults are used. Anything other than a regular file in their place is
 * left alone. DeviceProfile checks each key on its own, reports a bad value with its key and keeps
 * that key's default.
 */
#include "platform/foundation/container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/permission_answers.h"
#include "platform/foundation/user_defaults.h"
#include "support/file_permissions.h"
#include "support/fresh_container.h"
#include "support/scoped_environment.h"

namespace platform {
namespace {

TEST(Container, RootFollowsTheEnvironmentInOrder) {
  // Clears any root override so the environment is consulted; the checks below show FTQ_HOME
  // beating XDG_DATA_HOME, which beats HOME/.local/share.
  Container::useRootForTesting({});
  ScopedEnvironment environment;
  environment.set("HOME", "/home/grower");
  environment.set("XDG_DATA_HOME", nullptr);
  environment.set("FTQ_HOME", nullptr);
  EXPECT_EQ(Container::current().root(), "/home/grower/.local/share/ftq");
  environment.set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(Container::current().root(), "/data/ftq");
  environment.set("FTQ_HOME", "/trial/home");
  EXPECT_EQ(Container::current().root(), "/trial/home");
  environment.set("FTQ_HOME", "");  // empty counts as unset
  EXPECT_EQ(Container::current().root(), "/data/ftq");

  // An explicit override beats every variable; it is cleared again at the end so later tests read
  // the environment.
  Container::useRootForTesting("/tmp/override");
  EXPECT_EQ(Container::current().root(), "/tmp/override");
  Container::useRootForTesting({});
}

TEST(Container, FoldersAreMadeOnFirstUseOnly) {
  FreshContainer container;
  // The fresh root starts empty, so each folder checked below was made by its accessor.
  EXPECT_TRUE(std::filesystem::is_empty(container.root()));
  const Container& current = Container::current();
  EXPECT_EQ(current.root(), container.root());

  const std::pair<std::filesystem::path, std::filesystem::path> folders[] = {
      {current.documentsDirectory(), container.root() / "Documents"},
      {current.applicationSupportDirectory(), container.root() / "Library" / "Application Support"},
      {current.preferencesDirectory(), container.root() / "Library" / "Preferences"},
      {current.cachesDirectory(), container.root() / "Library" / "Caches"},
  };
  for (const auto& [folder, expected] : folders) {
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
}

TEST(Container, FilesAndFoldersAreTheOwnersOnly) {
  // With the umask at zero, any narrowed bits seen later come from the code, not from the process
  // mask.
  ScopedUmask openMask(0);
  FreshContainer container;
  // Left open by an earlier version: the folders are narrowed, the files rewritten owner-only.
  std::filesystem::permissions(container.root(), std::filesystem::perms::all);
  const auto preferences = container.root() / "Library" / "Preferences";
  std::filesystem::create_directories(preferences);
  std::filesystem::permissions(preferences.parent_path(), std::filesystem::perms::all);
  std::filesystem::permissions(preferences, std::filesystem::perms::all);

  // The defaults' change and then their file, once the change is folded into it.
  UserDefaults::standard().set("LoginEmail", "field.tester@corporate.example");
  auto everyFileAndFolder = [&] {
    std::vector<std::filesystem::path> paths{container.root(), preferences.parent_path(), preferences};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(preferences)) paths.push_back(entry.path());
    return paths;
  };
  // The list always holds the three folders, so more than four entries means at least two files
  // sit under Preferences before synchronizing.
  ASSERT_GT(everyFileAndFolder().size(), 4u) << "a change beside the defaults' file";
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  const auto defaultsFile = UserDefaults::standard().filePath();
  ASSERT_TRUE(std::filesystem::exists(defaultsFile));
  // Every folder must end up 0700 and every file 0600, the pre-widened ones included.
  for (const auto& path : everyFileAndFolder())
    EXPECT_EQ(permissionBits(path), std::filesystem::is_directory(path) ? 0700 : 0600) << path;
  EXPECT_EQ(permissionBits(Container::current().documentsDirectory()), 0700);

  // A file written by someone else's rules is narrowed by the next write, never widened.
  std::filesystem::permissions(defaultsFile,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  UserDefaults::standard().set("LoginEmail", "trial.partner@partner-lab.example");
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  EXPECT_EQ(permissionBits(defaultsFile), 0600);
}

TEST(FileIO, NewFilesAreOwnerOnlyFromTheirFirstByte) {
  // A zero umask means the 0600 and 0700 seen below are set by the calls themselves.
  ScopedUmask openMask(0);
  FreshContainer container;
  const auto file = container.root() / "secret.json";
  ASSERT_TRUE(writeFileAtomically(file, std::string_view("{}")));
  EXPECT_EQ(permissionBits(file), 0600);
  EXPECT_EQ(readFile(file), "{}");

  const auto nested = container.root() / "a" / "b";
  // Both new levels, a and a/b, get 0700, not only the last one.
  ASSERT_TRUE(createPrivateDirectories(nested));
  EXPECT_EQ(permissionBits(nested.parent_path()), 0700);
  EXPECT_EQ(permissionBits(nested), 0700);

  const auto store = nested / "store.sqlite";
  ASSERT_TRUE(createOwnerOnlyFile(store));
  EXPECT_EQ(permissionBits(store), 0600);
  // Calling again on an existing file still succeeds.
  EXPECT_TRUE(createOwnerOnlyFile(store)) << "an existing file is fine";
  // A missing parent folder is not created; the call fails instead.
  EXPECT_FALSE(createOwnerOnlyFile(container.root() / "missing" / "store.sqlite"));
}

TEST(Container, FreshContainerPutsEverythingBack) {
  // The variable's earlier value, or its absence, is kept to compare after the container is gone.
  const char* before = std::getenv("FTQ_HOME");
  const std::optional<std::string> homeBefore = before ? std::optional<std::string>(before) : std::nullopt;
  std::filesystem::path root;
  {
    FreshContainer container;
    root = container.root();
    EXPECT_EQ(std::getenv("FTQ_HOME"), root.string());
    // The container's clock is the one MainQueue reads, so setting it moves MainQueue's time.
    EXPECT_DOUBLE_EQ(MainQueue::shared().now(), container.clock().now());
    container.clock().set(5.0);
    EXPECT_DOUBLE_EQ(MainQueue::shared().now(), 5.0);
    DeviceProfile::setForTesting(DeviceProfile{.language = "de"});
    UserDefaults::standard().set("x", 1);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  const char* after = std::getenv("FTQ_HOME");
  EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, homeBefore);
  // Above 1e9 seconds means MainQueue reads the wall clock again rather than the test clock.
  EXPECT_GT(MainQueue::shared().now(), 1e9);  // real time again

  FreshContainer next;
  // The next container starts with the test profile again and without the default set inside the
  // first one.
  EXPECT_EQ(DeviceProfile::current(), DeviceProfile::forTestContainer());
  EXPECT_FALSE(UserDefaults::standard().contains("x"));
}

// The container's own JSON files (the device profile and the kept access answers) may be found damaged:
// cut off by a full disk, edited by hand. The application starts with the defaults and says so, and the
// damaged file is kept aside under a name nothing writes to, never written over.
struct ContainerJSONFile {
  // File name inside the container root.
  std::string name;
  // Prefix of the kept-aside copy; a number and .json are appended, for example
  // device.damaged-1.json.
  std::string asideName;
  // Reads the file through the code that uses it.
  std::function<void()> read;
  // True when the reader ended with its default values.
  std::function<bool()> hasDefaults;
};

// Pairs each container JSON file with a reader and a default check, so one set of damage cases
// covers both files.
std::vector<ContainerJSONFile> containerJSONFiles() {
  return {
      {"device.json", "device.damaged-", [] {
         // The profile is cached, so it is reset first to make current() read the file again.
         DeviceProfile::resetForTesting();
         DeviceProfile::current();
       },
       [] { return DeviceProfile::current() == DeviceProfile{}; }},
      {"permissions.json", "permissions.damaged-", [] { permission_answers::kept("camera"); },
       [] { return !permission_answers::kept("camera"); }},
  };
}

TEST(ContainerJSONFiles, ADamagedFileIsKeptAsideWithAMessageAndTheDefaultsStand) {
  const auto files = containerJSONFiles();
  // Nested far beyond any settings: the file could be read, but written back it would run out of stack.
  const std::string deep = R"({"camera": "denied", "x": )" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  // Damage cases: cut-off JSON, raw bytes with an embedded NUL (length given so the NUL is kept),
  // valid JSON that is not an object, and the deep nesting above.
  const std::vector<std::string> damaged = {"[1, 2", R"({"camera": "denied", "language": "d)",
                                            std::string("\xff\xfe\0{}", 5), R"(["not", "settings"])", deep};
  for (const auto& file : files) {
    for (const auto& text : damaged) {
      // Each case runs twice; in the second run an earlier aside file already holds damaged-1.
      for (bool earlierDamage : {false, true}) {
        SCOPED_TRACE(file.name + " " + text.substr(0, 40) + (earlierDamage ? " after an earlier damage" : ""));
        FreshContainer container;
        const auto path = container.root() / file.name;
        ASSERT_TRUE(writeFileAtomically(path, text));
        const auto earlier = container.root() / (file.asideName + "1.json");
        if (earlierDamage) {
          ASSERT_TRUE(writeFileAtomically(earlier, "earlier"));
        }
        // With damaged-1 already present the new copy becomes damaged-2.json, and damaged-1 keeps
        // its old contents.
        const auto aside = container.root() / (file.asideName + (earlierDamage ? "2" : "1") + ".json");

        console::beginCapture();
        file.read();
        const auto lines = console::endCapture();
        EXPECT_TRUE(file.hasDefaults());
        // The damaged file no longer sits at its own path; its exact bytes are at the aside path.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(readFile(aside), text);
        if (earlierDamage) {
          EXPECT_EQ(readFile(earlier), "earlier");
        }
        // Exactly one console line, naming both the original path and the aside file name.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(aside.filename().string()), std::string::npos) << lines[0];
      }
    }
  }
  // Answers given after a damaged file go into a new one; the damaged one stays as it was.
  for (const std::string& text : {std::string("{\"camera\": \"den"), deep}) {
    FreshContainer container;
    ASSERT_TRUE(writeFileAtomically(container.root() / "permissions.json", text));
    console::beginCapture();
    EXPECT_TRUE(permission_answers::keep("location", "denied"));
    console::endCapture();
    EXPECT_EQ(permission_answers::kept("location"), "denied");
    EXPECT_EQ(readFile(container.root() / "permissions.damaged-1.json"), text);
    EXPECT_EQ(nlohmann::json::parse(readFile(container.root() / "permissions.json").value_or("")),
              nlohmann::json({{"location", "denied"}}));
  }
}

// Something other than a file in their place (a folder, a named pipe nobody writes to) holds no settings:
// the defaults stand, and reading neither fails nor waits.
TEST(ContainerJSONFiles, SomethingOtherThanAFileInTheirPlaceLeavesTheDefaults) {
  // Each file is replaced once by a folder and once by a named pipe that has no writer.
  for (const auto& file : containerJSONFiles()) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(file.name + (pipe ? " as a named pipe" : " as a folder"));
      FreshContainer container;
      const auto path = container.root() / file.name;
      if (pipe) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else {
        ASSERT_TRUE(std::filesystem::create_directory(path));
      }
      console::beginCapture();
      EXPECT_NO_THROW(file.read());
      console::endCapture();
      EXPECT_TRUE(file.hasDefaults());
      // Unlike a damaged file, something that is not a regular file stays in place and is not
      // moved aside.
      EXPECT_TRUE(std::filesystem::exists(path)) << "left as it is";
    }
  }
}

class DeviceProfileTest : public ::testing::Test {
 protected:
  FreshContainer container;
  // Writes the file and then resets the cached profile, so the next current() reads this text.
  void writeDeviceFile(const std::string& json) {
    std::ofstream(container.root() / "device.json") << json;
    DeviceProfile::resetForTesting();
  }
};

TEST_F(DeviceProfileTest, DefaultsWithoutAFile) {
  DeviceProfile::resetForTesting();
  DeviceProfile profile = DeviceProfile::current();
  // Defaults: English, en_US locale, UTC, phone idiom, wifi.
  EXPECT_EQ(profile, DeviceProfile{});
  EXPECT_EQ(profile.language, "en");
  EXPECT_EQ(profile.localeIdentifier(), "en_US");
  EXPECT_EQ(profile.timeZone, "UTC");
  EXPECT_FALSE(profile.isPad());
  EXPECT_EQ(profile.networkStatus, "wifi");
}

TEST_F(DeviceProfileTest, ReadsTheContainersFileAndKeepsDefaultsForTheRest) {
  // futureSetting is an unknown key and is passed over. The locale joins language and region, so
  // de plus DE gives de_DE.
  writeDeviceFile(R"({"language": "de", "region": "DE", "timeZone": "Europe/Berlin", "idiom": "pad",
                      "boldText": true, "futureSetting": 3})");
  DeviceProfile profile = DeviceProfile::current();
  EXPECT_EQ(profile.localeIdentifier(), "de_DE");
  EXPECT_EQ(profile.timeZone, "Europe/Berlin");
  EXPECT_TRUE(profile.isPad());
  EXPECT_TRUE(profile.boldText);
  EXPECT_EQ(profile.networkStatus, "wifi");
}

TEST_F(DeviceProfileTest, BadValuesAreReportedAndIgnored) {
  console::beginCapture();
  writeDeviceFile(R"({"idiom": "watch", "boldText": "yes", "language": "fr", "networkStatus": "none"})");
  DeviceProfile profile = DeviceProfile::current();
  // Two lines: one for the watch idiom and one for the boldText text. The language and network
  // values are valid and taken.
  EXPECT_EQ(console::endCapture().size(), 2u);
  EXPECT_EQ(profile.idiom, "phone");
  EXPECT_FALSE(profile.boldText);
  EXPECT_EQ(profile.language, "fr");
  EXPECT_EQ(profile.networkStatus, "none");

  console::beginCapture();
  // A file that does not parse leaves the whole profile at its defaults and prints one line.
  writeDeviceFile("[1, 2");
  EXPECT_EQ(DeviceProfile::current(), DeviceProfile{});
  EXPECT_EQ(console::endCapture().size(), 1u);
}

// Every key of device.json takes only its own kind of value. Whatever else a person writes there (too
// long, of the wrong type, an unknown choice, empty, with a NUL, not ASCII) is named on the console, with
// its key, and the key keeps its default; the rest of the file still counts.
TEST_F(DeviceProfileTest, EveryKeyNamesAndDefaultsEachBadValue) {
  // 200 characters, so a console line under 200 shows that the value was cut.
  const std::string longText(200, 'x');
  // Keys whose values are texts of a known kind, with a value of each bad kind. An empty text is a value of
  // its own for a model (the idiom's usual one) and for the location prompt's answer (ask the person).
  const std::map<std::string, std::vector<nlohmann::json>> badTexts = {
      {"language", {"xxxxxxxxxxxx", longText, 7, "xx", "", std::string("de\0", 3), "dé", "DE", "de_DE", "../de"}},
      {"region", {longText, true, "XX", "", std::string("DE\0", 3), "DÉ", "de", "Germany"}},
      {"timeZone", {longText, 1, "Mars/Olympus", "", std::string("UTC\0", 4), "Europe/Zürich", "GMT+05:00"}},
      {"idiom", {longText, nullptr, "watch", "", std::string("pad\0", 4), "päd"}},
      {"model", {longText, 72, "iPhone", "7,2", std::string("iPad8,1\0", 8), "iPhöne7,2", "../iPad8,1"}},
      {"networkStatus", {longText, false, "5g", "", std::string("none\0", 5), "wïfi"}},
      {"cameraSource", {longText, 0, "webcam", "", std::string("none\0", 5), "nöne"}},
      {"cameraAccess", {longText, 1, "maybe", "", std::string("denied\0", 7), "dénied"}},
      {"photoLibraryAccess", {longText, 1, "maybe", "", std::string("limited\0", 8), "limitéd"}},
      {"locationAuthorization", {longText, 1, "sometimes", "", std::string("always\0", 7), "älways"}},
      {"locationPromptAnswer", {longText, 1, "maybe", std::string("allow\0", 6), "allöw"}},
      {"boldText", {"true", 1, nullptr, "", std::string("true\0", 5)}},
      {"locationFromBrowser", {"true", 1, nullptr, ""}},
      {"location", {longText, 5, nlohmann::json{{"latitude", 91}, {"longitude", 0}},
                    nlohmann::json{{"latitude", "48.1"}, {"longitude", 11.5}}}},
  };
  const DeviceProfile defaults;
  for (const auto& [key, values] : badTexts) {
    for (const auto& value : values) {
      // The replace handler lets the trace show any value without throwing.
      SCOPED_TRACE(key + " " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      console::beginCapture();
      // Each file carries the bad key plus networkStatus none, or the bad value itself when
      // networkStatus is under test, to show that the other keys still count. The strict dump
      // throws on text that is not valid UTF-8.
      writeDeviceFile(nlohmann::json{{key, value}, {"networkStatus", key == "networkStatus" ? value : "none"}}
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
      DeviceProfile profile = DeviceProfile::current();
      const auto lines = console::endCapture();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(key), std::string::npos) << lines[0];
      EXPECT_LT(lines[0].size(), 200u) << "a long value is cut, not printed whole";
      EXPECT_EQ(lines[0].find('\0'), std::string::npos) << "a NUL is named, not printed";
      if (key != "networkStatus") {
        EXPECT_EQ(profile.networkStatus, "none") << "the rest of the file still counts";
        // networkStatus is put back to its default so that the remaining fields can be compared
        // whole.
        profile.networkStatus = defaults.networkStatus;
      }
      EXPECT_EQ(profile, defaults) << "the key keeps its default";
    }
  }

  // The mail account's texts: a NUL, a line break or an overlong one is named and left out; an account
  // left without its address is no account.
  const std::map<std::string, std::vector<nlohmann::json>> badAccountTexts = {
      {"address", {std::string("a@example.org\0b", 15), "a@example.org\r\nBcc: b@example.org", 7}},
      {"name", {std::string(2000, 'n'), "A\r\nBcc: b@example.org"}},
      {"outgoingServer", {std::string("smtp://127.0.0.1:2525\0", 22), 2525}},
      {"user", {std::string("a\0", 2)}},
      {"password", {std::string(2000, 'p'), "line\nbreak"}},
  };
  for (const auto& [key, values] : badAccountTexts) {
    for (const auto& value : values) {
      SCOPED_TRACE("mailAccount " + key);
      // Starts from a valid address and server, then replaces one key with a bad value.
      nlohmann::json account = {{"address", "a@example.org"}, {"outgoingServer", "smtp://127.0.0.1:2525"}};
      account[key] = value;
      console::beginCapture();
      writeDeviceFile(nlohmann::json{{"mailAccount", account}}.dump());
      const DeviceProfile profile = DeviceProfile::current();
      const auto lines = console::endCapture();
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines[0].find(key), std::string::npos) << lines[0];
      if (key == "password") {
        EXPECT_EQ(lines[0].find("ppp"), std::string::npos) << "a password is never printed";
        EXPECT_EQ(lines[0].find("line"), std::string::npos) << "a password is never printed";
      }
      if (key == "address") {
        // A bad address drops the whole account.
        EXPECT_FALSE(profile.mailAccount);
      } else {
        ASSERT_TRUE(profile.mailAccount);
        EXPECT_EQ(profile.mailAccount->address, "a@example.org");
        // The account keeps its address, an empty name, and the server unless the server itself
        // was the bad value.
        const MailAccount fallback{"a@example.org", "", key == "outgoingServer" ? "" : "smtp://127.0.0.1:2525"};
        EXPECT_EQ(*profile.mailAccount, fallback);
      }
    }
  }

  // Good values of every kind are taken.
  writeDeviceFile(R"({"language": "zh", "region": "CN", "timeZone": "Asia/Shanghai", "model": "iPhone13,4",
                      "locationPromptAnswer": "", "mailAccount": {"address": "jörg@example.org", "name": "Jörg"}})");
  const DeviceProfile good = DeviceProfile::current();
  EXPECT_EQ(good.localeIdentifier(), "zh_CN");
  EXPECT_EQ(good.timeZone, "Asia/Shanghai");
  EXPECT_EQ(good.model, "iPhone13,4");
  ASSERT_TRUE(good.mailAccount);
  EXPECT_EQ(good.mailAccount->name, "Jörg");
}

TEST_F(DeviceProfileTest, WrittenProfileReadsBackAndTestProfileWins) {
  DeviceProfile pad{.language = "de", .region = "AT", .idiom = "pad", .model = "iPad8,1",
                   .networkStatus = "cellular"};
  // A profile written with writeFile reads back equal to itself after a reset.
  ASSERT_TRUE(pad.writeFile(container.root() / "device.json"));
  DeviceProfile::resetForTesting();
  EXPECT_EQ(DeviceProfile::current(), pad);

  // The test profile replaces the file completely: fields it does not set keep their defaults, so
  // the language is en, not the file's de.
  DeviceProfile::setForTesting(DeviceProfile{.timeZone = "Asia/Tokyo"});
  EXPECT_EQ(DeviceProfile::current().timeZone, "Asia/Tokyo");
  EXPECT_EQ(DeviceProfile::current().language, "en");
}

TEST_F(DeviceProfileTest, MailAccountReadsBackAndStaysPrivate) {
  DeviceProfile profile;
  profile.mailAccount = MailAccount{"a@example.org", "A", "smtp://127.0.0.1:2525", "a", "secret"};
  ASSERT_TRUE(profile.writeFile(container.root() / "device.json"));
  // device.json holds a password, and it is written with owner read and write bits only.
  EXPECT_EQ(
      std::filesystem::status(container.root() / "device.json").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  DeviceProfile::resetForTesting();
  EXPECT_EQ(DeviceProfile::current(), profile);

  console::beginCapture();
  for (const char* bad :
       {R"({"mailAccount": "a@example.org"})", R"({"mailAccount": {"name": "no address"}})"}) {
    writeDeviceFile(bad);
    EXPECT_FALSE(DeviceProfile::current().mailAccount) << bad;
  }
  EXPECT_EQ(console::endCapture().size(), 2u);
}

}  // namespace
}  // namespace platform
