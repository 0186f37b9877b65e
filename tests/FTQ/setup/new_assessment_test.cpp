/*
 * Tests for buildNewAssessment and insertPlotsWithEmptySamples, which write a whole assessment
 * tree to the store: the assessment, its target names, its plots and their samples. Results are
 * checked through the entity accessors and by reading the store file itself with SqliteReader. A
 * fixed record date and creation moment keep the stored values stable. The last test inspects the
 * file from inside the insert callback, so it sees the store part-way through a build.
 */
#include <gmock/gmock.h>

#include "FTQ/app/app_fixture.h"
#include "FTQ/app/sqlite_reader.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/NewAssessment.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

class NewAssessmentBuild : public AppFixture {
 protected:
  // The record's date is fixed, so the stored date can be compared exactly.
  static AssessmentCreatingData record(int treatments, int replications, int targets) {
    AssessmentCreatingData data = newAssessmentRecord(treatments, replications, targets);
    data.date = platform::Date::fromReferenceDate(800'000'000);
    return data;
  }
  // Passed as the creation moment; createTime stores it as the string "1765000000.125".
  const platform::Date moment{1'765'000'000.125};
};

TEST_F(NewAssessmentBuild, StoresTheWholeTreeInRowOrder) {
  // Stored out of row order, with a row 3 left from a larger count.
  const std::vector<AssetItemsCustom> definitions = {
      targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 5, 1),
      targetDefinition("HC  Harvest Count", "ZZYYFF Disease complex, fungi Fungi", 9, 3),
      targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
      targetDefinition("EC  Efficacy Count", "CERCZM Cercospora zeae-maydis Fungi", 1, 2),
  };
  // Three targets are asked for, so only definitions with row index 0, 1 and 2 are kept, in that
  // order: archived[0] is definitions[2], then [0], then [3]. The subsample total sums the kept
  // rows, 2 + 5 + 1 = 8. Each plot nonetheless holds 15 samples, three targets times five.
  auto built = buildNewAssessment(delegate, record(3, 2, 3), definitions, "ANNA@EXAMPLE.ORG", "XY1", moment);
  const auto& assessment = *built.assessment;

  EXPECT_EQ(assessment.assessmentID(), "AB7");
  EXPECT_EQ(assessment.trialNumber(), "AB");
  EXPECT_EQ(assessment.assessmentOrder(), "7");
  EXPECT_EQ(assessment.daaNumber(), "14");
  EXPECT_EQ(assessment.date(), platform::Date::fromReferenceDate(800'000'000));
  EXPECT_EQ(assessment.createTime(), "1765000000.125");
  EXPECT_EQ(assessment.numberOfTreatment(), "3");
  EXPECT_EQ(assessment.numberOfRepetition(), "2");
  EXPECT_EQ(assessment.numberOfTarget(), "3");
  EXPECT_EQ(assessment.numberOfSubSample(), "8") << "2 + 5 + 1: row 3 is no target";
  EXPECT_EQ(assessment.gpsCode(), "");
  EXPECT_EQ(assessment.operatorname(), "ANNA@EXAMPLE.ORG");
  EXPECT_EQ(assessment.operatorCode(), "XY1");
  const auto archived = targetDefinitionsOf(assessment).value();
  ASSERT_EQ(archived.size(), 3u);
  EXPECT_EQ(archived[0], definitions[2]);
  EXPECT_EQ(archived[1], definitions[0]);
  EXPECT_EQ(archived[2], definitions[3]);

  // Each name is the first word of the definition plus the first word of the species, for example
  // "EC ABUTH".
  EXPECT_EQ(built.targetNames, (std::vector<std::string>{"EC ABUTH", "PE N-A", "EC CERCZM"}));
  auto names = targetNamesInOrder(assessment);
  ASSERT_EQ(names.size(), 3u);
  for (std::size_t index = 0; index < names.size(); ++index) {
    EXPECT_EQ(names[index]->targetIndex(), std::to_string(index));
    EXPECT_EQ(names[index]->targetName(), built.targetNames[index]);
  }

  // Six plots with 3 treatments and 2 replications, made treatment by treatment: code =
  // replication × 100 + treatment, and the shown plot number is the treatment. Treatment 3,
  // replication 2 gives "203" with plot number "3".
  const std::tuple<const char*, const char*, const char*> expected[] = {{"0", "101", "1"}, {"1", "201", "1"},
                                                                        {"2", "102", "2"}, {"3", "202", "2"},
                                                                        {"4", "103", "3"}, {"5", "203", "3"}};
  auto plots = plotsInCreationOrder(assessment);
  ASSERT_EQ(plots.size(), 6u);
  for (std::size_t position = 0; position < plots.size(); ++position) {
    const auto& [index, code, shown] = expected[position];
    EXPECT_EQ(plots[position]->treatmentIndex(), index);
    EXPECT_EQ(plots[position]->treatmentNumber(), code);
    EXPECT_EQ(plots[position]->plotNo(), shown);
    auto samples = samplesInOrder(*plots[position]);
    ASSERT_EQ(samples.size(), 15u) << "3 targets × 5 subsamples";
    EXPECT_EQ(samples.back()->sampleIndex(), "14");
  }

  // No pending changes means the build saved. Reading the file confirms 6 plot rows and 6 × 15 =
  // 90 sample rows.
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.count("ZTREATMENT"), 6);
  EXPECT_EQ(reader.count("ZSAMPLE"), 90);
}

// An absent title and date stay absent instead of becoming empty strings, while an empty operator
// name is stored as "". One treatment with one replication gives the single plot "101", numbered
// "1".
TEST_F(NewAssessmentBuild, AbsentTitleAndDateStayAbsentAndOnePlotIs101) {
  auto data = record(1, 1, 1);
  data.title.reset();
  data.date.reset();
  auto built = buildNewAssessment(
      delegate, data, {targetDefinition("EC  Efficacy Count", "N-A = Not Applicable", 1, 0)}, "", "", moment);
  EXPECT_EQ(built.assessment->assessmentID(), std::nullopt);
  EXPECT_EQ(built.assessment->date(), std::nullopt);
  EXPECT_EQ(built.assessment->operatorname(), "");
  auto plots = plotsInCreationOrder(*built.assessment);
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(plots[0]->treatmentNumber(), "101");
  EXPECT_EQ(plots[0]->plotNo(), "1");
}

TEST_F(NewAssessmentBuild, EveryStoredPlotAlreadyHasItsSamples) {
  // Looks at the store file each time the next plot is made: what a crash at that moment would leave.
  auto& context = delegate.managedObjectContext();
  auto assessment = context.insert<Assessment>(Assessment::kEntityName);
  int checks = 0;
  // Inserts 3 × 2 = 6 plots of 4 samples each. Before each next plot is made, the callback opens
  // the store file and finds 4 samples for every plot already stored, so no plot is saved without
  // its samples. The count of 6 proves the callback ran once per plot.
  insertPlotsWithEmptySamples(delegate, assessment, 3, 2, 4, [&](int treatment, const std::string&) {
    SqliteReader reader(storeFile());
    const auto plots = reader.count("ZTREATMENT");
    EXPECT_EQ(reader.count("ZSAMPLE"), plots * 4) << "after " << plots << " stored plots";
    ++checks;
    return std::to_string(treatment);
  });
  EXPECT_EQ(checks, 6);
}

}  // namespace
}  // namespace ftq::testing
