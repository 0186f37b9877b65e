/*
 * Tests KeyedArchiver and KeyedUnarchiver on PropertyList archives in the platform archiver's
 * layout. Writing is checked byte by byte at the dictionary level, and round trips cover several
 * ArchivedObject trees. Reading is checked on hand-built archives in binary and XML form, and the
 * tests confirm that damaged input is refused. archiveOf wraps the given objects in the
 * "$archiver", "$version", "$top" and "$objects" dictionary, with "$null" at index 0, so Uid{n} in
 * a case means the n-th object passed, counting from 1. read serialises with toBinary and
 * unarchives with kPlotClass as the allowed classes. Every damaged input must fail with
 * NSCocoaErrorDomain and kReadCorruptErrorCode. One test forks, so that a read that crashes fails
 * a single case rather than the whole run.
 */
#include "platform/foundation/keyed_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {
namespace {

using Uid = PropertyList::Uid;
using Dictionary = PropertyList::Dictionary;
using Array = PropertyList::Array;

// Passed as the set of allowed classes. The tests read NSArray, NSMutableArray and the string
// classes without listing them here, while an NSDictionary object is refused.
const std::set<std::string> kPlotClass{"Demo.Plot"};

// Builds a Demo.Plot whose class chain ends in NSObject. A nullopt number or label is encoded as
// absent, and the layout test shows it is written as the null reference Uid{0}.
ArchivedObject plot(std::optional<std::int64_t> number, std::optional<std::string> label) {
  ArchivedObject::Instance instance{"Demo.Plot", {"Demo.Plot", "NSObject"}, {}};
  instance.encode("number", number);
  instance.encode("label", label);
  return ArchivedObject(std::move(instance));
}

// The class dictionary that an object's "$class" UID points to, in the form the archiver writes
// for a class derived straight from NSObject.
PropertyList classEntry(const std::string& name) {
  return Dictionary{{"$classname", name}, {"$classes", Array{name, "NSObject"}}};
}

// An archive as the platform's archiver lays it out, around the given objects (after "$null").
PropertyList archiveOf(Array objects, PropertyList root = Uid{1}) {
  // Putting "$null" first makes UIDs count the given objects from 1, so the default root Uid{1} is
  // the first object passed.
  objects.insert(objects.begin(), PropertyList("$null"));
  return Dictionary{{"$archiver", "NSKeyedArchiver"},
                    {"$version", 100000},
                    {"$top", Dictionary{{"root", root}}},
                    {"$objects", objects}};
}

Expected<ArchivedObject> read(const PropertyList& archive) {
  return KeyedUnarchiver::unarchiveTopLevelObject(archive.toBinary(), kPlotClass);
}

TEST(KeyedArchiver, WritesThePlatformLayout) {
  // Two plots share the label "A". The first has the number 0 and the second has no number, which
  // lets the checks below see sharing and the null reference side by side.
  ArchivedObject root(ArchivedObject::Array{plot(0, "A"), plot(std::nullopt, "A")});
  auto bytes = KeyedArchiver::archivedData(root);
  ASSERT_GE(bytes.size(), 8u);
  // A binary property list starts with these eight magic bytes.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");

  auto archive = PropertyList::fromBinary(bytes);
  ASSERT_TRUE(archive);
  EXPECT_EQ(*archive->find("$archiver"), PropertyList("NSKeyedArchiver"));
  EXPECT_EQ(*archive->find("$version"), PropertyList(100000));
  EXPECT_EQ(*archive->find("$top"), PropertyList(Dictionary{{"root", Uid{1}}}));
  const auto& objects = *archive->find("$objects")->array();
  EXPECT_EQ(objects[0], PropertyList("$null"));

  // "$top" has root Uid{1}, so objects[1] is the root array. Its "$class" is a UID indexing back
  // into the same objects list.
  const auto& array = objects[1];
  const auto& arrayClass = objects[array.find("$class")->uid()->value];
  EXPECT_EQ(arrayClass,
            PropertyList(Dictionary{{"$classname", "NSArray"}, {"$classes", Array{"NSArray", "NSObject"}}}));
  const auto& elements = *array.find("NS.objects")->array();
  ASSERT_EQ(elements.size(), 2u);
  const auto& first = objects[elements[0].uid()->value];
  const auto& second = objects[elements[1].uid()->value];
  EXPECT_EQ(objects[first.find("$class")->uid()->value], classEntry("Demo.Plot"));
  EXPECT_EQ(first.find("$class")->uid(), second.find("$class")->uid()) << "one class entry per class";
  // Even the number 0 is stored as its own object behind a UID, not inline in the plot.
  EXPECT_EQ(objects[first.find("number")->uid()->value], PropertyList(0));
  EXPECT_EQ(*second.find("number"), PropertyList(Uid{0})) << "an absent value is the null reference";
  EXPECT_EQ(first.find("label")->uid(), second.find("label")->uid()) << "equal strings are written once";
}

TEST(KeyedArchiver, ReadsBackWhatItWrote) {
  // Covers an int64 below −2^53 (9'007'199'254'740'992 + 1, negated), which a double cannot hold
  // exactly. It also covers a non-ASCII and emoji string, an empty string, a double, a bool, data
  // with the byte values 0 and 255, a null object and a nested array holding a plot and an empty
  // array.
  ArchivedObject::Instance mixed{"Demo.Plot", {}, {}};
  mixed.encode("number", std::int64_t{-9'007'199'254'740'993});
  mixed.encode("label", "Weizen – Ähre 🌾");
  mixed.encode("empty", "");
  mixed.encode("ratio", 0.25);
  mixed.encode("flag", true);
  mixed.encode("bytes", ArchivedObject::Data{0, 255});
  mixed.encode("nothing", ArchivedObject());
  mixed.encode("nested",
               ArchivedObject(ArchivedObject::Array{plot(3, std::nullopt), ArchivedObject::Array{}}));
  // The roots include an empty array, a bare string and a null root, as well as the keyed
  // instance.
  const ArchivedObject roots[] = {
      ArchivedObject(ArchivedObject::Array{}),
      ArchivedObject(ArchivedObject::Array{plot(2, "b"), plot(0, "a"), plot(1, std::nullopt)}),
      ArchivedObject(mixed),
      ArchivedObject("just a string"),
      ArchivedObject(),
  };
  for (const auto& root : roots) {
    auto decoded = KeyedUnarchiver::unarchiveTopLevelObject(KeyedArchiver::archivedData(root), kPlotClass);
    ASSERT_TRUE(decoded) << decoded.error().description();
    // Keys come back in the archive's (sorted) order; compare key by key.
    if (const auto* instance = root.instance()) {
      for (const auto& [key, value] : instance->values) {
        const auto* back = decoded->instance()->decode(key);
        ASSERT_NE(back, nullptr) << key;
        EXPECT_EQ(*back, value) << key;
      }
      EXPECT_EQ(decoded->instance()->values.size(), instance->values.size());
    } else {
      EXPECT_EQ(*decoded, root);
    }
  }
}

TEST(KeyedUnarchiver, ReadsThePlatformArchiversForms) {
  struct Case {
    const char* name;
    PropertyList archive;
  };
  // Three forms the reader must accept. A root of class NSMutableArray. A label stored as an
  // NSString or NSMutableString object whose text sits under "NS.string". A number written inline
  // instead of behind a UID. In the first case Uid{2} is the plot, 3 the array's class, 4 the
  // number 7, 5 the label and 6 the plot's class.
  const Case cases[] = {
      {"mutable array root, plain strings",
       archiveOf({Dictionary{{"NS.objects", Array{Uid{2}}}, {"$class", Uid{3}}},
                  Dictionary{{"number", Uid{4}}, {"label", Uid{5}}, {"$class", Uid{6}}},
                  classEntry("NSMutableArray"), 7, "seven", classEntry("Demo.Plot")})},
      {"NSString and NSMutableString objects",
       archiveOf({Dictionary{{"NS.objects", Array{Uid{2}}}, {"$class", Uid{3}}},
                  Dictionary{{"number", Uid{4}}, {"label", Uid{5}}, {"$class", Uid{6}}},
                  classEntry("NSArray"), 7, Dictionary{{"NS.string", "seven"}, {"$class", Uid{7}}},
                  classEntry("Demo.Plot"), classEntry("NSMutableString")})},
      {"integer written in place by encodeInteger",
       archiveOf({Dictionary{{"NS.objects", Array{Uid{2}}}, {"$class", Uid{3}}},
                  Dictionary{{"number", 7}, {"label", Uid{4}}, {"$class", Uid{5}}}, classEntry("NSArray"),
                  "seven", classEntry("Demo.Plot")})},
  };
  for (const auto& [name, archive] : cases) {
    SCOPED_TRACE(name);
    auto decoded = read(archive);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, ArchivedObject(ArchivedObject::Array{plot(7, "seven")}));
  }
}

TEST(KeyedUnarchiver, ReadsUniquedObjectsAndEveryIntegerWidth) {
  // Two plots share one string and one number object, as the platform's archiver writes equal values.
  const std::int64_t widths[] = {0, 200, 40'000, 3'000'000'000, INT64_MAX, -1, INT64_MIN};
  for (auto number : widths) {
    SCOPED_TRACE(number);
    // Both plots (Uid 2 and 3) refer to the same number (Uid 5) and label (Uid 6), and each must
    // decode the shared value in its own place.
    auto archive = archiveOf({Dictionary{{"NS.objects", Array{Uid{2}, Uid{3}}}, {"$class", Uid{4}}},
                              Dictionary{{"number", Uid{5}}, {"label", Uid{6}}, {"$class", Uid{7}}},
                              Dictionary{{"number", Uid{5}}, {"label", Uid{6}}, {"$class", Uid{7}}},
                              classEntry("NSArray"), number, "same", classEntry("Demo.Plot")});
    auto decoded = read(archive);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, ArchivedObject(ArchivedObject::Array{plot(number, "same"), plot(number, "same")}));
  }
}

TEST(KeyedUnarchiver, ReadsTheXmlForm) {
  // The same object graph as in the binary cases, in XML form. Keys are in sorted order, the
  // array's class lists three names, and the label uses XML entities that must decode to
  // "<twelve>".
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$objects</key>
  <array>
    <string>$null</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>3</integer></dict>
      <key>NS.objects</key><array><dict><key>CF$UID</key><integer>2</integer></dict></array>
    </dict>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>6</integer></dict>
      <key>label</key><dict><key>CF$UID</key><integer>5</integer></dict>
      <key>number</key><dict><key>CF$UID</key><integer>4</integer></dict>
    </dict>
    <dict>
      <key>$classes</key><array><string>NSMutableArray</string><string>NSArray</string><string>NSObject</string></array>
      <key>$classname</key><string>NSMutableArray</string>
    </dict>
    <integer>12</integer>
    <string>&lt;twelve&gt;</string>
    <dict>
      <key>$classes</key><array><string>Demo.Plot</string><string>NSObject</string></array>
      <key>$classname</key><string>Demo.Plot</string>
    </dict>
  </array>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$version</key><integer>100000</integer>
</dict>
</plist>
)";
  // The XML text goes to the same entry point as binary bytes, unchanged.
  auto decoded = KeyedUnarchiver::unarchiveTopLevelObject(
      std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), kPlotClass);
  ASSERT_TRUE(decoded) << decoded.error().description();
  EXPECT_EQ(*decoded, ArchivedObject(ArchivedObject::Array{plot(12, "<twelve>")}));
}

