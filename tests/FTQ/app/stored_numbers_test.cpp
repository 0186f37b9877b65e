/*
 * Checks how stored text is read as numbers: a reader accepts a value only when the whole text is
 * a plain decimal inside that reader's bounds. It also checks that decimals read only with a point
 * and that firstWord stops at the first blank. Through the AppFixture context, it checks that
 * samplesInIndexOrder sorts a plot's samples by their readable index, keeps equal indexes in the
 * order the plot holds them, and puts unreadable indexes first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "FTQ/app/StoredNumbers.h"
#include "FTQ/app/StoredOrder.h"
#include "FTQ/app/TextConventions.h"
#include "app_fixture.h"

namespace ftq::testing {
namespace {

// orderPosition gives this value to any text that storedWholeNumber rejects, so such samples sort
// before every readable index, negative ones included.
constexpr auto kFirst = std::numeric_limits<std::int64_t>::min();

TEST(StoredNumbers, EveryReaderTakesTheWholeTextWithinItsBounds) {
  struct Case {
    OptionalText text;
    std::optional<std::int64_t> whole;
    std::optional<int> count;
    std::optional<int> positiveCount;
  };
  // The cases fix the bounds. storedCount accepts 0 to 100000, storedPositiveCount accepts 1 to
  // 100000, and storedWholeNumber accepts the whole int64 range. For example, "100001" reads as a
  // whole number but as neither count, and one past the int64 maximum reads as nothing. A leading
  // "+" is accepted, while blanks, a point, a hex prefix, a non-ASCII digit, empty text and absent
  // text are all rejected.
  const Case cases[] = {
      {"3", 3, 3, 3},
      {"0", 0, 0, std::nullopt},
      {"-1", -1, std::nullopt, std::nullopt},
      {"+4", 4, 4, 4},
      {"100000", 100000, 100000, 100000},
      {"100001", 100001, std::nullopt, std::nullopt},
      {"2000000000", 2000000000, std::nullopt, std::nullopt},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {" 3", std::nullopt, std::nullopt, std::nullopt},
      {"3 ", std::nullopt, std::nullopt, std::nullopt},
      {"3.0", std::nullopt, std::nullopt, std::nullopt},
      {"0x1A", std::nullopt, std::nullopt, std::nullopt},
      {"٣", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Absent text has no value to print, so the trace shows a placeholder instead.
    SCOPED_TRACE(c.text.value_or("<none>"));
    EXPECT_EQ(storedWholeNumber(c.text), c.whole);
    EXPECT_EQ(storedCount(c.text), c.count);
    EXPECT_EQ(storedPositiveCount(c.text), c.positiveCount);
    // This ties orderPosition to storedWholeNumber: for example, "-1" gives -1, while absent or
    // "x" text gives kFirst.
    EXPECT_EQ(orderPosition(c.text), c.whole.value_or(kFirst));
  }
}

TEST(StoredNumbers, TypedValuesReadWithAPointOnly) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // A point may stand alone on either side of the digits, and an exponent is read. A comma,
  // surrounding blanks, infinities, NaN and an exponent that overflows a double ("1e999") all give
  // nullopt.
  const Case cases[] = {
      {"12.5", 12.5}, {"12.", 12.0},         {".5", 0.5},           {"-3", -3.0},
      {"0", 0.0},     {"1e3", 1000.0},       {"", std::nullopt},    {".", std::nullopt},
      {"12,5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},  {"1e999", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(storedDecimal(c.text), c.value);
  }
}

TEST(TextConventions, TheFirstWordEndsAtTheFirstBlank) {
  // Only the first blank ends the word, so the double blank after "EC" doesn't matter, and a
  // leading blank gives an empty word.
  EXPECT_EQ(firstWord("EC  Efficacy Count"), "EC");
  EXPECT_EQ(firstWord("WEEDS"), "WEEDS");
  EXPECT_EQ(firstWord(" leading"), "");
  EXPECT_EQ(firstWord(""), "");
}

class StoredOrderTest : public AppFixture {};

TEST_F(StoredOrderTest, SamplesGoByTheirIndexWithUnreadableIndexesFirstInTheirOwnOrder) {
  auto& context = delegate.managedObjectContext();
  auto plot = context.insert<Treatment>(Treatment::kEntityName);
  // The two "2" entries test stability among equal indexes. "x" and the absent index are both
  // unreadable, and "-1" must still come after them because kFirst lies below -1.
  const std::vector<std::pair<OptionalText, std::string>> stored{
      {"10", "ten"}, {"2", "two"}, {"x", "first unreadable"}, {"2", "second two"}, {std::nullopt, "no index"},
      {"-1", "minus one"}};
  for (const auto& [index, value] : stored) {
    auto sample = context.insert<Sample>(Sample::kEntityName);
    sample->setSampleIndex(index);
    sample->setSampleValue(value);
    sample->setSampleToTreatment(plot);
  }
  std::vector<std::string> values;
  for (const auto& sample : samplesInIndexOrder(*plot)) values.push_back(*sample->sampleValue());
  // Unreadable indexes keep the order in which the plot holds them.
  std::vector<std::string> unreadable;
  // The test does not fix the order the relationship hands back, so the expected order of the two
  // unreadable samples is read from it rather than written out.
  for (const auto& sample : plot->treatmentToSample()) {
    if (!storedWholeNumber(sample->sampleIndex())) unreadable.push_back(*sample->sampleValue());
  }
  // This guards the two subscripts below. Both "x" and the absent index must be the only
  // unreadable ones.
  ASSERT_EQ(unreadable.size(), 2u);
  EXPECT_THAT(values,
              ::testing::ElementsAre(unreadable[0], unreadable[1], "minus one", "two", "second two", "ten"));
}

// Positions given in pairs, highest first: every pair must come out in the order the plot holds it, also
// past the sixteen objects up to which an unstable sort happens to keep it.
TEST_F(StoredOrderTest, EqualPositionsKeepTheOrderThePlotHoldsInAnyNumber) {
  auto& context = delegate.managedObjectContext();
  // Six stays under the sixteen objects mentioned above, while 17 and 64 go past it.
  for (const int count : {6, 17, 64}) {
    SCOPED_TRACE(count);
    auto plot = context.insert<Treatment>(Treatment::kEntityName);
    for (int made = 0; made < count; ++made) {
      auto sample = context.insert<Sample>(Sample::kEntityName);
      // This gives each position to two consecutive samples, counting down. For count 6, made 0 to
      // 5 gives 2, 2, 1, 1, 0, 0, so the sort must reverse the pairs while keeping each pair's
      // held order.
      sample->setSampleIndex(std::to_string((count - 1 - made) / 2));
      sample->setSampleToTreatment(plot);
    }
    const auto held = plot->treatmentToSample();
    // Each sample's place in the plot's held order, found by linear search.
    const auto heldAt = [&](const std::shared_ptr<Sample>& sample) {
      return std::find(held.begin(), held.end(), sample) - held.begin();
    };
    const auto ordered = samplesInIndexOrder(*plot);
    ASSERT_EQ(ordered.size(), held.size());
    // Neighbours must have non-decreasing positions, and a tie must keep the earlier-held sample
    // first.
    for (std::size_t i = 1; i < ordered.size(); ++i) {
      const auto before = *storedWholeNumber(ordered[i - 1]->sampleIndex());
      const auto after = *storedWholeNumber(ordered[i]->sampleIndex());
      EXPECT_LE(before, after) << "at " << i;
      if (before == after) {
        EXPECT_LT(heldAt(ordered[i - 1]), heldAt(ordered[i])) << "at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace ftq::testing
