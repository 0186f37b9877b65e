/*
 * Checks the fixed entry lists behind the target screen's drop-downs, and loadLookupList, which
 * reads three named lists from a JSON resource. The catalogue tests pin sizes, first and last
 * entries, code order and uniqueness, and the group each target names in its last word; entryCode
 * supplies the codes those checks sort on. The LookupLists fixture points the bundle at a folder
 * of its own through FTQ_RESOURCES and resets the main bundle, so the next lookup reads the
 * content just written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "FTQ/setup/TargetCatalogues.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "support/fresh_container.h"
#include "support/scoped_environment.h"

namespace ftq {
namespace {

using ::testing::ElementsAre;

TEST(TargetCatalogues, ListsHoldTheirEntriesInCodeOrder) {
  EXPECT_EQ(assessmentGroupCatalogue().size(), 12u);
  EXPECT_EQ(assessmentGroupCatalogue().front(), "EC  Efficacy Count");
  EXPECT_EQ(assessmentGroupCatalogue().back(), "PS  Phytotoxicity Scoring");

  struct Catalogue {
    const std::vector<std::string>& entries;
    std::size_t size;
    const char* last;
  };
  // Crops and targets both start with "N-A = Not Applicable". Codes are compared from index 1 on,
  // so that head entry stays outside the order and uniqueness checks.
  for (const auto& [entries, size, last] :
       {Catalogue{cropCatalogue(), 51, "ZEAMX Zea mays Corn"},
        Catalogue{targetCatalogue(), 151, "ZZYYFF Disease complex, fungi Fungi"}}) {
    ASSERT_EQ(entries.size(), size);
    EXPECT_EQ(entries.front(), "N-A = Not Applicable");
    EXPECT_EQ(entries.back(), last);
    std::vector<std::string_view> codes;
    for (std::size_t i = 1; i < entries.size(); ++i) codes.push_back(entryCode(entries[i]));
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::set<std::string_view>(codes.begin(), codes.end()).size(), codes.size())
        << "codes are unique";
  }

  // Group sizes and code lengths of the targets: weeds have five letters, everything else six.
  std::map<std::string, int> groups;
  // The group is the text after the last blank: "CERCZM Cercospora zeae-maydis Fungi" is in
  // "Fungi". The group counts add up to 150, the 151 entries less the head entry.
  for (std::size_t i = 1; i < targetCatalogue().size(); ++i) {
    const auto& entry = targetCatalogue()[i];
    const std::string group = entry.substr(entry.rfind(' ') + 1);
    ++groups[group];
    const bool weed = group == "Dicot" || group == "Monocot";
    EXPECT_EQ(entryCode(entry).size(), weed ? 5u : 6u) << entry;
  }
  EXPECT_EQ(
      groups,
      (std::map<std::string, int>{
          {"Bacteria", 2}, {"Dicot", 24}, {"Fungi", 48}, {"Insect", 46}, {"Monocot", 26}, {"Nematode", 4}}));
  // An entry with a slash and two names must be present unchanged.
  EXPECT_NE(std::find(targetCatalogue().begin(), targetCatalogue().end(),
                      "GIBBZE Gibberella zeae / Fusarium graminearum Fungi"),
            targetCatalogue().end());
}

TEST(TargetCatalogues, AnEntrysCodeIsTheTextBeforeItsFirstBlank) {
  EXPECT_EQ(entryCode("EC  Efficacy Count"), "EC");
  EXPECT_EQ(entryCode("N-A = Not Applicable"), "N-A");
  EXPECT_EQ(entryCode("TRZAW Triticum aest., winter wheat Monocot"), "TRZAW");
  // A text without a blank is its own code.
  EXPECT_EQ(entryCode("free"), "free");
}

class LookupLists : public ::testing::Test {
 protected:
  // A bundle folder of its own holding only "SampleTestJson.json" with `content`.
  void useResource(const std::string& content) {
    // Writes the resource, points FTQ_RESOURCES at its folder and resets the main bundle, so the
    // next lookup resolves resources from this folder.
    const auto folder = container.root() / "Resources";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "SampleTestJson.json") << content;
    environment.set("FTQ_RESOURCES", folder.c_str());
    platform::Bundle::main().resetForTesting();
  }

  FreshContainer container;
  ScopedEnvironment environment;
};

TEST_F(LookupLists, TheShippedResourceFillsAllThreeLists) {
  // No useResource here, so the lists come from the resource found by default.
  for (const char* key : {kAssessmentTypeKey, kAssessmentUnitKey, kPartRatedKey}) {
    auto list = loadLookupList(key);
    ASSERT_TRUE(list) << key;
    EXPECT_FALSE(list->empty()) << key;
  }
}

TEST_F(LookupLists, NullsAreDroppedAndTheFilesOrderKept) {
  // The null in PartRated is dropped and the order kept. The empty AssessmentUnit array gives an
  // empty list, not a missing one.
  useResource(
      R"({"results": {"AssessmentType": ["b", "a"], "AssessmentUnit": [], "PartRated": ["Leaf", null, "Ear"]}})");
  EXPECT_THAT(*loadLookupList(kPartRatedKey), ElementsAre("Leaf", "Ear"));
  EXPECT_THAT(*loadLookupList(kAssessmentTypeKey), ElementsAre("b", "a"));
  EXPECT_TRUE(loadLookupList(kAssessmentUnitKey)->empty());
}

TEST_F(LookupLists, UnusableResourcesLeaveTheListAndSayWhy) {
  struct Case {
    const char* content;
    const char* consoleLine;  // the start of the one line written, or "" for none
  };
  // The first two contents write one console line starting with the given text. A PartRated that
  // is not an array and a missing "results" give no list and write nothing.
  const Case cases[] = {
      {"{\"results\": ", "Found an error - "},
      {"[1, 2]", "Not a Dictionary"},
      {R"({"results": {"PartRated": "Leaf"}})", ""},
      {R"({"other": {}})", ""},
  };
  for (const auto& [content, consoleLine] : cases) {
    SCOPED_TRACE(content);
    useResource(content);
    platform::console::beginCapture();
    EXPECT_FALSE(loadLookupList(kPartRatedKey));
    auto lines = platform::console::endCapture();
    if (*consoleLine) {
      ASSERT_EQ(lines.size(), 1u);
      // rfind with position 0 matches only at the start, so this is a starts-with test.
      EXPECT_EQ(lines[0].rfind(consoleLine, 0), 0u) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  // A resource folder that does not exist also gives no list.
  environment.set("FTQ_RESOURCES", (container.root() / "missing").c_str());
  platform::Bundle::main().resetForTesting();
  EXPECT_FALSE(loadLookupList(kPartRatedKey));
}

}  // namespace
}  // namespace ftq