TEST(KeyedUnarchiver, RefusesDamagedArchivesWithAnError) {
  const PropertyList plotClass = classEntry("Demo.Plot");
  // Builds an array-shaped object whose class is Uid{2}, so each case using it passes the class
  // entry as its second object.
  auto arrayOf = [](PropertyList references) {
    return Dictionary{{"NS.objects", references}, {"$class", Uid{2}}};
  };
  // These three archives are damaged after building, because archiveOf always writes a correct
  // header.
  PropertyList wrongArchiver = archiveOf({"x"});
  wrongArchiver.dictionary()->insert_or_assign("$archiver", "SomethingElse");
  PropertyList noObjects = archiveOf({});
  noObjects.dictionary()->erase("$objects");
  PropertyList noNullFirst = archiveOf({});
  noNullFirst.dictionary()->insert_or_assign("$objects", Array{"x", "y"});

  struct Case {
    const char* name;
    PropertyList archive;
  };
  // Example, "two arrays contain each other": object 1 refers to 3 and 3 refers back to 1, a cycle
  // that must be refused rather than followed.
  const Case cases[] = {
      {"root past the objects", archiveOf({"x"}, Uid{9})},
      {"root is no reference", archiveOf({"x"}, PropertyList("root"))},
      {"element past the objects", archiveOf({arrayOf(Array{Uid{40}}), classEntry("NSArray")})},
      {"array contains itself", archiveOf({arrayOf(Array{Uid{1}}), classEntry("NSArray")})},
      {"two arrays contain each other",
       archiveOf({arrayOf(Array{Uid{3}}), classEntry("NSArray"), arrayOf(Array{Uid{1}})})},
      {"unknown class", archiveOf({Dictionary{{"$class", Uid{2}}}, classEntry("NSDictionary")})},
      {"no class", archiveOf({Dictionary{{"NS.objects", Array{}}}})},
      {"class reference to null", archiveOf({Dictionary{{"$class", Uid{0}}}})},
      {"class entry without name", archiveOf({Dictionary{{"$class", Uid{2}}}, Dictionary{}})},
      {"class entry is a string", archiveOf({Dictionary{{"$class", Uid{2}}}, "NSArray"})},
      {"NS.objects is no array", archiveOf({arrayOf("nope"), classEntry("NSArray")})},
      {"element is no reference", archiveOf({arrayOf(Array{"inline"}), classEntry("NSArray")})},
      {"NS.string refers to a number",
       archiveOf({Dictionary{{"NS.string", Uid{3}}, {"$class", Uid{2}}}, classEntry("NSString"), 5})},
      {"a date among the objects", archiveOf({Date{1'000'000}})},
      {"a plain array among the objects", archiveOf(Array{PropertyList(Array{1, 2})})},
      {"keyed value is an inline array",
       archiveOf({Dictionary{{"number", Array{}}, {"$class", Uid{2}}}, plotClass})},
      {"wrong archiver", wrongArchiver},
      {"no objects", noObjects},
      {"objects do not start with $null", noNullFirst},
      {"not an archive at all", Dictionary{{"a", 1}}},
      {"an array root", Array{1, 2}},
  };
  for (const auto& [name, archive] : cases) {
    SCOPED_TRACE(name);
    auto decoded = read(archive);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().domain, "NSCocoaErrorDomain");
    EXPECT_EQ(decoded.error().code, KeyedUnarchiver::kReadCorruptErrorCode);
  }
}

