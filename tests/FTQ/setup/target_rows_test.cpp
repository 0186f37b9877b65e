/*
 * Tests the target rows' free helpers. judgeTyping gives a verdict for each field kind, and
 * typingRuleForOffset picks the kind. storeRowValue, definitionOfRow, rowDefinitions and
 * allRowsHaveSubsamples work on a vector of AssetItemsCustom records tied to rows by their index
 * field. The italic and search helpers work on catalogue entries, and TargetFavourites keeps ten
 * favourites per kind in UserDefaults. Each TypingCase describes one edit as the text before it,
 * the range replaced and the replacement.
 */
#include <gmock/gmock.h>

#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/TargetCatalogues.h"
#include "FTQ/setup/TargetRows.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/text_editing.h"

namespace ftq {
namespace {

using platform::ui::TextRange;

struct TypingCase {
  const char* label;
  TypingRule rule;
  std::string current;
  TextRange range;
  std::string replacement;
  TypingVerdict verdict;
  // The keyboard's input language. Cases that need another one or none, such as the emoji
  // keyboard, give it as the last field.
  std::optional<std::string> language = "en";
};

TypingVerdict judge(const TypingCase& edit) {
  return judgeTyping(edit.rule, edit.current, edit.range, edit.replacement, edit.language);
}

TEST(TargetTyping, EveryFieldKindKeepsItsRule) {
  using enum TypingRule;
  using enum TypingVerdict;
  // Subsample counts are judged by the text the edit would leave. "123" plus "4" makes 1234 and is
  // refused; "99" plus "9" makes 999 and is allowed. "9" in front of "099" reads 9099 and is
  // refused, while "5" replacing all of "998" is allowed. Only ASCII digits count as digits.
  const TypingCase cases[] = {
      {"deletion in a full subsample field", subsample, "999", {2, 1}, "", allow},
      {"deletion in a full code field", assessmentCode, "ABCDEF", {5, 1}, "", allow},
      {"subsample digit", subsample, "12", {2, 0}, "3", allow},
      {"subsample above 999", subsample, "123", {3, 0}, "4", refuse},
      {"subsample 999", subsample, "99", {2, 0}, "9", allow},
      {"digit typed in front of 099 reads 9099", subsample, "099", {0, 0}, "9", refuse},
      {"digit replacing a selection stays small", subsample, "998", {0, 3}, "5", allow},
      {"subsample letters pasted", subsample, "", {0, 0}, "1a", refuse},
      {"subsample Arabic-Indic digit", subsample, "", {0, 0}, "\u0663", refuse},
      {"subsample full-width digit", subsample, "1", {1, 0}, "\uFF12", refuse},
      {"growth stage 2 third digit", growthStage2, "12", {2, 0}, "3", allow},
      {"growth stage 2 fourth digit", growthStage2, "123", {3, 0}, "4", refuse},
      {"growth stage 2 digit and letter", growthStage2, "", {0, 0}, "1a", refuse},
      {"growth stage 1 letter", growthStage1, "", {0, 0}, "b", applyUpperCased},
      {"growth stage 1 blank", growthStage1, "B", {1, 0}, " ", refuse},
      {"growth stage 1 hyphen", growthStage1, "B", {1, 0}, "-", refuse},
      {"growth stage 1 pound sign", growthStage1, "B", {1, 0}, "£", refuse},
      {"growth stage 1 emoji keyboard", growthStage1, "", {0, 0}, "a", refuse, "emoji"},
      {"growth stage 1 without input mode", growthStage1, "", {0, 0}, "a", refuse, std::nullopt},
      {"operator small letters", upperCase, "ab", {2, 0}, "c", applyUpperCased},
      {"code sixth character", assessmentCode, "ABCDE", {5, 0}, "f", applyUpperCased},
      {"code seventh character", assessmentCode, "ABCDEF", {6, 0}, "g", refuse},
      {"custom fifteenth character", customText, std::string(14, 'A'), {14, 0}, "b", applyUpperCased},
      {"custom sixteenth character", customText, std::string(15, 'A'), {15, 0}, "b", refuse},
  };
  for (const auto& edit : cases) EXPECT_EQ(judge(edit), edit.verdict) << edit.label;
}

// With the flag true, 82 and 110 give the two growth-stage rules. With it false, fields of the
// same kind are judged as subsample counts.
TEST(TargetTyping, RowFieldsAreSubsampleFieldsWhileTheGrowthStagePanelIsClosed) {
  EXPECT_EQ(typingRuleForOffset(80, true, 82), TypingRule::growthStage1);
  EXPECT_EQ(typingRuleForOffset(110, true, 110), TypingRule::growthStage2);
  EXPECT_EQ(typingRuleForOffset(80, false, 82), TypingRule::subsample);
  EXPECT_EQ(typingRuleForOffset(70, false, 71), TypingRule::subsample);
  EXPECT_EQ(typingRuleForOffset(20, true, 20), TypingRule::upperCase);
}

// Collects each record's row index in stored order, so a test can follow where storeRowValue puts
// records.
std::vector<std::optional<std::int64_t>> indices(const std::vector<AssetItemsCustom>& definitions) {
  std::vector<std::optional<std::int64_t>> result;
  for (const auto& definition : definitions) result.push_back(definition.index);
  return result;
}

TEST(TargetRowValues, StoringKeepsEachRowsRecordInPlace) {
  std::vector<AssetItemsCustom> definitions;
  // Traced: storing into row 2 gives {2}, then a crop for row 0 gives {2, 0}, then a target for
  // row 0 gives {0, 2}. The returned record is the one at the front, holding both picks.
  storeRowValue(definitions, 2, TargetTag::kGroup, "EC  Efficacy Count");
  EXPECT_EQ(indices(definitions), (std::vector<std::optional<std::int64_t>>{2}));
  storeRowValue(definitions, 0, TargetTag::kCrop, "ZEAMX Zea mays Corn");
  EXPECT_EQ(indices(definitions), (std::vector<std::optional<std::int64_t>>{2, 0}));
  auto stored = storeRowValue(definitions, 0, TargetTag::kTarget, "N-A = Not Applicable");
  EXPECT_EQ(indices(definitions), (std::vector<std::optional<std::int64_t>>{0, 2}));
  EXPECT_EQ(definitions[0], stored);
  EXPECT_EQ(stored.category, "ZEAMX Zea mays Corn");
  EXPECT_EQ(stored.target, "N-A = Not Applicable");

  storeRowValue(definitions, 2, TargetTag::kSubSample, "4");
  EXPECT_EQ(definitionOfRow(definitions, 2)->assessmentGroup, "EC  Efficacy Count");
  EXPECT_EQ(definitionOfRow(definitions, 2)->subSample, "4");
  // An offset that names no field changes nothing in row 2's record, which is then last.
  storeRowValue(definitions, 2, 75, "ignored");
  EXPECT_EQ(*definitionOfRow(definitions, 2), definitions.back()) << "an unknown offset keeps the record";

  // Pairs each field offset with the member it fills. Each store into row 1 must return the record
  // with "v" plus the offset in that member.
  const std::pair<int, OptionalText AssetItemsCustom::*> fields[] = {
      {TargetTag::kType, &AssetItemsCustom::assessmentType},
      {TargetTag::kUnit, &AssetItemsCustom::assessmentUnit},
      {TargetTag::kPartRated, &AssetItemsCustom::partRated},
      {TargetTag::kMaj1, &AssetItemsCustom::maj1},
      {TargetTag::kMin1, &AssetItemsCustom::min1},
      {TargetTag::kMax1, &AssetItemsCustom::max1},
      {TargetTag::kMaj2, &AssetItemsCustom::maj2},
      {TargetTag::kMin2, &AssetItemsCustom::min2},
      {TargetTag::kMax2, &AssetItemsCustom::max2}};
  for (const auto& [offset, field] : fields) {
    auto record = storeRowValue(definitions, 1, offset, "v" + std::to_string(offset));
    EXPECT_EQ(record.*field, "v" + std::to_string(offset)) << offset;
  }
}

TEST(TargetRowValues, TheRowsAreExactlyTheFirstRecordsOfRowsZeroToCount) {
  auto record = [](std::int64_t index, const char* subsample) {
    AssetItemsCustom definition;
    definition.index = index;
    definition.subSample = subsample;
    return definition;
  };
  // Out of order, a duplicate of row 1 and a row left over from a larger count.
  const std::vector<AssetItemsCustom> stored = {record(1, "3"), record(3, "9"), record(0, "2"),
                                                record(1, "7")};
  auto rows = rowDefinitions(stored, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], record(0, "2"));
  EXPECT_EQ(rows[1], record(1, "3"));
  EXPECT_EQ(rowDefinitions(stored, 3)[2].index, 2) << "a row without a record gets an empty one";

