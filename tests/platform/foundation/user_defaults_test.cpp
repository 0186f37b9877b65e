#include "platform/foundation/user_defaults.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"
#include "settings_rounds.h"
#include "support/child_process.h"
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

// Every flush, rename and removal of this process in its order: "flush PATH", "rename FROM TO",
// "remove PATH".
std::vector<std::string> fileSteps;

std::vector<std::string> takeFileSteps() {
  std::lock_guard lock(flushedMutex);
  return std::exchange(fileSteps, {});
}

void noteStep(std::string step) {
  std::lock_guard lock(flushedMutex);
  fileSteps.push_back(std::move(step));
}

}  // namespace

// The process's own fsync, which notes the path and then flushes through the C library's.
extern "C" int fsync(int descriptor) {
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  std::error_code ignored;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ignored);
  noteStep("flush " + path.string());
  {
    std::lock_guard lock(flushedMutex);
    flushed.push_back(std::move(path));
  }
  return next(descriptor);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  noteStep(std::string("rename ") + from + " " + to);
  return next(from, to);
}

extern "C" int remove(const char* path) {
  static const auto next = reinterpret_cast<int (*)(const char*)>(::dlsym(RTLD_NEXT, "remove"));
  noteStep(std::string("remove ") + path);
  return next(path);
}

namespace platform {
namespace {

// Where the changes of a settings file wait to be folded into it.
std::filesystem::path changesFolderOf(const std::filesystem::path& file) {
  return file.parent_path() / (file.stem().string() + ".changes");
}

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

  // The same values (an integer stays an integer only when set as one) write nothing.
  takeFlushed();
  EXPECT_TRUE(defaults.setValues({{"Columns", 3}, {"Codes", PropertyList::Array{"203", "202"}}}));
  EXPECT_TRUE(defaults.set("Rows", 2));
  EXPECT_EQ(takeFlushed(), std::vector<std::filesystem::path>{});
  defaults.set("Rows", 2.0);
  EXPECT_NE(takeFlushed(), std::vector<std::filesystem::path>{});
  reader.reloadFromDisk();
  EXPECT_TRUE(reader.object("Rows")->isReal());
  EXPECT_EQ(reader.integer("Columns"), 3);