// A reference just past the end of "$objects" is refused for what it is, before anything is read there.
TEST(KeyedUnarchiver, RefusesAReferenceOnePastTheLastObject) {
  struct Case {
    const char* name;
    PropertyList archive;
    std::string reason;
  };
  // archiveOf({"x"}) holds two objects, "$null" and "x", so Uid{2} is the first index past the
  // end. The message names that UID and count, and each case below adds one object and moves the
  // bad UID along.
  const Case cases[] = {
      {"root", archiveOf({"x"}, Uid{2}), "UID 2 refers past the 2 archived objects"},
      {"array element",
       archiveOf({Dictionary{{"NS.objects", Array{Uid{3}}}, {"$class", Uid{2}}}, classEntry("NSArray")}),
       "UID 3 refers past the 3 archived objects"},
      {"keyed value", archiveOf({Dictionary{{"number", Uid{3}}, {"$class", Uid{2}}}, classEntry("Demo.Plot")}),
       "UID 3 refers past the 3 archived objects"},
      {"class", archiveOf({Dictionary{{"$class", Uid{2}}}}), "a class reference is not valid"},
  };
  for (const auto& [name, archive, reason] : cases) {
    SCOPED_TRACE(name);
    // A reader that reads the slot past the end may crash there: read in a child first, so that such a
    // reader fails here with what broke, not the whole run with a signal.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child's exit code is not examined. Only a signal matters here, and the parent repeats
    // the read in-process to check the error it reports.
    if (child == 0) ::_exit(read(archive) ? 1 : 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      ADD_FAILURE() << "reading the reference past the last object crashed: "
                    << ::strsignal(WTERMSIG(status));
      continue;
    }
    auto decoded = read(archive);
    ASSERT_FALSE(decoded) << "a reference past the last object was read";
    EXPECT_EQ(decoded.error().code, KeyedUnarchiver::kReadCorruptErrorCode);
    // The reason must appear inside parentheses in the localized description.
    EXPECT_THAT(decoded.error().localizedDescription(), ::testing::HasSubstr("(" + reason + ")"));
  }
}

