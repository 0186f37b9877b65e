/*
 * Tests rebuilding a stored assessment with changed targets. Each test stores an old tree through
 * storeAssessment, hands rebuildAssessment (or rebuildAssessmentWithNames) a change built from the
 * old record, and checks the new tree's counts, archived definitions, sample values and carried
 * plot data. Old values are written as text naming their plot, target letter and subsample, so
 * each sample in the new tree shows where its value came from. Other tests reopen the store, read
 * the layout defaults, or count commits in SQLite's write-ahead log. These show that the old tree
 * is replaced in one transaction and that refused input leaves the context untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/AssessmentRebuild.h"
#include "FTQ/setup/AssessmentTree.h"
#include "platform/foundation/main_queue.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

using platform::PropertyList;

// Target definition `letter` (a, b, c, …) with its subsample count and stored index.
AssetItemsCustom target(char letter, int subsamples, std::int64_t index) {
  // The target is the upper-cased letter plus "TARGET": 'a' gives "ATARGET", which with the
  // group's "EC" is captioned "EC ATARGET" below.
  return targetDefinition("EC  Efficacy Count",
                          std::string(1, static_cast<char>(std::toupper(letter))) + "TARGET", subsamples,
                          index);
}

// The value the old tree holds for plot `plot`, target letter and subsample: "101:a0".
std::string value(const std::string& plot, char letter, int subsample) {
  return plot + ":" + letter + std::to_string(subsample);
}

class AssessmentRebuild : public AppFixture {
 protected:
  // Three treatments in two replications; every value position of plots 101 and 203 holds its value
  // (target letter by archive position, subsample).
  StoredAssessmentPlan oldSpec(std::vector<AssetItemsCustom> targets) {
    StoredAssessmentPlan plan;
    plan.trialNumber = "T7";
    plan.order = "3";
    plan.daa = "21";
    plan.gpsCode = "50.1 , 8.6";
    plan.operatorName = "Field Tester";
    plan.targets = std::move(targets);
    const int targetCount = static_cast<int>(plan.targets.size());
    // Only plots 101 and 203 get values, so plot 102 shows that an empty plot stays empty after
    // the rebuild.
    for (const std::string plot : {"101", "203"}) {
      for (int target = 0; target < targetCount; ++target) {
        for (int subsample = 0; subsample < subsampleCount(plan.targets[target]); ++subsample) {
          // Positions interleave the targets within each subsample: with two targets, position 0
          // is a0, 1 is b0, 2 is a1 and 3 is b1. The letter follows the archive position, not the
          // stored index.
          plan.values[{plot, subsample * targetCount + target}] =
              value(plot, static_cast<char>('a' + target), subsample);
        }
      }
    }
    return plan;
  }

  // The change as the target screen confirms it for the stored assessment.
  static TargetChange changeTo(const Assessment& old, std::vector<AssetItemsCustom> rows,
                               std::optional<std::size_t> targets = std::nullopt) {
    TargetChange change;
    change.creatingData.title = old.assessmentID();
    change.creatingData.trialNumber = old.trialNumber();
    change.creatingData.assessmentOrder = old.assessmentOrder();
    change.creatingData.daaNumber = old.daaNumber();
    change.creatingData.date = old.date();
    // The change carries an empty GPS code, yet the tests below expect the new assessment to keep
    // the old "50.1 , 8.6".
    change.creatingData.gpsCode = "";
    change.creatingData.totalNumberOfTreatment = old.numberOfTreatment();
    change.creatingData.Repetition = old.numberOfRepetition();
    // A separate target count lets a case hand over more rows than it shows, as the target screen
    // does when the count is lowered; by default it is the row count.
    change.creatingData.noOfAssTarget = std::to_string(targets.value_or(rows.size()));
    change.definitions = std::move(rows);
    change.operatorName = "New Operator";
    change.operatorCode = "NO";
    return change;
  }

  static std::vector<std::string> valuesOf(const Assessment& assessment, const std::string& plotCode) {
    for (const auto& plot : assessment.assToTreatment()) {
      if (plot->treatmentNumber() != plotCode) continue;
      std::vector<std::string> values;
      // A sample without a value reads as "?", so an expected "" means the sample holds an empty
      // string.
      for (const auto& sample : samplesInOrder(*plot)) values.push_back(sample->sampleValue().value_or("?"));
      return values;
    }
    // An unknown plot code yields an empty list, which fails any comparison with a non-empty
    // expectation.
    return {};
  }

  std::size_t countOf(const char* entity) {
    return delegate.managedObjectContext().count(platform::store::FetchRequest{entity});
  }
};

struct CarryCase {
  const char* name;
  std::vector<AssetItemsCustom> oldTargets;  // in archive order
  std::vector<AssetItemsCustom> newRows;     // as the target screen holds them
  std::size_t targets;                       // the new target count
  // Per value position of a plot: old target letter and subsample, or '-' for an empty value.
  std::vector<std::pair<char, int>> expected;
  // The expected total is the sum of the kept targets' subsample counts, e.g. 2 + 2 gives "4".
  // Each plot instead holds the largest count times the target count.
  const char* numberOfSubSample;
};

TEST_F(AssessmentRebuild, CarriesEachKeptTargetsValuesToItsNewPositions) {
  const std::pair<char, int> empty{'-', 0};
  // In "rows handed out of index order", a has one subsample and b two. Each plot then holds 2 × 2
  // positions laid out by stored index (a0, b0, an empty second subsample for a, then b1), while
  // the total is 1 + 2 = 3. In the last case c has index 2, past the count of 2, so c and its five
  // subsamples go, although c is the second row.
  const std::vector<CarryCase> cases = {
      {"three targets to two",
       {target('a', 2, 0), target('b', 2, 1), target('c', 2, 2)},
       {target('a', 2, 0), target('b', 2, 1)},
       2,
       {{'a', 0}, {'b', 0}, {'a', 1}, {'b', 1}},
       "4"},
      {"two targets to three",
       {target('a', 2, 0), target('b', 2, 1)},
       {target('a', 2, 0), target('b', 2, 1), target('c', 2, 2)},
       3,
       {{'a', 0}, {'b', 0}, empty, {'a', 1}, {'b', 1}, empty},
       "6"},
      {"same targets, more subsamples",
       {target('a', 2, 0), target('b', 2, 1)},
       {target('a', 3, 0), target('b', 3, 1)},
       2,
       {{'a', 0}, {'b', 0}, {'a', 1}, {'b', 1}, empty, empty},
       "6"},
      {"archive out of index order: values follow the index",
       {target('a', 1, 1), target('b', 1, 0)},
       {target('b', 1, 0), target('a', 1, 1), target('c', 1, 2)},
       3,
       {{'b', 0}, {'a', 0}, empty},
       "3"},
      {"rows handed out of index order",
       {target('a', 1, 0), target('b', 2, 1)},
       {target('b', 2, 1), target('a', 1, 0)},
       2,
       {{'a', 0}, {'b', 0}, empty, {'b', 1}},
       "3"},
      {"a lowered count drops the hidden row and its definition",
       {target('a', 1, 0), target('b', 1, 1), target('c', 5, 2)},
       {target('a', 1, 0), target('c', 5, 2), target('b', 1, 1)},
       2,
       {{'a', 0}, {'b', 0}},
       "2"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case stores a fresh old tree; deleting and saving the rebuilt one at the end means the
    // next case starts without it.
    auto old = storeAssessment(delegate, oldSpec(testCase.oldTargets));
    auto rebuilt = rebuildAssessment(delegate, old, changeTo(*old, testCase.newRows, testCase.targets));
    ASSERT_TRUE(rebuilt);
    const auto& assessment = *rebuilt->assessment;
    EXPECT_EQ(assessment.numberOfSubSample(), testCase.numberOfSubSample);
    EXPECT_EQ(assessment.numberOfTarget(), std::to_string(testCase.targets));
    // Exactly the shown rows' definitions, in row order: archive position k is target k.
    const auto stored = unarchiveTargetDefinitions(*assessment.targetArrayData()).value();
    ASSERT_EQ(stored.size(), testCase.targets);
    for (std::size_t position = 0; position < stored.size(); ++position) {
      // Stored indices run 0, 1, … in row order, even where the old archive or the handed rows
      // were out of index order.
      EXPECT_EQ(stored[position].index, static_cast<std::int64_t>(position));
    }
    for (const std::string plot : {"101", "203", "102"}) {
      std::vector<std::string> expected;
      for (auto [letter, subsample] : testCase.expected) {
        // Plot 102 never had values.
        const bool holdsValue = letter != '-' && plot != "102";
        expected.push_back(holdsValue ? value(plot, letter, subsample) : "");
      }
      EXPECT_EQ(valuesOf(assessment, plot), expected) << "plot " << plot;
    }
    delegate.managedObjectContext().deleteObject(rebuilt->assessment);
    EXPECT_TRUE(delegate.saveContext());
  }
}

TEST_F(AssessmentRebuild, SubsampleCountsCompareAsNumbers) {
  auto old = storeAssessment(delegate, oldSpec({target('a', 1, 0), target('b', 1, 1)}));
  // With counts 10 and 9, each plot gets 10 × 2 targets = 20 samples and the total is 10 + 9 = 19.
  // Comparing "10" and "9" as text would pick 9 as the larger and give 18 samples.
  auto rebuilt = rebuildAssessment(delegate, old, changeTo(*old, {target('a', 10, 0), target('b', 9, 1)}));
  ASSERT_TRUE(rebuilt);
  for (const auto& plot : rebuilt->assessment->assToTreatment()) {
    EXPECT_EQ(plot->treatmentToSample().size(), 20u) << *plot->treatmentNumber();
  }
  EXPECT_EQ(rebuilt->assessment->numberOfSubSample(), "19");
}

TEST_F(AssessmentRebuild, WritesTheNewAssessmentAndKeepsThePlotsOwnData) {
  auto plan = oldSpec({target('a', 1, 0)});
  // The old assessment is locked and carries a comment; the new one is expected to be unlocked and
  // to have none.
  plan.locked = true;
  auto old = storeAssessment(delegate, plan);
  old->setComment("wet");
  std::map<std::string, std::string> oldPlotCodes;  // treatmentIndex → plot code
  for (const auto& plot : old->assToTreatment()) {
    const auto code = plot->treatmentNumber().value_or("");
    oldPlotCodes[plot->treatmentIndex().value_or("")] = code;
    plot->setMemo("memo " + code);
    plot->setGps("gps " + code);
    plot->setPhotoNumber(std::stoi(code));
    plot->setPlotNo("shown " + code);
    plot->setHadEdited(code == "102");
  }
  EXPECT_TRUE(delegate.saveContext());
  // Moving the virtual clock on 60 seconds lets the new assessment's createTime differ from the
  // old one, which is checked below.
  platform::MainQueue::shared().advance(60);

  auto rows = std::vector{target('a', 1, 0), targetDefinition("", "", 2, 1)};
  // Without a group the second row is captioned by the first word of its target: "WEED broadleaf"
  // gives "WEED".
  rows[1].assessmentGroup.reset();
  rows[1].target = "WEED broadleaf";
  auto change = changeTo(*old, rows);
  change.creatingData.title = "T73";
  auto rebuilt = rebuildAssessment(delegate, old, change);
  ASSERT_TRUE(rebuilt);
  const auto& assessment = *rebuilt->assessment;

  EXPECT_EQ(assessment.assessmentID(), "T73");
  EXPECT_EQ(assessment.gpsCode(), "50.1 , 8.6");
  EXPECT_NE(assessment.createTime(), old->createTime());
  EXPECT_FALSE(assessment.assessmentLocked());
  EXPECT_FALSE(assessment.comment());
  EXPECT_EQ(assessment.operatorname(), "New Operator");
  // The archive must equal the handed rows exactly, including the one without a group.
  EXPECT_EQ(unarchiveTargetDefinitions(*assessment.targetArrayData()).value(), rows);
  // A row without a group is captioned by its target alone.
  EXPECT_EQ(rebuilt->targetNames, (std::vector<std::string>{"EC ATARGET", "WEED"}));
  const auto names = targetNamesInOrder(assessment);
  ASSERT_EQ(names.size(), 2u);
  for (std::size_t index = 0; index < names.size(); ++index) {
    EXPECT_EQ(names[index]->targetName(), rebuilt->targetNames[index]);
    EXPECT_EQ(names[index]->operatorCode(), "NO");
    EXPECT_EQ(names[index]->operatorname(), "New Operator");
    EXPECT_EQ(names[index]->targetArrayData(), assessment.targetArrayData());
  }

  const auto plots = plotsInCreationOrder(assessment);
  ASSERT_EQ(plots.size(), 6u);
  for (const auto& plot : plots) {
    // The rebuilt tree holds new plot objects, so each is matched to its old code through
    // treatmentIndex; at throws if an index is new.
    const auto code = oldPlotCodes.at(plot->treatmentIndex().value_or(""));
    SCOPED_TRACE(code);
    EXPECT_EQ(plot->treatmentNumber(), code);
    EXPECT_EQ(plot->memo(), "memo " + code);
    EXPECT_EQ(plot->gps(), "gps " + code);
    EXPECT_EQ(plot->photoNumber(), std::stoi(code));
    EXPECT_EQ(plot->plotNo(), "shown " + code);
    EXPECT_EQ(plot->hadEdited(), code == "102");
  }
}

TEST_F(AssessmentRebuild, LeavesOnlyTheNewTreeAndTheLayoutKeys) {
  auto plan = oldSpec({target('a', 2, 0), target('b', 2, 1)});
  plan.layout = StoredLayout{3, 2, {"101", "201", "-1", "102", "202", "103"}, {1, 2, "x", 4, 5, 6}};
  auto old = storeAssessment(delegate, plan);
  const auto title = assessmentKeyTitle(*old);
  auto& defaults = platform::UserDefaults::standard();
  std::vector<std::optional<PropertyList>> layoutBefore;
  // The layout values are read under the old key title before the rebuild, so they can be compared
  // afterwards.
  for (const char* prefix : kPlotLayoutKeyPrefixes) layoutBefore.push_back(defaults.object(prefix + title));

  auto rebuilt = rebuildAssessment(delegate, old, changeTo(*old, {target('a', 2, 0)}));
  ASSERT_TRUE(rebuilt);

  // A second delegate opens the store file afresh, so the counts show what was committed, not what
  // the first context holds in memory.
  AppDelegate reopened;  // reads what reached the store file
  auto stored =
      reopened.managedObjectContext().fetch<Assessment>(platform::store::FetchRequest{"Assessment"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front()->createTime(), rebuilt->assessment->createTime());
  auto& context = reopened.managedObjectContext();
  EXPECT_EQ(context.count(platform::store::FetchRequest{"Treatment"}), 6u);
  // One target with two subsamples over six plots gives 12 samples.
  EXPECT_EQ(context.count(platform::store::FetchRequest{"Sample"}), 6u * 2);
  EXPECT_EQ(context.count(platform::store::FetchRequest{"TargetName"}), 1u);
  // The key title is unchanged, so the layout keys stored under it still belong to the new
  // assessment.
  EXPECT_EQ(assessmentKeyTitle(*stored.front()), title);
  std::size_t key = 0;
  for (const char* prefix : kPlotLayoutKeyPrefixes) {
    EXPECT_EQ(defaults.object(prefix + title), layoutBefore[key++]) << prefix;
  }
}

// The commits in the store's write-ahead log: frames of the current generation that end a transaction.
std::size_t committedTransactions(const std::filesystem::path& wal) {
  // A missing file reads as no bytes, and the size check below returns 0.
  std::ifstream file(wal, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
  auto word = [&](std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  };
  // The log header is 32 bytes, with the big-endian page size at offset 8 and the two salts at
  // offsets 16 and 20.
  if (bytes.size() < 32) return 0;
  const std::size_t pageSize = word(8);
  std::size_t commits = 0;
  // Each frame is a 24-byte header followed by one page; a partial frame at the end is not
  // counted.
  for (std::size_t frame = 32; frame + 24 + pageSize <= bytes.size(); frame += 24 + pageSize) {
    // Frames whose salts differ from the header's are from before the log was last restarted and
    // are skipped. A nonzero word at frame offset 4 marks the frame that commits a transaction.
    const bool currentGeneration = word(frame + 8) == word(16) && word(frame + 12) == word(20);
    if (currentGeneration && word(frame + 4) != 0) ++commits;
  }
  return commits;
}

TEST_F(AssessmentRebuild, StoresTheNewTreeAndDropsTheOldOneInOneTransaction) {
  auto old = storeAssessment(delegate, oldSpec({target('a', 2, 0), target('b', 2, 1)}));
  const auto wal = std::filesystem::path(storeFile().string() + "-wal");
  const auto before = committedTransactions(wal);
  // With no commits found, the comparison below would prove nothing about the rebuild's
  // transaction.
  ASSERT_GT(before, 0u) << "the store keeps a write-ahead log";
  ASSERT_TRUE(rebuildAssessment(delegate, old, changeTo(*old, {target('a', 2, 0)})));
  // Storing the new tree and deleting the old one must add exactly one commit.
  EXPECT_EQ(committedTransactions(wal), before + 1);
}

TEST_F(AssessmentRebuild, RefusesIncompleteInputAndChangesNothing) {
  auto old = storeAssessment(delegate, oldSpec({target('a', 2, 0), target('b', 2, 1)}));
  struct Refusal {
    const char* name;
    std::function<void(TargetChange&)> spoil;
  };
  // "2a" is not a whole number, and a count of 3 with only two rows leaves a shown row without a
  // definition.
  const std::vector<Refusal> refusals = {
      {"no rows", [](TargetChange& change) { change.definitions.clear(); }},
      {"a row without a subsample count",
       [](TargetChange& change) { change.definitions[0].subSample = "2a"; }},
      {"a shown row without a definition",
       [](TargetChange& change) { change.creatingData.noOfAssTarget = "3"; }},
      {"no replications", [](TargetChange& change) { change.creatingData.Repetition = "0"; }},
      {"no trial number", [](TargetChange& change) { change.creatingData.trialNumber.reset(); }},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    auto change = changeTo(*old, {target('a', 2, 0), target('b', 2, 1)});
    refusal.spoil(change);
    EXPECT_FALSE(rebuildAssessment(delegate, old, change));
    // After each refusal the context has no pending changes and the one old assessment remains.
    EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
    EXPECT_EQ(countOf("Assessment"), 1u);
  }
  // A target count on the old assessment that is not a number is refused too, as is a null old
  // assessment.
  old->setNumberOfTarget("two");
  EXPECT_FALSE(rebuildAssessment(delegate, old, changeTo(*old, {target('a', 2, 0)})));
  EXPECT_FALSE(rebuildAssessment(delegate, nullptr, changeTo(*old, {target('a', 2, 0)})));
}

// The older target screen's rebuild: typed names, one subsample count for every target, values by target
// position, plotNo not carried.
TEST_F(AssessmentRebuild, TheNamedRebuildCarriesValuesByTargetPosition) {
  struct NamedCase {
    const char* name;
    int oldTargets;
    int newTargets;
    // Per new sample position: the old sample position whose value it takes, or -1 for empty.
    std::vector<int> sourcePositions;
  };
  // For three targets to two, old position = subsample × 3 + target and new position = subsample ×
  // 2 + target. So new position 2 (subsample 1, target 0) takes old 3, and new 3 takes old 4. In
  // two to three, the third target has no source and stays empty.
  const std::vector<NamedCase> cases = {
      {"three targets to two", 3, 2, {0, 1, 3, 4}},
      {"two targets to three", 2, 3, {0, 1, -1, 2, 3, -1}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    std::vector<AssetItemsCustom> targets;
    for (int index = 0; index < testCase.oldTargets; ++index)
      targets.push_back(target('a' + index, 2, index));
    auto old = storeAssessment(delegate, oldSpec(targets));
    for (const auto& plot : old->assToTreatment()) {
      plot->setMemo("memo");
      plot->setPlotNo("shown");
    }
    std::vector<std::string> oldValues = valuesOf(*old, "203");
    // Only the record is used: no rows, and the new target count comes from the case. The last
    // stored name must be names[newTargets - 1].
    auto data = changeTo(*old, {}, testCase.newTargets).creatingData;
    data.noOfSubSamples = "2";
    const std::vector<std::string> names = {"ONE", "TWO", "THREE"};
    auto rebuilt = rebuildAssessmentWithNames(delegate, old, data, names);
    ASSERT_TRUE(rebuilt);
    std::vector<std::string> expected;
    for (int position : testCase.sourcePositions) expected.push_back(position < 0 ? "" : oldValues[position]);
    EXPECT_EQ(valuesOf(*rebuilt, "203"), expected);
    EXPECT_EQ(rebuilt->numberOfSubSample(), "2");
    const auto stored = targetNamesInOrder(*rebuilt);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(testCase.newTargets));
    EXPECT_EQ(stored.back()->targetName(), names[testCase.newTargets - 1]);
    for (const auto& plot : rebuilt->assToTreatment()) {
      EXPECT_EQ(plot->memo(), "memo");
      // "shown" is not carried: each plotNo is expected to be the third character of its plot
      // code, e.g. "3" for 203.
      EXPECT_EQ(plot->plotNo(), plot->treatmentNumber()->substr(2, 1));
    }
    // The named rebuild also replaces the old assessment, leaving one.
    EXPECT_EQ(countOf("Assessment"), 1u);
    delegate.managedObjectContext().deleteObject(rebuilt);
    EXPECT_TRUE(delegate.saveContext());
  }
}

}  // namespace
}  // namespace ftq::testing