  // Values set and keys removed in one change reach the disk together; removing what is absent writes
  // nothing.
  EXPECT_TRUE(defaults.setAndRemoveValues({{"Rows", 4}}, {"Columns", "Codes"}));
  reader.reloadFromDisk();
  EXPECT_EQ(reader.integer("Rows"), 4);
  EXPECT_FALSE(reader.contains("Columns"));
  EXPECT_FALSE(reader.contains("Codes"));
  takeFlushed();
  EXPECT_TRUE(defaults.setAndRemoveValues({}, {"Columns", "Absent"}));
  EXPECT_EQ(takeFlushed(), std::vector<std::filesystem::path>{});
}

// A change is reported saved only once a power loss can no longer take it back: its file was flushed
// before it was renamed into place, and its folder after.
TEST_F(UserDefaultsTest, AChangeIsOnTheDiskBeforeItIsReportedSaved) {
  ASSERT_TRUE(defaults.set("Token", "first"));
  const auto folder = std::filesystem::canonical(changesFolderOf(defaults.filePath()));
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

// The cells of a field of 99 × 99 plots, as the plot table keeps them: a code and a label per cell.
PropertyList::Array fieldCodes() {
  PropertyList::Array codes;
  for (int replication = 99; replication >= 1; --replication) {
    for (int treatment = 99; treatment >= 1; --treatment) codes.emplace_back(std::to_string(replication * 100 + treatment));
  }
  return codes;
}
PropertyList::Array fieldLabels() {
  PropertyList::Array labels;
  for (int cell = 0; cell < 99 * 99; ++cell) labels.emplace_back(99 - cell % 99);
  return labels;
}

std::size_t occurrences(const std::string& bytes, const std::string& pattern) {
  std::size_t count = 0;
  for (auto at = bytes.find(pattern); at != std::string::npos; at = bytes.find(pattern, at + 1)) ++count;
  return count;
}

// However large the settings, a change writes only itself; the changes are folded into the file off the
// caller's path once they add up, and the file then holds every value by itself, each equal text once,
// read back alike before and after.
TEST_F(UserDefaultsTest, AChangeWritesOnlyItselfAndTheChangesAreFoldedIntoTheFile) {
  // Many small changes are folded by themselves, without a call; a reading waits for a fold under way.
  const auto folder = changesFolderOf(defaults.filePath());
  auto changesLeft = [&] {
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++left;
    return left;
  };
  for (int round = 1; round <= 40; ++round) ASSERT_TRUE(defaults.set("Round", round));
  defaults.reloadFromDisk();
  EXPECT_LT(changesLeft(), 40u);
  EXPECT_EQ(defaults.integer("Round"), 40);

  const auto codes = fieldCodes();
  const auto labels = fieldLabels();
  for (int field = 0; field < 10; ++field) {
    const std::string title = "T" + std::to_string(field) + "_ASS1_7DAA";
    ASSERT_TRUE(defaults.setValues({{"SavedTreatmentArray-" + title, codes}, {"SavedPlotNoArray-" + title, labels}}));
  }
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(changesLeft(), 0u);
  const auto file = readFile(defaults.filePath()).value_or("");
  EXPECT_EQ(occurrences(file, "\x54" "4901"), 1u) << "a text kept once for all ten fields";
  EXPECT_EQ(UserDefaults(defaults.filePath()).array("SavedTreatmentArray-T9_ASS1_7DAA"), codes);

  ASSERT_TRUE(defaults.set("Round", 41));
  std::vector<std::uintmax_t> changeSizes;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) changeSizes.push_back(entry.file_size());
  ASSERT_EQ(changeSizes.size(), 1u);
  EXPECT_LT(changeSizes[0], 1024u) << "beside a file of " << file.size() << " bytes";
  EXPECT_EQ(readFile(defaults.filePath()), file);
  UserDefaults reader(defaults.filePath());
  EXPECT_EQ(reader.integer("Round"), 41);
  EXPECT_EQ(reader.array("SavedPlotNoArray-T0_ASS1_7DAA"), labels);
}

// A fold takes nothing back at a power loss: the new file is flushed before it is renamed over the old
// one, the folder after, and only then are the changes it holds removed.
TEST_F(UserDefaultsTest, AFoldRemovesChangesOnlyOnceTheFileHoldingThemIsOnTheDisk) {
  ASSERT_TRUE(defaults.set("Token", "abc"));
  ASSERT_TRUE(defaults.setValues({{"Rows", 2}, {"Codes", fieldCodes()}}));
  const auto file = std::filesystem::canonical(defaults.filePath().parent_path()) / defaults.filePath().filename();
  takeFileSteps();
  ASSERT_TRUE(defaults.synchronize());
  const auto steps = takeFileSteps();
  auto firstIndex = [&](const std::function<bool(const std::string&)>& matches) {
    return std::find_if(steps.begin(), steps.end(), matches) - steps.begin();
  };
  const auto renamed = firstIndex([&](const auto& step) {
    return step.starts_with("rename ") && step.ends_with(" " + defaults.filePath().string());
  });
  const auto newFileFlushed = firstIndex([&](const auto& step) {
    return step.starts_with("flush " + file.parent_path().string() + "/.") && isTemporaryWriteName(std::filesystem::path(step.substr(6)).filename().string());
  });
  const auto folderFlushed = firstIndex([&](const auto& step) { return step == "flush " + file.parent_path().string(); });
  const auto firstRemoval = firstIndex([](const auto& step) { return step.starts_with("remove "); });
  const auto end = static_cast<std::ptrdiff_t>(steps.size());
  ASSERT_LT(renamed, end) << ::testing::PrintToString(steps);
  ASSERT_LT(firstRemoval, end) << ::testing::PrintToString(steps);
  EXPECT_LT(newFileFlushed, renamed) << ::testing::PrintToString(steps);
  EXPECT_LT(renamed, folderFlushed) << ::testing::PrintToString(steps);
  EXPECT_LT(folderFlushed, firstRemoval) << ::testing::PrintToString(steps);
}

// Killed at any file step, in a change or in a fold on the defaults' own thread, the settings keep every
// change reported saved, and each change whole: a round's two values belong to the same round.
TEST_F(UserDefaultsTest, SettingsKilledAnywhereKeepEveryChangeReportedSavedAndNoneInPart) {
  const auto fileOf = [&](int run) { return container.root() / ("run-" + std::to_string(run)) / "prefs.plist"; };
  long stepsOfAllRounds = 0;
  {
    std::filesystem::create_directories(fileOf(0).parent_path());
    ftq::testing::ChildProcess writer(SETTINGS_WRITER, {fileOf(0).string(), "0"});
    std::optional<std::string> line;
    while ((line = writer.readLine()) && !line->starts_with("done ")) {
    }
    ASSERT_TRUE(line) << "the writer did not get through";
    stepsOfAllRounds = std::stol(line->substr(5));
    ASSERT_EQ(writer.wait(), 0);
  }
  ASSERT_GT(stepsOfAllRounds, 0);
  EXPECT_EQ(UserDefaults(fileOf(0)).integer("Round"), settings_rounds::kRounds);

  constexpr int kRuns = 16;
  std::mt19937 random(11);
  int interrupted = 0;
  for (int run = 1; run <= kRuns; ++run) {
    const long stopAt = 1 + static_cast<long>(random() % stepsOfAllRounds);
    SCOPED_TRACE("killed before step " + std::to_string(stopAt));
    std::filesystem::create_directories(fileOf(run).parent_path());
    int reported = 0;
    {
      ftq::testing::ChildProcess writer(SETTINGS_WRITER, {fileOf(run).string(), std::to_string(stopAt)});
      std::optional<std::string> line;
      while ((line = writer.readLine()) && *line != "stopped") {
        if (line->starts_with("saved ")) reported = std::stoi(line->substr(6));
      }
      if (line) ++interrupted;
      writer.kill();
      while ((line = writer.readLine())) {
        if (line->starts_with("saved ")) reported = std::stoi(line->substr(6));
      }
    }
    UserDefaults kept(fileOf(run));
    const auto round = static_cast<int>(kept.integer("Round"));
    EXPECT_GE(round, reported);
    EXPECT_LE(round, reported + 1) << "a round not yet begun";
    if (round > 0) {
      EXPECT_EQ(kept.array("Layout"), settings_rounds::layout());
    }
    for (int last = round; last > 0 && last > round - 3; --last) {
      EXPECT_EQ(kept.array(settings_rounds::cellsKey(last)), settings_rounds::cells(last)) << "round " << last;
    }
  }
  EXPECT_GE(interrupted, kRuns / 2);
}

// A settings file of its own on a small disk, holding a layout and a column count.
class SettingsOnASmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
    ASSERT_TRUE(defaults.setValues({{"Layout", stored}, {"Columns", 3}}));
    onDiskBefore = onDisk();
  }

  // Every file on the disk but the filler, by its path below the disk's folder, with its content.
  std::map<std::string, std::string> onDisk() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disk.path())) {
      const auto name = entry.path().lexically_relative(disk.path()).string();
      if (entry.is_regular_file() && name != ".filler") files[name] = readFile(entry.path()).value_or("");
    }
    return files;
  }

  SmallDisk disk{256 * 1024};
  const std::filesystem::path file = disk.path() / "prefs.plist";
  const PropertyList::Array stored{"203", "202", "201"};
  const PropertyList::Array moved{"202", "203", "201"};
  UserDefaults defaults{file};
  std::map<std::string, std::string> onDiskBefore;
};