TEST(KeyedUnarchiver, RefusesBytesThatAreNoArchive) {
  auto good = KeyedArchiver::archivedData(ArchivedObject(ArchivedObject::Array{plot(1, "x")}));
  // The inputs are empty bytes, the magic alone, the first half of a good archive, a good archive
  // missing its first byte, a bare XML opening tag, and arbitrary bytes.
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
      std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
      std::vector<std::uint8_t>(good.begin() + 1, good.end()),
      {'<', 'p', 'l', 'i', 's', 't', '>'},
      {0xFF, 0xFE, 0x00, 0x01},
  };
  for (const auto& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObject(bytes, kPlotClass));
  }
}

// A damaged archive can carry bytes that are no UTF-8 in a string or a key; they could never be written
// again.
TEST(KeyedUnarchiver, RefusesTextThatIsNoUtf8) {
  // First the value "plain" is damaged, then the key "label". std::search finds the first
  // occurrence, and its second byte becomes 0xFF, which never appears in valid UTF-8.
  for (const std::string text : {"plain", "label"}) {
    SCOPED_TRACE(text);
    auto bytes = KeyedArchiver::archivedData(ArchivedObject(ArchivedObject::Array{plot(1, "plain")}));
    auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    ASSERT_NE(found, bytes.end());
    *(found + 1) = 0xFF;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObject(bytes, kPlotClass));
  }
}

