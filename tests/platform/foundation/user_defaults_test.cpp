#include "platform/foundation/user_defaults.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"
#include "support/fresh_container.h"
#include "support/small_disk.h"

namespace {

// Every file and folder this process flushed to disk, by the path its descriptor had when it was flushed.
std::mutex flushedMutex;
std::vector<std::filesystem::path> flushed;

std::vector<std::filesystem::path> takeFlushed() {
  std::lock_guard lock(flushedMutex);
  return std::exchange(flushed, {});
}

}  // namespace

// The process's own fsync, which notes the path and then flushes through the C library's.
extern "C" int fsync(int descriptor) {
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  std::error_code ignored;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ignored);
  {
    std::lock_guard lock(flushedMutex);
    flushed.push_back(std::move(path));
  }
  return next(descriptor);
}

namespace platform {
namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:
  FreshContainer container;
  UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(UserDefaultsTest, LivesInThePreferencesFolderUnderTheBundleIdentifier) {
  Bundle::main().setInfoValueForTesting("CFBundleIdentifier", PropertyList("example.grower"));
  defaults.reloadFromDisk();
  EXPECT_EQ(defaults.filePath(), container.root() / "Library" / "Preferences" / "example.grower.plist");

  Bundle::main().setInfoValueForTesting("CFBundleIdentifier", std::nullopt);
  defaults.reloadFromDisk();
  EXPECT_EQ(defaults.filePath(), container.root() / "Library" / "Preferences" / "ftq.plist");
}

TEST_F(UserDefaultsTest, TypedValuesSurviveAReload) {
  const PropertyList::Array recent{"Plot 1", 2, 3.5, true, Date{1'700'000'000}};
  const PropertyList::Dictionary layout{{"columns", 4}, {"names", PropertyList::Array{"a", "b"}}};
  defaults.set("LoginEmail", "anna@example.org");
  defaults.set("Count", std::int64_t{1} << 40);
  defaults.set("Ratio", 0.25);
  defaults.set("Enabled", true);
  defaults.set("Recent", recent);
  defaults.set("Layout", layout);
  defaults.set("Blob", PropertyList::Data{0, 1, 2});

  defaults.reloadFromDisk();

  EXPECT_EQ(defaults.string("LoginEmail"), "anna@example.org");
  EXPECT_EQ(defaults.integer("Count"), std::int64_t{1} << 40);
  EXPECT_EQ(defaults.doubleValue("Ratio"), 0.25);
  EXPECT_TRUE(defaults.boolValue("Enabled"));
  EXPECT_EQ(defaults.array("Recent"), recent);
  EXPECT_EQ(defaults.dictionary("Layout"), layout);
  EXPECT_EQ(defaults.object("Blob"), PropertyList(PropertyList::Data{0, 1, 2}));
  EXPECT_TRUE(defaults.object("Count")->isInteger());
  EXPECT_TRUE(defaults.object("Ratio")->isReal());
}

// A settings file as earlier versions wrote it, with libplist's writer, which keeps an equal value once and
// refers to it from every place: it loads, and it keeps every value once written again by this one.
TEST_F(UserDefaultsTest, ASettingsFileWrittenBeforeLoadsAndKeepsItsValues) {
  const PropertyList::Array cells{"203", "-1", "-1", "201", "-1", "101"};
  const PropertyList::Array labels{3, "-1", "-1", 1, "-1", 1};
  auto list = [](const PropertyList::Array& entries) {
    plist_t node = plist_new_array();
    for (const auto& entry : entries) {
      plist_array_append_item(node, entry.string()
                                        ? plist_new_string(entry.string()->c_str())
                                        : plist_new_uint(static_cast<std::uint64_t>(*entry.integer())));
    }
    return node;
  };
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "SavedTreatmentArray-T1_ASS1_7DAA", list(cells));
  plist_dict_set_item(root, "SavedPlotNoArray-T1_ASS1_7DAA", list(labels));
  plist_dict_set_item(root, "SavedTreatmentCount-T1_ASS1_7DAA", plist_new_uint(2));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  ASSERT_TRUE(writeFileDurably(defaults.filePath(), std::string_view(bytes, length)));
  std::free(bytes);

  for (const char* when : {"as written before", "written again"}) {
    SCOPED_TRACE(when);
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.stringArray("SavedTreatmentArray-T1_ASS1_7DAA"),
              (std::vector<std::string>{"203", "-1", "-1", "201", "-1", "101"}));
    EXPECT_EQ(defaults.array("SavedPlotNoArray-T1_ASS1_7DAA"), labels);
    EXPECT_EQ(defaults.integer("SavedTreatmentCount-T1_ASS1_7DAA"), 2);
    defaults.set("BatterLogin", true);
  }
}

TEST_F(UserDefaultsTest, PresenceAndRemovalAreWrittenThrough) {
  EXPECT_FALSE(defaults.contains("Token"));
  EXPECT_EQ(defaults.object("Token"), std::nullopt);
  EXPECT_EQ(defaults.integer("Token"), 0);
  EXPECT_FALSE(defaults.boolValue("Token"));

  defaults.set("Token", "abc");
  EXPECT_TRUE(defaults.contains("Token"));
  defaults.remove("Token");
  EXPECT_FALSE(defaults.contains("Token"));
  defaults.reloadFromDisk();
  EXPECT_FALSE(defaults.contains("Token"));

  // Another reader of the file sees each change at once.
  defaults.set("Shared", 1);
  UserDefaults other(defaults.filePath());
  EXPECT_EQ(other.integer("Shared"), 1);
}

TEST_F(UserDefaultsTest, SeveralValuesAreWrittenTogetherAndAValueSetAgainWritesNothing) {
  defaults.setValues({{"Columns", 3}, {"Rows", 2}, {"Codes", PropertyList::Array{"203", "202"}}});
  UserDefaults reader(defaults.filePath());
  EXPECT_EQ(reader.integer("Columns"), 3);
  EXPECT_EQ(reader.integer("Rows"), 2);
  EXPECT_EQ(reader.stringArray("Codes"), (std::vector<std::string>{"203", "202"}));

  // With the file gone, only a change brings it back: the same values (an integer stays an integer
  // only when set as one) write nothing.
  std::filesystem::remove(defaults.filePath());
  defaults.setValues({{"Columns", 3}, {"Codes", PropertyList::Array{"203", "202"}}});
  defaults.set("Rows", 2);
  EXPECT_FALSE(std::filesystem::exists(defaults.filePath()));
  defaults.set("Rows", 2.0);
  ASSERT_TRUE(std::filesystem::exists(defaults.filePath()));
  reader.reloadFromDisk();
  EXPECT_TRUE(reader.object("Rows")->isReal());
  EXPECT_EQ(reader.integer("Columns"), 3);

  // Values set and keys removed in one change reach the file together; removing what is absent writes
  // nothing.
  EXPECT_TRUE(defaults.setAndRemoveValues({{"Rows", 4}}, {"Columns", "Codes"}));
  reader.reloadFromDisk();
  EXPECT_EQ(reader.integer("Rows"), 4);
  EXPECT_FALSE(reader.contains("Columns"));
  EXPECT_FALSE(reader.contains("Codes"));
  std::filesystem::remove(defaults.filePath());
  EXPECT_TRUE(defaults.setAndRemoveValues({}, {"Columns", "Absent"}));
  EXPECT_FALSE(std::filesystem::exists(defaults.filePath()));
}

// A change is reported saved only once a power loss can no longer take it back: the new file was flushed
// before it took the old one's place, and the folder after.
TEST_F(UserDefaultsTest, AChangeIsOnTheDiskBeforeItIsReportedSaved) {
  ASSERT_TRUE(defaults.set("Token", "first"));
  const auto folder = std::filesystem::canonical(defaults.filePath().parent_path());
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"set", [&] { return defaults.set("Token", "abc"); }},
      {"setValues",
       [&] {
         return defaults.setValues({{"Token", "def"}, {"Rows", 2}});
       }},
      {"remove", [&] { return defaults.remove("Rows"); }},
      {"setAndRemoveValues",
       [&] {
         return defaults.setAndRemoveValues({{"Rows", 3}}, {"Token"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    takeFlushed();
    ASSERT_TRUE(c.change());
    const auto paths = takeFlushed();
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [&](const auto& path) {
      return path.parent_path() == folder && isTemporaryWriteName(path.filename().string());
    })) << "the new file is flushed before it is renamed into place";
    EXPECT_NE(std::find(paths.begin(), paths.end(), folder), paths.end()) << "and the folder after";
  }
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeThePlatform) {
  defaults.set("real", 3.99);
  defaults.set("negativeReal", -2.5);
  defaults.set("leadingNumber", " 42 apples");
  defaults.set("noNumber", "apples");
  defaults.set("yes", "YES");
  defaults.set("true", "true");
  defaults.set("one", "1");
  defaults.set("no", "NO");
  defaults.set("flag", true);
  defaults.set("zero", 0);
  defaults.set("decimalText", "2.75");
  defaults.set("list", PropertyList::Array{1});

  EXPECT_EQ(defaults.integer("real"), 3);
  EXPECT_EQ(defaults.integer("negativeReal"), -2);
  EXPECT_EQ(defaults.integer("leadingNumber"), 42);
  EXPECT_EQ(defaults.integer("noNumber"), 0);
  EXPECT_EQ(defaults.integer("flag"), 1);
  EXPECT_EQ(defaults.integer("list"), 0);
  EXPECT_EQ(defaults.doubleValue("decimalText"), 2.75);
  EXPECT_EQ(defaults.doubleValue("zero"), 0.0);
  EXPECT_TRUE(defaults.boolValue("yes"));
  EXPECT_TRUE(defaults.boolValue("true"));
  EXPECT_TRUE(defaults.boolValue("one"));
  EXPECT_TRUE(defaults.boolValue("real"));
  EXPECT_FALSE(defaults.boolValue("no"));
  EXPECT_FALSE(defaults.boolValue("zero"));

  // Only a String is a string, only an Array an array.
  EXPECT_EQ(defaults.string("real"), std::nullopt);
  EXPECT_EQ(defaults.array("noNumber"), std::nullopt);
  EXPECT_EQ(defaults.dictionary("list"), std::nullopt);
}

TEST_F(UserDefaultsTest, StringListsAreReadOnlyWhenEveryEntryIsText) {
  struct Case {
    const char* name;
    PropertyList stored;
    std::optional<std::vector<std::string>> read;
  };
  const Case cases[] = {
      {"texts", PropertyList::Array{"203", "-1", ""}, std::vector<std::string>{"203", "-1", ""}},
      {"empty", PropertyList::Array{}, std::vector<std::string>{}},
      {"one number among texts", PropertyList::Array{"203", 3, "101"}, std::nullopt},
      {"a nested list", PropertyList::Array{PropertyList(PropertyList::Array{"203"})}, std::nullopt},
      {"a single text", PropertyList("203"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.set(c.name, c.stored);
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.stringArray(c.name), c.read);
  }
  EXPECT_EQ(defaults.stringArray("absent"), std::nullopt);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> writers;
  for (int thread = 0; thread < kThreads; ++thread) {
    writers.emplace_back([this, thread] {
      for (int key = 0; key < kKeysEach; ++key) {
        defaults.set("k" + std::to_string(thread) + "-" + std::to_string(key), thread * 1000 + key);
        (void)defaults.integer("k0-0");
      }
    });
  }
  for (auto& writer : writers) writer.join();

  defaults.reloadFromDisk();
  EXPECT_EQ(defaults.dictionaryRepresentation().size(), std::size_t{kThreads * kKeysEach});
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int key = 0; key < kKeysEach; ++key) {
      EXPECT_EQ(defaults.integer("k" + std::to_string(thread) + "-" + std::to_string(key)),
                thread * 1000 + key);
    }
  }
}

