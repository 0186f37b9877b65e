/*
 * Tests duplicateWithoutChange, which copies a stored assessment under a new DuplicateName and
 * returns either the copy or a refusal. The PlainDuplicate fixture builds one source from a
 * StoredAssessmentPlan and stores it through the fixture's delegate. It then gives every plot a
 * memo, a photo number and a position and saves, so each test can see which parts the copy takes
 * over and which it starts fresh. Plot layouts live in the standard UserDefaults under keys made
 * of a prefix plus trial, order and DAA, and several tests compare the copy's keys with the
 * source's. The refusals checked are a store that cannot save and a source whose counts or target
 * definitions are unusable.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FTQ/app/app_fixture.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/PlainDuplicate.h"
#include "platform/foundation/console.h"
#include "support/small_disk.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

using platform::PropertyList;

class PlainDuplicate : public AppFixture {
 protected:
  // Trial T5 order 2, DAA 7: three treatments in two replications, two targets (3 and 1 subsamples) with
  // growth stages, a recorded position, a lock, memos, photos and values.
  StoredAssessmentPlan sourceSpec() {
    // Order "2" and DAA "7" give the source's layout keys their "T5_ASS2_7DAA" part, which the
    // tests below compare the copy's "T5_ASS3_21DAA" keys against.
    StoredAssessmentPlan plan;
    plan.trialNumber = "T5";
    plan.order = "2";
    plan.daa = "7";
    plan.treatments = 3;
    plan.replications = 2;
    // Only the first target gets all six growth-stage fields, so the copy can be checked for
    // clearing them; the second target has none to begin with.
    auto first = targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 3, 0);
    first.maj1 = "BBCH";
    first.min1 = "12";
    first.max1 = "14";
    first.maj2 = "30";
    first.min2 = "20";
    first.max2 = "40";
    plan.targets = {first, targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
    // Position, lock and operator code are set so the test can see the copy clear them, while the
    // operator name is expected to carry over.
    plan.gpsCode = "50.1 , 8.6";
    plan.locked = true;
    plan.operatorName = "Field Tester";
    plan.operatorCode = "FT";
    // One value for plot 101 at sample position 0; every sample of the copy is still expected to
    // be empty.
    plan.values[{"101", 0}] = "12";
    return plan;
  }

  // Stores the plan, then overwrites memo, photo number and position on every plot and saves. The
  // copy test later expects "", 1 and "" in their place.
  std::shared_ptr<Assessment> storeSource(const StoredAssessmentPlan& plan) {
    auto source = storeAssessment(delegate, plan);
    for (const auto& plot : source->assToTreatment()) {
      plot->setMemo("lodging");
      plot->setPhotoNumber(4);
      plot->setGps("50.1,8.6");
    }
    // The save must succeed, or the duplication would read a source whose plot fields never
    // reached the store.
    EXPECT_TRUE(delegate.saveContext());
    return source;
  }

  // The date is a fixed reference-date value so the copy's date can be compared exactly. The last
  // field is the source's identifier as read now; the identifier test replaces it with a stale
  // one.
  static DuplicateName nameFor(const Assessment& source, std::string order, std::string daa) {
    return DuplicateName{source.trialNumber().value_or(""), std::move(order), std::move(daa),
                         platform::Date::fromReferenceDate(810'000'000), source.assessmentID().value_or("")};
  }
};

TEST_F(PlainDuplicate, CopiesTheSetUpWithFreshPlotsAndEmptyValues) {
  auto source = storeSource(sourceSpec());
  // Moves the main queue on before copying, so a create time taken over from the source would
  // differ from the expected create time of now.
  platform::MainQueue::shared().advance(100);
  auto copy = duplicateWithoutChange(delegate, *source, nameFor(*source, "3", "21")).copy;
  ASSERT_TRUE(copy);
  // The duplication is expected to leave the context with nothing unsaved.
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());

  // "T53" is trial "T5" followed by the new order "3".
  EXPECT_EQ(copy->assessmentID(), "T53");
  EXPECT_EQ(copy->assessmentOrder(), "3");
  EXPECT_EQ(copy->daaNumber(), "21");
  EXPECT_EQ(copy->date(), platform::Date::fromReferenceDate(810'000'000));
  EXPECT_EQ(copy->createTime(), createTimeText(platform::Date::now()));
  EXPECT_EQ(copy->numberOfSubSample(), source->numberOfSubSample());
  EXPECT_EQ(copy->numberOfTarget(), "2");
  EXPECT_EQ(copy->gpsCode(), "");
  EXPECT_FALSE(copy->assessmentLocked());
  EXPECT_EQ(copy->operatorname(), "Field Tester");
  EXPECT_EQ(copy->operatorCode(), std::nullopt);

  // The copy's definitions must equal the source's with all six growth-stage fields cleared.
  auto definitions = targetDefinitionsOf(*copy).value();
  auto expected = sourceSpec().targets;
  for (auto& definition : expected) {
    definition.maj1 = definition.min1 = definition.max1 = std::nullopt;
    definition.maj2 = definition.min2 = definition.max2 = std::nullopt;
  }
  EXPECT_EQ(definitions, expected);
  auto names = targetNamesInOrder(*copy);
  ASSERT_EQ(names.size(), 2u);
  // "PE N-A" joins the code of "PE  Phytotoxicity Estimation" and the code of "N-A = Not
  // Applicable".
  EXPECT_EQ(names[1]->targetName(), "PE N-A");

  // Six plots, 3 treatments times 2 replications. Each is fresh: no memo or position, photo number
  // 1 instead of the source's 4, not edited.
  auto plots = plotsInCreationOrder(*copy);
  ASSERT_EQ(plots.size(), 6u);
  for (const auto& plot : plots) {
    EXPECT_EQ(plot->memo(), "");
    EXPECT_EQ(plot->gps(), "");
    EXPECT_EQ(plot->hadEdited(), false);
    EXPECT_EQ(plot->photoNumber(), 1);
    auto samples = samplesInOrder(*plot);
    ASSERT_EQ(samples.size(), 6u) << "two targets times three subsamples";
    for (const auto& sample : samples) EXPECT_EQ(sample->sampleValue(), "");
  }
  // Without a stored layout the plot number is the treatment's own number: "102" shows "2".
  EXPECT_EQ(plots[2]->treatmentNumber(), "102");
  EXPECT_EQ(plots[2]->plotNo(), "2") << "without a stored layout the treatment";
  // A source without a layout gives the copy no layout keys either.
  for (const char* prefix : kPlotLayoutKeyPrefixes) {
    EXPECT_FALSE(platform::UserDefaults::standard().contains(prefix + std::string("T5_ASS3_21DAA")))
        << prefix;
  }
  EXPECT_EQ(source->assToTreatment().size(), 6u) << "the source keeps its plots";
}

TEST_F(PlainDuplicate, CopiesAMovedLayoutAndLabelsEachPlotAsItsCellShowedIt) {
  // The plot-number array mixes the number 2 with texts; the copy still shows "2" for treatment
  // 102.
  auto plan = sourceSpec();
  // Plots moved in the grid: treatments 1 and 3 changed places, and the added cell stays empty.
  plan.layout = StoredLayout{3,
                             3,
                             {"103", "102", "101", "203", "202", "201", "-1", "-1", "-1"},
                             {"3", 2, "1", "3", "2", "1", "-1", "-1", "-1"}};
  auto source = storeSource(plan);
  auto copy = duplicateWithoutChange(delegate, *source, nameFor(*source, "3", "21")).copy;
  ASSERT_TRUE(copy);

  auto& defaults = platform::UserDefaults::standard();
  // Each layout key of the copy must hold the same object as the matching key of the source.
  for (const char* prefix : kPlotLayoutKeyPrefixes) {
    EXPECT_EQ(defaults.object(prefix + std::string("T5_ASS3_21DAA")),
              defaults.object(prefix + std::string("T5_ASS2_7DAA")))
        << prefix;
  }
  // Maps each plot's treatment to its shown plot number, so the check does not depend on plot
  // order.
  std::map<std::string, std::string> shown;
  for (const auto& plot : copy->assToTreatment()) shown[*plot->treatmentNumber()] = *plot->plotNo();
  EXPECT_EQ(shown, (std::map<std::string, std::string>{
                       {"101", "1"}, {"102", "2"}, {"103", "3"}, {"201", "1"}, {"202", "2"}, {"203", "3"}}));

  // The texts in the grid are what the copy shows, numbers written in decimal.
  defaults.set(kSavedPlotNoArrayPrefix + std::string("T5_ASS2_7DAA"),
               PropertyList::Array{"C", 20, "A", "C", "B", "A", "-1", "-1", "-1"});
  // Tracing the replaced array against the treatment array {"103","102","101","203","202","201"}:
  // 103 gets "C", 102 gets 20 written as "20", 101 gets "A", 203 "C", 202 "B" and 201 "A".
  auto relabelled = duplicateWithoutChange(delegate, *source, nameFor(*source, "4", "28")).copy;
  ASSERT_TRUE(relabelled);
  shown.clear();
  for (const auto& plot : relabelled->assToTreatment()) shown[*plot->treatmentNumber()] = *plot->plotNo();
  EXPECT_EQ(shown, (std::map<std::string, std::string>{
                       {"101", "A"}, {"102", "20"}, {"103", "C"}, {"201", "A"}, {"202", "B"}, {"203", "C"}}));
}

// The copy's layout is written before the store takes the copy: a copy the store refuses (its disk full,
// the settings' not) leaves no layout under its title, in memory or on the disk.
TEST_F(PlainDuplicate, ACopyTheStoreRefusesLeavesNoLayoutUnderItsTitle) {
  // A 768 KiB disk; the test is skipped where it cannot be mounted. The documents folder becomes a
  // link to it, so the store file lives on the small disk while the settings do not.
  SmallDisk storeDisk(768 * 1024);
  if (!storeDisk.mounted()) GTEST_SKIP() << storeDisk.whyNotMounted();
  std::filesystem::remove_all(documents());
  std::filesystem::create_directory_symlink(storeDisk.path(), documents());
  auto plan = sourceSpec();
  plan.layout =
      StoredLayout{3, 2, {"103", "102", "101", "203", "202", "201"}, {"3", "2", "1", "3", "2", "1"}};
  auto source = storeSource(plan);

  // Filled only after the source is stored, so only the copy's save meets a full disk. The console
  // lines of the refused save are captured and not examined.
  storeDisk.fill();
  platform::console::beginCapture();
  const auto result = duplicateWithoutChange(delegate, *source, nameFor(*source, "3", "21"));
  platform::console::endCapture();
  storeDisk.release();
  EXPECT_EQ(result.refusal, DuplicateRefusal::notStored);
  auto& defaults = platform::UserDefaults::standard();
  // Checked twice, in memory and after rereading the settings file, so neither holds a layout for
  // the copy. The source's layout key must survive both.
  for (const bool reread : {false, true}) {
    SCOPED_TRACE(reread ? "on the disk" : "in memory");
    if (reread) defaults.reloadFromDisk();
    for (const auto& key : plotLayoutKeys("T5_ASS3_21DAA")) EXPECT_FALSE(defaults.contains(key)) << key;
    EXPECT_TRUE(defaults.contains(kSavedTreatmentArrayPrefix + std::string("T5_ASS2_7DAA")));
  }
}

TEST_F(PlainDuplicate, AnIdentifierThatChangedSinceTheNamingKeepsTheLayoutBehind) {
  auto plan = sourceSpec();
  plan.layout =
      StoredLayout{3, 2, {"103", "102", "101", "203", "202", "201"}, {"3", "2", "1", "3", "2", "1"}};
  auto source = storeSource(plan);
  auto name = nameFor(*source, "3", "21");
  // "T5 2" differs from the source's current identifier, so the source's layout is not taken over.
  name.rememberedSourceID = "T5 2";
  auto copy = duplicateWithoutChange(delegate, *source, name).copy;
  ASSERT_TRUE(copy);
  EXPECT_FALSE(platform::UserDefaults::standard().contains("SavedTreatmentArray-T5_ASS3_21DAA"));
  for (const auto& plot : copy->assToTreatment()) {
    // Falls back to the treatment's digits after the replication: "102".substr(2) is "2".
    EXPECT_EQ(*plot->plotNo(), plot->treatmentNumber()->substr(2)) << "the plain treatment number";
  }
}

// An earlier change of targets stored the definition of the row it hid after the shown ones: the copy
// reads only the source's numberOfTarget definitions, for its samples and for its own archive.
TEST_F(PlainDuplicate, TheDefinitionOfAHiddenRowIsNotCopied) {
  auto plan = sourceSpec();
  auto source = storeSource(plan);
  // A third definition with index 2 and 5 subsamples is archived after the two shown rows, while
  // numberOfTarget stays 2.
  auto withHiddenRow = plan.targets;
  withHiddenRow.push_back(targetDefinition("EC  Efficacy Count", "CHEAL Chenopodium album Dicot", 5, 2));
  source->setTargetArrayData(archiveTargetDefinitions(withHiddenRow));
  EXPECT_TRUE(delegate.saveContext());

  auto copy = duplicateWithoutChange(delegate, *source, nameFor(*source, "3", "14")).copy;
  ASSERT_NE(copy, nullptr);
  // 2 targets times 3 subsamples, the larger of 3 and 1, gives 6 samples per plot; the hidden
  // row's 5 subsamples play no part.
  for (const auto& plot : copy->assToTreatment()) EXPECT_EQ(plot->treatmentToSample().size(), 2u * 3u);
  const auto copied = unarchiveTargetDefinitions(*copy->targetArrayData()).value();
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1].target, plan.targets[1].target);
}

TEST_F(PlainDuplicate, AnIncompleteSourceIsNotCopied) {
  // Each damage leaves the source unusable in one way: a non-numeric treatment count, zero
  // replications, more targets than stored, no subsample count, or one empty definition.
  const std::function<void(Assessment&)> damages[] = {
      [](Assessment& a) { a.setNumberOfTreatment("three"); },
      [](Assessment& a) { a.setNumberOfRepetition("0"); },
      [](Assessment& a) { a.setNumberOfTarget("5"); },  // more targets than target names
      [](Assessment& a) { a.setNumberOfSubSample(std::nullopt); },
      [](Assessment& a) { a.setTargetArrayData(archiveTargetDefinitions({AssetItemsCustom{}})); },
  };
  for (std::size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(i);
    auto plan = sourceSpec();
    // A different order in each round gives each source its own identity.
    plan.order = std::to_string(10 + i);
    auto source = storeSource(plan);
    damages[i](*source);
    // Counting assessments before and after shows that a refused copy inserts nothing.
    const auto before = delegate.managedObjectContext().count({Assessment::kEntityName});
    EXPECT_EQ(duplicateWithoutChange(delegate, *source, nameFor(*source, "40", "1")).refusal,
              DuplicateRefusal::incompleteSource);
    EXPECT_EQ(delegate.managedObjectContext().count({Assessment::kEntityName}), before);
  }
}

}  // namespace
}  // namespace ftq::testing
