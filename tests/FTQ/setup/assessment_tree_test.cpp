/*
 * Checks how an assessment's key title, target captions, plots and samples are built, and how plot
 * layouts kept in the user defaults follow that title. The first tests call the text functions
 * directly. The fixture tests insert assessments into the app delegate's managed object context
 * and read back plots, samples and defaults keys. LeftoverLayout runs each of two builders against
 * layouts left under the new title and its blank-free form. forgetEverything ends each pass, so
 * the next one starts with an empty store and no layout keys. The small-disk test makes the
 * defaults unwritable and checks that a refused build changes nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NewAssessment.h"
#include "FTQ/setup/PlainDuplicate.h"
#include "platform/foundation/console.h"
#include "support/defaults_on_small_disk.h"
#include "support/stored_assessment.h"

namespace ftq {
namespace {

using ftq::testing::plotsInCreationOrder;
using ftq::testing::samplesInOrder;
using ftq::testing::StoredAssessmentPlan;
using ftq::testing::targetDefinition;
using ftq::testing::targetNamesInOrder;

// No part is trimmed or padded. Blanks and a minus sign pass straight through, and an empty order
// and day count still leave the fixed "_ASS" and "DAA" pieces. So "T 12", "3 " and " -5" give "T
// 12_ASS3 _ -5DAA".
TEST(AssessmentKeyTitle, JoinsTheStoredTextsExactly) {
  struct Case {
    const char* trial;
    const char* order;
    const char* daa;
    const char* title;
  };
  const Case cases[] = {
      {"T12", "3", "14", "T12_ASS3_14DAA"},
      {"T 12", "3 ", " -5", "T 12_ASS3 _ -5DAA"},
      {"AB-1", "", "", "AB-1_ASS_DAA"},
  };
  for (const auto& [trial, order, daa, title] : cases)
    EXPECT_EQ(assessmentKeyTitle(trial, order, daa), title);
}

// The caption is the first word of the group and the first word of the target, joined by one
// blank: "EC  Efficacy Count" with "ABUTH Abutilon ..." gives "EC ABUTH". A missing target still
// leaves the blank after "EC", while a missing group gives the target's word alone.
TEST(AssessmentTreeNames, TargetCaptionsAndCreateTime) {
  auto definition = [](OptionalText group, OptionalText target) {
    AssetItemsCustom item;
    item.assessmentGroup = std::move(group);
    item.target = std::move(target);
    return item;
  };
  EXPECT_EQ(targetDisplayName(definition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot")),
            "EC ABUTH");
  EXPECT_EQ(targetDisplayName(definition("EC  Efficacy Count", std::nullopt)), "EC ");
  EXPECT_EQ(targetDisplayName(definition(std::nullopt, "N-A = Not Applicable")), "N-A");

  // Create times are written as seconds with their fraction. A whole number still gets ".0", so
  // 1700000000 reads "1700000000.0".
  EXPECT_EQ(createTimeText(platform::Date{1'700'000'000.25}), "1700000000.25");
  EXPECT_EQ(createTimeText(platform::Date{1'700'000'000}), "1700000000.0");
}

class AssessmentTree : public testing::AppFixture {};

// The three counts are treatments, replications and samples per plot. Plots come treatment by
// treatment, with each treatment's replications next to each other. As the table below shows, the
// code is replication times 100 plus treatment (101, 201, 102, ...), the index is the running
// position, and the shown plot number defaults to the treatment number.
TEST_F(AssessmentTree, PlotsAreCreatedTreatmentByTreatmentWithEmptySamples) {
  auto& context = delegate.managedObjectContext();
  auto assessment = context.insert<Assessment>(Assessment::kEntityName);
  auto plots = insertPlotsWithEmptySamples(delegate, assessment, 3, 2, 4);
  EXPECT_TRUE(context.hasChanges()) << "the builder saves the whole tree at once, not plot by plot";

  const std::tuple<const char*, const char*, const char*> expected[] = {{"0", "101", "1"}, {"1", "201", "1"},
                                                                        {"2", "102", "2"}, {"3", "202", "2"},
                                                                        {"4", "103", "3"}, {"5", "203", "3"}};
  ASSERT_EQ(plots.size(), 6u);
  for (std::size_t position = 0; position < plots.size(); ++position) {
    const auto& plot = *plots[position];
    const auto& [index, code, shown] = expected[position];
    EXPECT_EQ(plot.treatmentIndex(), index);
    EXPECT_EQ(plot.treatmentNumber(), code);
    EXPECT_EQ(plot.plotNo(), shown);
    EXPECT_EQ(plot.hadEdited(), false);
    EXPECT_EQ(plot.photoNumber(), 1);
    EXPECT_EQ(plot.memo(), "");
    EXPECT_EQ(plot.gps(), "");
    EXPECT_EQ(plot.treatmentToAss(), assessment);
    // Each plot gets exactly the requested four samples, indexed "0" to "3" as text, all empty.
    auto samples = samplesInOrder(plot);
    ASSERT_EQ(samples.size(), 4u);
    for (std::size_t sample = 0; sample < samples.size(); ++sample) {
      EXPECT_EQ(samples[sample]->sampleIndex(), std::to_string(sample));
      EXPECT_EQ(samples[sample]->sampleValue(), "");
    }
  }

  // The optional last argument names each plot from its treatment number and code: plot 201 gets
  // "moved" and the other keeps its number. A count of zero samples is accepted.
  auto labelled =
      insertPlotsWithEmptySamples(delegate, assessment, 1, 2, 0, [](int treatment, const std::string& code) {
        return code == "201" ? std::string("moved") : std::to_string(treatment);
      });
  EXPECT_EQ(labelled[0]->plotNo(), "1");
  EXPECT_EQ(labelled[1]->plotNo(), "moved");
}

// storeAssessment saves, so no changes remain. The ID joins trial and order ("T 7" + "2" = "T
// 72"). The subsample count sums the targets' subsamples (2 + 5 + 1 = 8). Each plot holds targets
// times the largest subsample count, 3 × 5 = 15 samples.
TEST_F(AssessmentTree, TheSharedTestHelperStoresTheBuildersShape) {
  StoredAssessmentPlan plan;
  plan.trialNumber = "T 7";
  plan.order = "2";
  plan.daa = "14";
  plan.treatments = 2;
  plan.replications = 1;
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
                  targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 5, 1),
                  targetDefinition("HC  Harvest Count", "ZZYYFF Disease complex, fungi Fungi", 1, 2)};
  // The value key is a plot code and a sample position. Plot 102 is the second plot, so its sample
  // 14, the last of 15, holds "3.5", and that plot is marked edited while the first is not.
  plan.values[{"102", 14}] = "3.5";
  // The stored layout gives treatment count, replication count, treatment order and plot numbers.
  // The plot numbers mix a text and an integer and are read back exactly as written.
  plan.layout = ftq::testing::StoredLayout{2, 1, {"102", "101"}, {"2", 1}};
  auto assessment = ftq::testing::storeAssessment(delegate, plan);

  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  EXPECT_EQ(assessment->assessmentID(), "T 72");
  EXPECT_EQ(assessment->numberOfTarget(), "3");
  EXPECT_EQ(assessment->numberOfSubSample(), "8");
  EXPECT_EQ(targetDefinitionsOf(*assessment).value(), plan.targets);
  auto names = targetNamesInOrder(*assessment);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0]->targetName(), "EC ABUTH");
  EXPECT_EQ(names[2]->targetIndex(), "2");

  auto plots = plotsInCreationOrder(*assessment);
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(samplesInOrder(*plots[0]).size(), 15u);
  EXPECT_EQ(samplesInOrder(*plots[1]).at(14)->sampleValue(), "3.5");
  EXPECT_EQ(plots[1]->hadEdited(), true);
  EXPECT_EQ(plots[0]->hadEdited(), false);

  // Every layout key is a fixed prefix followed by the exact key title, blank included.
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.integer("SavedTreatmentCount-T 7_ASS2_14DAA"), 2);
  EXPECT_EQ(defaults.integer("SavedTreatmentRepetition-T 7_ASS2_14DAA"), 1);
  EXPECT_EQ(defaults.array("SavedTreatmentArray-T 7_ASS2_14DAA"),
            (platform::PropertyList::Array{"102", "101"}));
  EXPECT_EQ(defaults.array("SavedPlotNoArray-T 7_ASS2_14DAA"), (platform::PropertyList::Array{"2", 1}));
}

// plotLayoutKeyTitle moves all four layout keys from the blank-free title "T7_ASS2_14DAA" to the
// exact one and removes the old keys. It does so only while nothing sits under the exact title and
// the assessment is still in a context.
TEST_F(AssessmentTree, ALayoutStoredUnderTheBlankFreeKeyTitleMovesToTheExactOne) {
  StoredAssessmentPlan plan;
  plan.trialNumber = "T 7";
  plan.order = "2";
  plan.daa = "14";
  auto assessment = storeAssessment(delegate, plan);
  auto& defaults = platform::UserDefaults::standard();
  const platform::PropertyList::Array treatments{"102", "101"};
  const platform::PropertyList::Array labels{2, 1};
  defaults.set("SavedTreatmentArray-T7_ASS2_14DAA", treatments);
  defaults.set("SavedTreatmentCount-T7_ASS2_14DAA", 2);
  defaults.set("SavedTreatmentRepetition-T7_ASS2_14DAA", 1);
  defaults.set("SavedPlotNoArray-T7_ASS2_14DAA", labels);

  EXPECT_EQ(plotLayoutKeyTitle(*assessment), "T 7_ASS2_14DAA");
  EXPECT_EQ(defaults.array("SavedTreatmentArray-T 7_ASS2_14DAA"), treatments);
  EXPECT_EQ(defaults.integer("SavedTreatmentCount-T 7_ASS2_14DAA"), 2);
  EXPECT_EQ(defaults.integer("SavedTreatmentRepetition-T 7_ASS2_14DAA"), 1);
  EXPECT_EQ(defaults.array("SavedPlotNoArray-T 7_ASS2_14DAA"), labels);
  for (const char* key : {"SavedTreatmentArray-T7_ASS2_14DAA", "SavedTreatmentCount-T7_ASS2_14DAA",
                          "SavedTreatmentRepetition-T7_ASS2_14DAA", "SavedPlotNoArray-T7_ASS2_14DAA"})
    EXPECT_FALSE(defaults.contains(key)) << key;

  // A layout under the exact key title wins; the blank-free one is left alone.
  defaults.set("SavedTreatmentArray-T7_ASS2_14DAA", platform::PropertyList::Array{"101", "102"});
  EXPECT_EQ(plotLayoutKeyTitle(*assessment), "T 7_ASS2_14DAA");
  EXPECT_EQ(defaults.array("SavedTreatmentArray-T 7_ASS2_14DAA"), treatments);
  EXPECT_TRUE(defaults.contains("SavedTreatmentArray-T7_ASS2_14DAA"));

  // An assessment no store holds any more cannot rule out that the blank-free layout is another's: it
  // takes nothing.
  for (const auto& key : plotLayoutKeys("T 7_ASS2_14DAA")) defaults.remove(key);
  delegate.managedObjectContext().reset();
  ASSERT_EQ(assessment->managedObjectContext(), nullptr);
  EXPECT_EQ(plotLayoutKeyTitle(*assessment), "T 7_ASS2_14DAA");
  EXPECT_FALSE(defaults.contains("SavedTreatmentArray-T 7_ASS2_14DAA"));
  EXPECT_TRUE(defaults.contains("SavedTreatmentArray-T7_ASS2_14DAA"));
}

// The builders of a new assessment titled "T 7_ASS2_14DAA", beside plot layouts that earlier assessments
// left in the defaults.
class LeftoverLayout : public testing::AppFixture {
 protected:
  // Each entry names a way of creating the assessment "T 7_ASS2_14DAA" and holds a function that
  // does it on the fixture's delegate.
  struct Builder {
    const char* name;
    std::function<std::shared_ptr<Assessment>(AppDelegate&)> build;  // none when refused
  };
  static std::vector<Builder> builders() {
    return {
        {"a new assessment",
         [](AppDelegate& delegate) {
           // The counts are texts, as the wizard records them: two treatments, one replication,
           // one target.
           AssessmentCreatingData data;
           data.trialNumber = "T 7";
           data.assessmentOrder = "2";
           data.daaNumber = "14";
           data.totalNumberOfTreatment = "2";
           data.Repetition = "1";
           data.noOfAssTarget = "1";
           return buildNewAssessment(delegate, data, {targetDefinition("EC  Efficacy Count", "ABUTH", 1, 0)},
                                     "", "", platform::Date::now())
               .assessment;
         }},
        {"a plain duplicate without the source's layout",
         [](AppDelegate& delegate) {
           // The source is stored under trial "S", so neither title under test is its own. The
           // duplicate takes the new trial, order and days.
           StoredAssessmentPlan plan;
           plan.trialNumber = "S";
           auto source = storeAssessment(delegate, plan);
           return duplicateWithoutChange(delegate, *source, {"T 7", "2", "14", std::nullopt, "another"}).copy;
         }},
    };
  }

  // Writes all four layout keys in one setValues call, with the same values the earlier layout
  // test stores.
  void leaveLayout(const std::string& title) {
    defaults.setValues({{kSavedTreatmentArrayPrefix + title, platform::PropertyList::Array{"102", "101"}},
                        {kSavedTreatmentCountPrefix + title, 2},
                        {kSavedTreatmentRepetitionPrefix + title, 1},
                        {kSavedPlotNoArrayPrefix + title, platform::PropertyList::Array{2, 1}}});
  }
  // True if any one of the layout prefixes has a key under the title, so a partial leftover still
  // counts.
  bool hasLayout(const std::string& title) const {
    return std::any_of(std::begin(kPlotLayoutKeyPrefixes), std::end(kPlotLayoutKeyPrefixes),
                       [&](const char* prefix) { return defaults.contains(prefix + title); });
  }
  // Trial numbers of every stored assessment, sorted, with an absent trial as an empty text. A
  // refused build is checked by the absence of its trial.
  std::vector<std::string> storedTrials() {
    std::vector<std::string> trials;
    for (const auto& stored : delegate.managedObjectContext().fetch<Assessment>({Assessment::kEntityName}))
      trials.push_back(stored->trialNumber().value_or(""));
    std::sort(trials.begin(), trials.end());
    return trials;
  }
  // Empties the store and both titles' layout keys so the next pass of a loop starts from nothing.
  // The save is expected to succeed.
  void forgetEverything() {
    auto& context = delegate.managedObjectContext();
    for (const auto& stored : context.fetch<Assessment>({Assessment::kEntityName}))
      context.deleteObject(stored);
    EXPECT_TRUE(delegate.saveContext());
    for (const char* title : {"T 7_ASS2_14DAA", "T7_ASS2_14DAA"}) {
      for (const auto& key : plotLayoutKeys(title)) defaults.remove(key);
    }
  }

  // The same standard defaults that plotLayoutKeyTitle and the builders read and write.
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
};

// A layout left under a new assessment's key title (or under the blank-free title that would move to it)
// by an assessment deleted while the settings file could not be written is nobody's: the new assessment
// starts without it. A layout an assessment of the store still reads stays.
TEST_F(LeftoverLayout, ANewAssessmentNeverTakesIt) {
  for (const auto& builder : builders()) {
    // Each builder runs twice. The first time the blank-free title is unclaimed. The second time
    // an assessment of trial "T7" and order "2" is stored first; the blank-free layout must then
    // stay, while the exact one is still removed.
    for (const bool blankFreeTitleIsStored : {false, true}) {
      SCOPED_TRACE(std::string(builder.name) + (blankFreeTitleIsStored ? ", T7 stored" : ""));
      if (blankFreeTitleIsStored) {
        StoredAssessmentPlan plan;
        plan.trialNumber = "T7";
        plan.order = "2";
        storeAssessment(delegate, plan);
      }
      leaveLayout("T 7_ASS2_14DAA");
      leaveLayout("T7_ASS2_14DAA");

      auto built = builder.build(delegate);
      ASSERT_NE(built, nullptr);
      EXPECT_EQ(plotLayoutKeyTitle(*built), "T 7_ASS2_14DAA");
      EXPECT_FALSE(hasLayout("T 7_ASS2_14DAA"));
      EXPECT_EQ(hasLayout("T7_ASS2_14DAA"), blankFreeTitleIsStored);
      forgetEverything();
    }
  }
}

// When the settings file cannot be written, a layout left behind cannot be removed: the new assessment is
// not built, rather than built with another's plot map, and the store and the defaults stay as they were.
TEST_F(LeftoverLayout, ANewAssessmentIsNotBuiltWhenItCannotBeRemoved) {
  // The defaults are moved onto a 256 KiB disk that can be filled. Where no such disk can be
  // mounted, the test is skipped with the reason.
  SmallDisk defaultsDisk(256 * 1024);
  if (!defaultsDisk.mounted()) GTEST_SKIP() << defaultsDisk.whyNotMounted();
  putDefaultsOn(defaultsDisk);
  for (const auto& builder : builders()) {
    SCOPED_TRACE(builder.name);
    leaveLayout("T 7_ASS2_14DAA");
    // A snapshot taken before the disk is filled, to compare with what is read back from disk
    // afterwards.
    const auto defaultsBefore = defaults.dictionaryRepresentation();

    defaultsDisk.fill();
    platform::console::beginCapture();
    // With the disk full the leftover cannot be removed, so each builder must return null rather
    // than an assessment.
    EXPECT_EQ(builder.build(delegate), nullptr);
    platform::console::endCapture();
    EXPECT_THAT(storedTrials(), ::testing::Not(::testing::Contains("T 7")));
    // No half-built assessment may remain in the context either, saved or unsaved.
    EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
    // Reloading from disk shows what was really written rather than the in-memory values, and that
    // must match the snapshot.
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.dictionaryRepresentation(), defaultsBefore);

    // Space is freed first so that forgetEverything can save the store and remove the keys.
    defaultsDisk.release();
    forgetEverything();
  }
}

}  // namespace
}  // namespace ftq