// A file that cannot be read may still hold the person's plot layouts and favourites: it is set aside
// untouched, never written over by the next change.
TEST_F(UserDefaultsTest, DamagedFileIsReportedAndKeptAsideUntouched) {
  const auto file = defaults.filePath();
  const std::string asideName = file.stem().string() + ".damaged-1.plist";
  std::ofstream(file) << "garbage";
  defaults.reloadFromDisk();
  console::beginCapture();
  EXPECT_FALSE(defaults.contains("anything"));
  auto lines = console::endCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not a property-list dictionary"), std::string::npos);
  EXPECT_NE(lines[0].find("kept as " + asideName), std::string::npos) << lines[0];

  defaults.set("fresh", 1);
  defaults.reloadFromDisk();
  EXPECT_EQ(defaults.integer("fresh"), 1);
  std::ifstream kept(file.parent_path() / asideName);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "garbage");
}

TEST_F(UserDefaultsTest, EachFreshContainerStartsEmpty) {
  defaults.set("Leftover", 1);
  {
    FreshContainer another;  // nested only here, to see that a new container means new defaults
    EXPECT_FALSE(UserDefaults::standard().contains("Leftover"));
  }
}

TEST_F(UserDefaultsTest, ManagedConfigurationComesFromItsOwnFileOrTheTest) {
  EXPECT_TRUE(defaults.managedConfiguration().empty());

  const auto folder = container.root() / "Library" / "Managed Preferences";
  std::filesystem::create_directories(folder);
  const std::string fileName = Bundle::main().bundleIdentifier().value_or("ftq") + ".plist";
  PropertyList::Dictionary pushed{{"ServerURL", "https://trials.example"}};
  ASSERT_TRUE(PropertyList(pushed).writeFile(folder / fileName, PropertyList::Format::XML));
  defaults.reloadFromDisk();
  EXPECT_EQ(defaults.managedConfiguration(), pushed);
  EXPECT_FALSE(defaults.contains("ServerURL"));  // read-only, apart from the application's own values

  defaults.setManagedConfigurationForTesting({{"ServerURL", "https://other.example"}});
  EXPECT_EQ(*defaults.managedConfiguration().at("ServerURL").string(), "https://other.example");
  defaults.resetForTesting();
  EXPECT_EQ(defaults.managedConfiguration(), pushed);
}