  // Rows 0 and 1 have counts, so count 2 passes. Count 3 fails on row 2, and "0" or "" fail like
  // an absent count. Zero rows pass.
  EXPECT_TRUE(allRowsHaveSubsamples(stored, 2));
  EXPECT_FALSE(allRowsHaveSubsamples(stored, 3)) << "row 2 has no record";
  EXPECT_FALSE(allRowsHaveSubsamples({record(0, "0")}, 1)) << "zero subsamples count as missing";
  EXPECT_FALSE(allRowsHaveSubsamples({record(0, "")}, 1));
  EXPECT_TRUE(allRowsHaveSubsamples({}, 0));
}

TEST(TargetEntries, MiddleWordsAreItalicAndSearchIgnoresCase) {
  // Traced: the words between the first and the last blank, so "BEAVA Beta vulgaris Sugar Beet"
  // gives "Beta vulgaris Sugar". One or two words give "".
  EXPECT_EQ(italicMiddlePart("ZEAMX Zea mays Corn"), "Zea mays");
  EXPECT_EQ(italicMiddlePart("BEAVA Beta vulgaris Sugar Beet"), "Beta vulgaris Sugar");
  EXPECT_EQ(italicMiddlePart("N-A = Not Applicable"), "= Not");
  EXPECT_EQ(italicMiddlePart("Leaf blade"), "");
  EXPECT_EQ(italicMiddlePart("Leaf"), "");

  // "zea" is matched in any case and anywhere in the entry: among the targets it also finds
  // "zeae-maydis".
  EXPECT_EQ(entriesContaining(cropCatalogue(), "zea"),
            (std::vector<std::string>{"ZEAMD Zea mays (dent) Corn", "ZEAMX Zea mays Corn"}));
  auto targets = entriesContaining(targetCatalogue(), "zea");
  EXPECT_EQ(targets.size(), 4u);
  EXPECT_THAT(targets, ::testing::Contains("CERCZM Cercospora zeae-maydis Fungi"));
}

// AppFixture supplies the UserDefaults that save and load use.
class TargetFavouritesTest : public testing::AppFixture {};

TEST_F(TargetFavouritesTest, TenPerKindAndKeptInTheUserDefaults) {
  TargetFavourites favourites;
  const auto& crops = cropCatalogue();
  for (std::size_t entry = 0; entry < 10; ++entry) {
    // Ten crops are added; the eleventh answers limitReached and the list stays at ten.
    EXPECT_EQ(favourites.toggle(TargetTag::kCrop, true, crops[entry]), TargetFavourites::Toggle::added);
  }
  EXPECT_EQ(favourites.toggle(TargetTag::kCrop, true, crops[10]), TargetFavourites::Toggle::limitReached);
  EXPECT_EQ(favourites.crops.size(), 10u);
  // Types are counted apart from crops. kCrop with false toggles the target list, which has its
  // own ten.
  EXPECT_EQ(favourites.toggle(TargetTag::kType, false, "Percent"), TargetFavourites::Toggle::added)
      << "types are counted apart";
  EXPECT_EQ(favourites.toggle(TargetTag::kCrop, false, targetCatalogue()[1]), TargetFavourites::Toggle::added)
      << "the crop button shows targets while the target catalogue is open";
  // Toggling a crop already marked removes it, leaving nine.
  EXPECT_EQ(favourites.toggle(TargetTag::kCrop, true, crops[3]), TargetFavourites::Toggle::removed);
  // Assessment groups have no favourites list.
  EXPECT_EQ(favourites.listFor(TargetTag::kGroup, false), nullptr);
  ASSERT_TRUE(favourites.save());

  // A new instance loading from the defaults sees nine crops, the type and the target, as saved.
  TargetFavourites reread;
  reread.load();
  EXPECT_EQ(reread.crops.size(), 9u);
  EXPECT_EQ(reread.types, std::vector<std::string>{"Percent"});
  EXPECT_EQ(reread.targets, std::vector<std::string>{targetCatalogue()[1]});

  platform::UserDefaults::standard().remove("SavedAssessTypeFavArray");
  // With the types key gone, load keeps the types already held instead of emptying them.
  reread.load();
  EXPECT_EQ(reread.types, std::vector<std::string>{"Percent"}) << "a missing key leaves the list";
}

}  // namespace
}  // namespace ftq
