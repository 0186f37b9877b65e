#include <gtest/gtest.h>

#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "support/stored_assessment.h"

namespace ftq {
namespace {

using platform::PropertyList;
using Uid = PropertyList::Uid;

AssetItemsCustom everyField() {
  AssetItemsCustom definition;
  definition.index = 4;
  definition.assessmentGroup = "EC  Efficacy Count";
  definition.category = "N-A = Not Applicable";
  definition.target = "  free text, kept as typed  ";
  definition.maj1 = "BBCH";
  definition.min1 = "12";
  definition.max1 = "14";
  definition.maj2 = "30";
  definition.min2 = "20";
  definition.max2 = "40";
  definition.assessmentType = "Percent";
  definition.partRated = "Leaf";
  definition.assessmentUnit = "%";
  definition.subSample = "999";
  return definition;
}

std::vector<AssetItemsCustom> roundTrip(const std::vector<AssetItemsCustom>& definitions) {
  auto decoded = unarchiveTargetDefinitions(archiveTargetDefinitions(definitions));
  EXPECT_TRUE(decoded) << decoded.error().description();
  return decoded ? *decoded : std::vector<AssetItemsCustom>{};
}

TEST(AssetItemsCustom, ListsComeBackAsWritten) {
  AssetItemsCustom indexAndSubsample;
  indexAndSubsample.index = 0;  // 0 is a value, not an absent index
  indexAndSubsample.subSample = "3";
  AssetItemsCustom empty;
  auto outOfRowOrder = std::vector{everyField(), indexAndSubsample, empty};
  outOfRowOrder[0].index = 2;

  const std::vector<std::vector<AssetItemsCustom>> lists = {
      {}, {indexAndSubsample}, {empty}, outOfRowOrder, {everyField(), everyField()}};
  for (const auto& list : lists) EXPECT_EQ(roundTrip(list), list);
}

// The unit and the part rated are written in the other order than declared; each keeps its own key.
TEST(AssetItemsCustom, WritesTheFourteenKeysOfTheStoredFormat) {
  auto archive = PropertyList::fromBinary(archiveTargetDefinitions({everyField()}));
  ASSERT_TRUE(archive);
  const auto& objects = *archive->find("$objects")->array();
  const auto& root = objects[archive->find("$top")->find("root")->uid()->value];
  const auto& record = objects[root.find("NS.objects")->array()->at(0).uid()->value];
  auto valueOf = [&](const char* key) { return objects[record.find(key)->uid()->value]; };

  const auto& recordClass = objects[record.find("$class")->uid()->value];
  EXPECT_EQ(*recordClass.find("$classname"), PropertyList("FTQ.AssetItemsCustom"));
  EXPECT_EQ(*recordClass.find("$classes"),
            PropertyList(PropertyList::Array{"FTQ.AssetItemsCustom", "NSObject"}));
  EXPECT_EQ(record.dictionary()->size(), 15u);  // fourteen keys and "$class"
  EXPECT_EQ(valueOf("index"), PropertyList(4));
  EXPECT_EQ(valueOf("assessmenttype"), PropertyList("Percent"));
  EXPECT_EQ(valueOf("assessmentUnit"), PropertyList("%"));
  EXPECT_EQ(valueOf("partrated"), PropertyList("Leaf"));
  EXPECT_EQ(valueOf("subsample"), PropertyList("999"));

  auto emptyArchive = PropertyList::fromBinary(archiveTargetDefinitions({AssetItemsCustom{}}));
  const auto& emptyObjects = *emptyArchive->find("$objects")->array();
  const auto& emptyRoot = emptyObjects[emptyArchive->find("$top")->find("root")->uid()->value];
  const auto& emptyRecord = emptyObjects[emptyRoot.find("NS.objects")->array()->at(0).uid()->value];
  for (const char* key : {"index", "assessmentGroup", "category", "target", "maj1", "min1", "max1", "maj2",
                          "min2", "max2", "assessmenttype", "assessmentUnit", "partrated", "subsample"}) {
    ASSERT_NE(emptyRecord.find(key), nullptr) << key;
    EXPECT_EQ(*emptyRecord.find(key), PropertyList(Uid{0})) << key << " is written as null";
  }
}

// A record as the phone writes it: a mutable array root, strings as NSString objects, the index as an
// integer; a number where a text belongs and a text where the index belongs read as absent.
TEST(AssetItemsCustom, ReadsForeignRecordsAndDropsValuesOfTheWrongKind) {
  auto classEntry = [](const std::string& name) {
    return PropertyList::Dictionary{{"$classname", name},
                                    {"$classes", PropertyList::Array{name, "NSObject"}}};
  };
  PropertyList::Array objects{
      "$null",
      PropertyList::Dictionary{{"NS.objects", PropertyList::Array{Uid{2}, Uid{8}}}, {"$class", Uid{3}}},
      PropertyList::Dictionary{{"index", Uid{4}},
                               {"target", Uid{5}},
                               {"category", Uid{0}},
                               {"subsample", Uid{6}},
                               {"$class", Uid{7}}},
      classEntry("NSMutableArray"),
      std::int64_t{5'000'000'000},
      PropertyList::Dictionary{{"NS.string", "ABUTH Abutilon theophrasti Dicot"}, {"$class", Uid{9}}},
      12,
      classEntry("FTQ.AssetItemsCustom"),
      PropertyList::Dictionary{{"index", Uid{10}}, {"$class", Uid{7}}},
      classEntry("NSMutableString"),
      "7",
  };
  PropertyList archive = PropertyList::Dictionary{{"$archiver", "NSKeyedArchiver"},
                                                  {"$version", 100000},
                                                  {"$top", PropertyList::Dictionary{{"root", Uid{1}}}},
                                                  {"$objects", objects}};
  auto decoded = unarchiveTargetDefinitions(PropertyList(archive).toBinary());
  ASSERT_TRUE(decoded) << decoded.error().description();
  ASSERT_EQ(decoded->size(), 2u);
  AssetItemsCustom first;
  first.index = 5'000'000'000;
  first.target = "ABUTH Abutilon theophrasti Dicot";
  EXPECT_EQ((*decoded)[0], first) << "subsample held a number, category a null";
  EXPECT_EQ((*decoded)[1], AssetItemsCustom{}) << "the index held a string";
}

TEST(AssetItemsCustom, RefusesWhatIsNoDefinitionList) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'},
      platform::KeyedArchiver::archivedData(platform::ArchivedObject("a string root")),
      platform::KeyedArchiver::archivedData(
          platform::ArchivedObject(platform::ArchivedObject::Array{"a string"})),
  };
  for (const auto& bytes : inputs) EXPECT_FALSE(unarchiveTargetDefinitions(bytes));
}

class StoredDefinitions : public testing::AppFixture {};

TEST_F(StoredDefinitions, ADamagedArchiveTakesTheFatalPathWithItsMessage) {
  auto assessment = ftq::testing::storeAssessment(delegate, {});
  EXPECT_EQ(storedTargetDefinitions(*assessment).size(), 1u);

  assessment->setTargetArrayData(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
  try {
    storedTargetDefinitions(*assessment);
    FAIL() << "a damaged archive must not pass";
  } catch (const testing::FatalError& error) {
    EXPECT_EQ(std::string(error.what())
                  .rfind("Unarchive Error - Can't encode data: Error Domain=NSCocoaErrorDomain Code=4864", 0),
              0u)
        << error.what();
  }
}

TEST(AssetItemsCustom, SubsampleCountsReadWholeNumbersOnly) {
  auto withSubsamples = [](OptionalText text) {
    AssetItemsCustom definition;
    definition.subSample = std::move(text);
    return definition;
  };
  std::vector<AssetItemsCustom> definitions = {withSubsamples("2"), withSubsamples("5"),
                                               withSubsamples("1"), withSubsamples(std::nullopt),
                                               withSubsamples("x"), withSubsamples(" 4")};
  EXPECT_EQ(largestSubsampleCount(definitions), 5);
  EXPECT_EQ(subsampleTotal(definitions), 8);
}

}  // namespace
}  // namespace ftq