// A settings file of its own on a small disk, holding a layout and a column count.
class SettingsOnASmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
    ASSERT_TRUE(defaults.setValues({{"Layout", stored}, {"Columns", 3}}));
    bytesBefore = readFile(file);
  }

  // The names in the disk's folder, sorted.
  std::vector<std::string> filesOnDisk() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  SmallDisk disk{256 * 1024};
  const std::filesystem::path file = disk.path() / "prefs.plist";
  const PropertyList::Array stored{"203", "202", "201"};
  const PropertyList::Array moved{"202", "203", "201"};
  UserDefaults defaults{file};
  std::optional<std::string> bytesBefore;
};

// On a full disk a change is refused as a whole: the caller hears of it, the file keeps what it held, no
// temporary file is left behind, and the values read back are the stored ones, so that the same change
// made again once there is room is written (not taken for one already stored).
TEST_F(SettingsOnASmallDisk, AChangeThatCannotBeWrittenIsReportedAndChangesNothing) {
  disk.fill();
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"set", [&] { return defaults.set("Layout", moved); }},
      {"setValues",
       [&] {
         return defaults.setValues({{"Layout", moved}, {"Rows", 2}});
       }},
      {"remove", [&] { return defaults.remove("Layout"); }},
      {"setAndRemoveValues",
       [&] {
         return defaults.setAndRemoveValues({{"Rows", 2}}, {"Layout", "Columns"});
       }},
      {"a key removed and set again",
       [&] {
         return defaults.setAndRemoveValues({{"Layout", moved}, {"Rows", 2}}, {"Layout"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console::beginCapture();
    EXPECT_FALSE(c.change());
    const auto lines = console::endCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not write"), std::string::npos) << lines[0];
    EXPECT_EQ(defaults.array("Layout"), stored);
    EXPECT_FALSE(defaults.contains("Rows"));
    EXPECT_EQ(readFile(file), bytesBefore);
    EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{".filler", "prefs.plist"}));
  }
  // A change that writes nothing has nothing to fail.
  EXPECT_TRUE(defaults.set("Columns", 3));

  disk.release();
  EXPECT_TRUE(defaults.set("Layout", moved));
  UserDefaults reader(file);
  EXPECT_EQ(reader.array("Layout"), moved);
  EXPECT_EQ(reader.integer("Columns"), 3);
}