// On a full disk a change is refused as a whole: the caller hears of it, the disk keeps what it held, no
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
    EXPECT_EQ(onDisk(), onDiskBefore);
  }
  // A change that writes nothing has nothing to fail.
  EXPECT_TRUE(defaults.set("Columns", 3));

  disk.release();
  EXPECT_TRUE(defaults.set("Layout", moved));
  UserDefaults reader(file);
  EXPECT_EQ(reader.array("Layout"), moved);
  EXPECT_EQ(reader.integer("Columns"), 3);
}

// A prepared change stays beside the others until it is committed: dropped, it leaves the disk and the
// values as they were; committed, it is on the disk and in the values; and its commit needs no room, so a
// disk filled after the preparation cannot refuse it. A change prepared on a full disk is refused.
TEST_F(SettingsOnASmallDisk, APreparedChangeIsInForceOnlyOnceCommittedAndItsCommitNeedsNoRoom) {
  {
    auto dropped = defaults.prepareValues({{"Layout", moved}}, {"Columns"});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(defaults.array("Layout"), stored);
    EXPECT_EQ(UserDefaults(file).array("Layout"), stored);
  }
  EXPECT_EQ(onDisk(), onDiskBefore);

  auto prepared = defaults.prepareValues({{"Layout", moved}}, {"Columns"});
  ASSERT_TRUE(prepared);
  disk.fill();
  EXPECT_FALSE(defaults.prepareValues({{"Rows", 2}}, {})) << "no room to prepare";
  EXPECT_TRUE(prepared->commit());
  EXPECT_EQ(defaults.array("Layout"), moved);
  EXPECT_FALSE(defaults.contains("Columns"));
  EXPECT_EQ(UserDefaults(file).array("Layout"), moved);
  for (const auto& [name, content] : onDisk())
    EXPECT_FALSE(isTemporaryWriteName(std::filesystem::path(name).filename().string())) << name;
  disk.release();

  // Written in between: the commit writes the change over what the disk holds by then.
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