TEST(KeyedUnarchiver, RefusesNestingDeeperThanItsLimitButReadsDeepLegalTrees) {
  auto nested = [](int depth) {
    Array objects;
    for (int level = 0; level < depth; ++level) {
      // Level 0 is object 1, with its class entry appended as object 2, so it points to 3. Each
      // later level is at objects.size() + 1 and points one past itself. The last level has next 0
      // and stays empty.
      const std::uint64_t next = level + 1 < depth ? objects.size() + (level == 0 ? 3 : 2) : 0;
      Array references;
      if (next) references.emplace_back(Uid{next});
      objects.emplace_back(Dictionary{{"NS.objects", references}, {"$class", Uid{2}}});
      if (level == 0) objects.push_back(classEntry("NSArray"));
    }
    return archiveOf(objects);
  };
  // One level under kMaxNesting must still read. Five over must fail with a description mentioning
  // nesting.
  EXPECT_TRUE(read(nested(KeyedUnarchiver::kMaxNesting - 1)));
  auto tooDeep = read(nested(KeyedUnarchiver::kMaxNesting + 5));
  ASSERT_FALSE(tooDeep);
  EXPECT_NE(tooDeep.error().description().find("nest"), std::string::npos);
}

TEST(KeyedUnarchiver, SharedObjectsAreReadOnce) {
  // Each level refers twice to the level below: read naively, 2^60 objects.
  Array objects{classEntry("NSArray")};
  objects.emplace_back(Dictionary{{"NS.objects", Array{}}, {"$class", Uid{1}}});
  for (int level = 0; level < 60; ++level) {
    const std::uint64_t below = objects.size();  // the index of the entry just added, after "$null"
    objects.emplace_back(Dictionary{{"NS.objects", Array{Uid{below}, Uid{below}}}, {"$class", Uid{1}}});
  }
  // There are 62 objects (the class, the empty array and 60 levels), and "$null" shifts them by
  // one, so Uid{62} is the topmost level.
  auto decoded = read(archiveOf(objects, Uid{objects.size()}));
  ASSERT_TRUE(decoded) << decoded.error().description();
  // The root holds its two references to the level below. The decode finishing at all shows each
  // shared level was read only once.
  EXPECT_EQ(decoded->array()->size(), 2u);
}

}  // namespace
}  // namespace platform
