/*
 * Checks the keyed-archive form in which a list of target definitions is stored: round trips, the
 * exact keys written, records from other writers, and refusal of bytes that are no definition
 * list. Decoded archives are walked by hand through "$top", "root" and "$objects", the way the
 * keyed-archive format links objects by UID. StoredDefinitions stores an assessment, overwrites
 * its archive with damaged bytes and checks the error that targetDefinitionsOf returns. The last
 * test covers which subsample texts count.
 */
#include <gtest/gtest.h>

#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/foundation/file_io.h"
#include "support/stored_assessment.h"

namespace ftq {
namespace {

using platform::PropertyList;
using Uid = PropertyList::Uid;

// A definition with all fourteen fields set, with index 4. Its target keeps outer blanks, so the
// round trip shows texts are not trimmed.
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

// Archives and decodes in one go. A failure is reported with its description and yields an empty
// list, so the equality that follows also fails unless the input was empty.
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
  // The indices are 2, 0 and none, which shows the list keeps its order and is not sorted by
  // index.
  auto outOfRowOrder = std::vector{everyField(), indexAndSubsample, empty};
  outOfRowOrder[0].index = 2;

  const std::vector<std::vector<AssetItemsCustom>> lists = {
      {}, {indexAndSubsample}, {empty}, outOfRowOrder, {everyField(), everyField()}};
  // The empty list and a list holding one fully absent definition must round trip too.
  for (const auto& list : lists) EXPECT_EQ(roundTrip(list), list);
}

// The unit and the part rated are written in the other order than declared; each keeps its own key.
TEST(AssetItemsCustom, WritesTheFourteenKeysOfTheStoredFormat) {
  // The walk follows the format's links. "$top" then "root" gives the UID of the array, whose
  // "NS.objects" lists the UIDs of the records in "$objects". Each record value is again a UID
  // into "$objects".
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
  // The unit key is "assessmentUnit", while type, part rated and subsample keys are all lower
  // case, so the keys cannot be derived from the field names.
  EXPECT_EQ(valueOf("assessmentUnit"), PropertyList("%"));
  EXPECT_EQ(valueOf("partrated"), PropertyList("Leaf"));
  EXPECT_EQ(valueOf("subsample"), PropertyList("999"));

  // An all-absent definition still writes every key, each pointing at UID 0, the "$null" object.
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
  // Builds a class entry as keyed archives write one: the class name and its class chain ending in
  // NSObject.
  auto classEntry = [](const std::string& name) {
    return PropertyList::Dictionary{{"$classname", name},
                                    {"$classes", PropertyList::Array{name, "NSObject"}}};
  };
  // Objects by position: 0 is "$null", 1 the root array (class at 3), 2 and 8 the records, 4 an
  // index too wide for 32 bits, 5 an NSMutableString object holding the target, 6 the integer 12
  // stored as subsample, 10 the text "7" stored as the second record's index.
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
  // The index keeps all of 5,000,000,000, so it is read as a 64-bit value.
  first.index = 5'000'000'000;
  first.target = "ABUTH Abutilon theophrasti Dicot";
  EXPECT_EQ((*decoded)[0], first) << "subsample held a number, category a null";
  EXPECT_EQ((*decoded)[1], AssetItemsCustom{}) << "the index held a string";
}

// Empty bytes, plain text, a keyed archive whose root is a string, and one whose root is an array
// of strings are each refused. None of them yields a list of definition records.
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

// Reads a prepared archive from ARCHIVES_DIR. A missing file throws instead of yielding empty
// bytes.
std::vector<std::uint8_t> archiveFile(const std::string& name) {
  auto text = platform::readFile(std::string(ARCHIVES_DIR) + "/" + name);
  if (!text) throw std::runtime_error("no archive " + name);
  return {text->begin(), text->end()};
}

// Every field of a definition, "-" for an absent one.
std::string described(const AssetItemsCustom& d) {
  std::string text = d.index ? std::to_string(*d.index) : "-";
  // Comparing these texts instead of the structs shows which field differs in the failure output.
  for (const auto* field : {&d.assessmentGroup, &d.category, &d.target, &d.maj1, &d.min1, &d.max1, &d.maj2,
                            &d.min2, &d.max2, &d.assessmentType, &d.partRated, &d.assessmentUnit, &d.subSample}) {
    text += " | " + field->value_or("-");
  }
  return text;
}

// Archives written by another tool (archives/make_archives.py, Python's plistlib): two-byte UIDs, the XML
// form, texts as plain strings and as NSString and NSMutableString objects, and keys the record does not
// have holding objects of classes the reader does not know (a date) or does (an array of 300 strings).
TEST(AssetItemsCustom, ReadsArchivesWrittenByAnotherTool) {
  // The binary and the XML file must both read as these two definitions. The unknown keys and the
  // objects they hold are skipped.
  std::vector<AssetItemsCustom> expected{
      testing::targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 3, 0),
      testing::targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
  for (auto& definition : expected) definition.maj1 = "BBCH";
  for (const char* name : {"another-tool.bplist", "another-tool.xml"}) {
    SCOPED_TRACE(name);
    auto definitions = unarchiveTargetDefinitions(archiveFile(name));
    ASSERT_TRUE(definitions) << definitions.error().description();
    std::vector<std::string> read;
    for (const auto& definition : *definitions) read.push_back(described(definition));
    std::vector<std::string> wanted;
    for (const auto& definition : expected) wanted.push_back(described(definition));
    EXPECT_EQ(read, wanted);
  }
}

// An integer that does not fit in 64 bits (2^64 − 1 as a binary plist's 16-byte integer, 2^64 in XML) is
// refused, never wrapped into another number.
TEST(AssetItemsCustom, RefusesIntegersWiderThan64Bits) {
  for (const char* name : {"wide-integer.bplist", "wide-integer.xml"}) {
    SCOPED_TRACE(name);
    auto definitions = unarchiveTargetDefinitions(archiveFile(name));
    EXPECT_FALSE(definitions) << "the wide integer was read as a number";
  }
}

class StoredDefinitions : public testing::AppFixture {};

// A damaged archive is an error the callers can tell of, never the end of the application.
TEST_F(StoredDefinitions, ADamagedArchiveIsAnErrorWithItsDescription) {
  // An assessment stored from an empty plan holds exactly one definition, so reading works before
  // the archive is damaged.
  auto assessment = ftq::testing::storeAssessment(delegate, {});
  EXPECT_EQ(targetDefinitionsOf(*assessment).value().size(), 1u);

  // The bytes start like a binary plist header and then break off, so they are damaged rather than
  // of another format.
  assessment->setTargetArrayData(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
  auto definitions = targetDefinitionsOf(*assessment);
  ASSERT_FALSE(definitions);
  // rfind from position 0 can only match at the start, so this checks that the description begins
  // with the Cocoa error domain and code 4864.
  EXPECT_EQ(definitions.error().description().rfind("Error Domain=NSCocoaErrorDomain Code=4864", 0), 0u)
      << definitions.error().description();
}

TEST(AssetItemsCustom, SubsampleCountsReadWholeNumbersOnly) {
  auto withSubsamples = [](OptionalText text) {
    AssetItemsCustom definition;
    definition.subSample = std::move(text);
    return definition;
  };
  // Only texts of plain digits count. "x", the absent one and " 4" with its leading blank are
  // skipped, so the largest is 5 and the total is 2 + 5 + 1 = 8.
  std::vector<AssetItemsCustom> definitions = {withSubsamples("2"), withSubsamples("5"),
                                               withSubsamples("1"), withSubsamples(std::nullopt),
                                               withSubsamples("x"), withSubsamples(" 4")};
  EXPECT_EQ(largestSubsampleCount(definitions), 5);
  EXPECT_EQ(subsampleTotal(definitions), 8);
}

}  // namespace
}  // namespace ftq