// A prepared change stays beside the file until it is committed: dropped, it leaves the file, the values
// and the folder as they were; committed, it is in the file and the values; and its commit needs no room,
// so a disk filled after the preparation cannot refuse it. A change prepared on a full disk is refused.
TEST_F(SettingsOnASmallDisk, APreparedChangeIsInForceOnlyOnceCommittedAndItsCommitNeedsNoRoom) {
  {
    auto dropped = defaults.prepareValues({{"Layout", moved}}, {"Columns"});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(defaults.array("Layout"), stored);
    EXPECT_EQ(readFile(file), bytesBefore);
  }
  EXPECT_EQ(filesOnDisk(), std::vector<std::string>{"prefs.plist"});

  auto prepared = defaults.prepareValues({{"Layout", moved}}, {"Columns"});
  ASSERT_TRUE(prepared);
  disk.fill();
  EXPECT_FALSE(defaults.prepareValues({{"Rows", 2}}, {})) << "no room to prepare";
  EXPECT_TRUE(prepared->commit());
  EXPECT_EQ(defaults.array("Layout"), moved);
  EXPECT_FALSE(defaults.contains("Columns"));
  EXPECT_EQ(UserDefaults(file).array("Layout"), moved);
  EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{".filler", "prefs.plist"}));
  disk.release();

  // Written in between: the commit writes the change over what the file holds by then.
  auto late = defaults.prepareValues({{"Layout", stored}}, {});
  ASSERT_TRUE(late);
  ASSERT_TRUE(defaults.set("Rows", 2));
  EXPECT_TRUE(late->commit());
  UserDefaults reader(file);
  EXPECT_EQ(reader.array("Layout"), stored);
  EXPECT_EQ(reader.integer("Rows"), 2);
}

}  // namespace
}  // namespace platform
