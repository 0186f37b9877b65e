/*
 * Tests the store-backed entity classes through the application delegate's context. The fixture
 * builds one assessment tree and saves it. The tests then check several things: fetches hand back
 * the application's classes, and a new assessment has its defaults. Setting a child's owner
 * updates the owner's set, and relationships read back the same through a second delegate.
 * Deleting an assessment cascades, and unsaved changes stay out of the file until saveContext. The
 * file also has the expected table layout. What has really been written is read through an
 * independent SqliteReader connection on the store file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "FTQ/app/entities.h"
#include "app_fixture.h"
#include "sqlite_reader.h"

namespace ftq::testing {
namespace {

using platform::store::FetchRequest;
using platform::store::Predicate;

// Builds the tree the wizard leaves: T treatments x R replications, N targets and S subsamples.
class EntitiesTest : public AppFixture {
 protected:
  platform::store::ManagedObjectContext& context() { return delegate.managedObjectContext(); }

  // Creates T×R plots, each with targets×subsamples samples. For example, (3, 2, 3, 2) gives 6
  // plots of 6 samples each, plus 3 targets.
  std::shared_ptr<Assessment> buildAssessment(int treatments, int replications, int targets, int subsamples) {
    auto assessment = context().insert<Assessment>(Assessment::kEntityName);
    assessment->setAssessmentID("TRIAL173");
    assessment->setGpsCode("");
    for (int n = 0; n < targets; ++n) {
      auto target = context().insert<TargetName>(TargetName::kEntityName);
      target->setTargetIndex(std::to_string(n));
      target->setTargetToAss(assessment);
    }
    // The index runs across all plots rather than restarting per treatment, so plots are numbered
    // 0 to T×R−1.
    int index = 0;
    for (int t = 1; t <= treatments; ++t) {
      for (int r = 1; r <= replications; ++r) {
        auto plot = context().insert<Treatment>(Treatment::kEntityName);
        plot->setTreatmentIndex(std::to_string(index++));
        // The replication is put in the hundreds and the treatment in the units: r=2, t=1 gives
        // "201". The plot number is the treatment alone.
        plot->setTreatmentNumber(std::to_string(r * 100 + t));
        plot->setPlotNo(std::to_string(t));
        plot->setHadEdited(false);
        plot->setPhotoNumber(1);
        plot->setTreatmentToAss(assessment);
        for (int k = 0; k < targets * subsamples; ++k) {
          auto sample = context().insert<Sample>(Sample::kEntityName);
          sample->setSampleIndex(std::to_string(k));
          sample->setSampleValue("");
          sample->setSampleToTreatment(plot);
        }
      }
    }
    // Saving here lets each test read the rows through SqliteReader.
    EXPECT_TRUE(delegate.saveContext());
    return assessment;
  }
};

TEST_F(EntitiesTest, FetchesHandOutTheApplicationsClasses) {
  buildAssessment(1, 1, 1, 1);
  for (const char* entity : {"Assessment", "TargetName", "Treatment", "Sample"}) {
    auto objects = context().fetch(FetchRequest{entity});
    ASSERT_EQ(objects.size(), 1u) << entity;
    EXPECT_EQ(objects[0]->entityName(), entity);
  }
  EXPECT_EQ(context().fetch<Treatment>(FetchRequest{"Treatment"}).at(0)->plotNo(), "1");
}

TEST_F(EntitiesTest, ANewAssessmentIsUnlockedWithAnEmptyPositionAndOptionalAttributesAbsent) {
  auto assessment = context().insert<Assessment>(Assessment::kEntityName);
  EXPECT_TRUE(delegate.saveContext());
  // The boolean defaults to false and is stored as "0". The optional operator code stays absent
  // and is stored as SQL NULL, which column() reports as "NULL".
  EXPECT_FALSE(assessment->assessmentLocked());
  EXPECT_EQ(assessment->operatorCode(), std::nullopt);
  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.column("SELECT ZASSESSMENTLOCKED FROM ZASSESSMENT"), std::vector<std::string>{"0"});
  EXPECT_EQ(reader.column("SELECT ZOPERATORCODE FROM ZASSESSMENT"), std::vector<std::string>{"NULL"});
}

TEST_F(EntitiesTest, SettingTheOwnerPutsTheObjectIntoTheOwnersSet) {
  auto assessment = buildAssessment(3, 2, 3, 2);
  ASSERT_EQ(assessment->assToTreatment().size(), 6u);
  EXPECT_EQ(assessment->assToTargetName().size(), 3u);
  for (const auto& plot : assessment->assToTreatment()) EXPECT_EQ(plot->treatmentToSample().size(), 6u);

  // Moving a sample to another plot takes it out of the first plot's set.
  auto plots = assessment->assToTreatment();
  // Reassigning the sample's owner must shrink the first plot's set from 6 to 5 and grow the
  // second's from 6 to 7.
  auto sample = plots[0]->treatmentToSample()[0];
  sample->setSampleToTreatment(plots[1]);
  EXPECT_EQ(plots[0]->treatmentToSample().size(), 5u);
  EXPECT_EQ(plots[1]->treatmentToSample().size(), 7u);
  EXPECT_EQ(sample->sampleToTreatment(), plots[1]);
}

TEST_F(EntitiesTest, InversesSurviveAReopen) {
  buildAssessment(2, 2, 1, 1);
  // A second delegate fetches the assessment, so the relationships are checked in objects that the
  // first context never handed out.
  AppDelegate reopened;
  auto assessments = reopened.managedObjectContext().fetch<Assessment>(FetchRequest{"Assessment"});
  ASSERT_EQ(assessments.size(), 1u);
  auto plots = assessments[0]->assToTreatment();
  ASSERT_EQ(plots.size(), 4u);
  for (const auto& plot : plots) {
    EXPECT_EQ(plot->treatmentToAss(), assessments[0]);
    EXPECT_EQ(plot->treatmentToSample().size(), 1u);
    EXPECT_EQ(plot->hadEdited(), false);
    EXPECT_EQ(plot->photoNumber(), 1);
  }
}

TEST_F(EntitiesTest, DeletingAnAssessmentCascadesToItsTargetsPlotsAndValues) {
  // The kept tree holds 1 assessment, 2 targets, 4 plots and 4×2×1 = 8 samples. Those are exactly
  // the counts left after the 3×3 tree with its 2 targets and 36 samples is deleted.
  auto kept = buildAssessment(2, 2, 2, 1);
  auto deleted = buildAssessment(3, 3, 2, 2);
  context().deleteObject(deleted);
  EXPECT_TRUE(delegate.saveContext());

  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.count("ZASSESSMENT"), 1);
  EXPECT_EQ(reader.count("ZTARGETNAME"), 2);
  EXPECT_EQ(reader.count("ZTREATMENT"), 4);
  EXPECT_EQ(reader.count("ZSAMPLE"), 8);
  EXPECT_EQ(kept->assToTreatment().size(), 4u);
}

TEST_F(EntitiesTest, ChangesStayPendingUntilSaved) {
  auto assessment = buildAssessment(1, 1, 1, 1);
  auto sample = assessment->assToTreatment()[0]->treatmentToSample()[0];
  sample->setSampleValue("12.5");
  auto extra = context().insert<Assessment>(Assessment::kEntityName);
  extra->setAssessmentID("PENDING");

  // The reader opens before the save, and the same connection sees the new rows after the save.
  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.column("SELECT ZSAMPLEVALUE FROM ZSAMPLE"), std::vector<std::string>{""});
  EXPECT_EQ(reader.count("ZASSESSMENT"), 1);
  // A fetch in the application's own context already sees the pending object.
  EXPECT_EQ(context().fetch(FetchRequest{"Assessment", Predicate::equals("assessmentID", std::string("PENDING"))}).size(),
            1u);

  EXPECT_TRUE(delegate.saveContext());
  EXPECT_EQ(reader.column("SELECT ZSAMPLEVALUE FROM ZSAMPLE"), std::vector<std::string>{"12.5"});
  EXPECT_EQ(reader.count("ZASSESSMENT"), 2);
}

TEST_F(EntitiesTest, TheStoreFileOpensInTheSqliteShellWithThePlatformLayout) {
  buildAssessment(1, 2, 1, 1);
  // stderr is folded into the output so that a shell reporting sqlite3 "not found" can be detected
  // and the test skipped.
  const std::string command = "sqlite3 '" + storeFile().string() + "' .tables 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> shell(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(shell);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, shell.get())) output += buffer;
  if (output.find("not found") != std::string::npos) GTEST_SKIP() << "no sqlite3 shell on this machine";
  for (const char* table : {"ZASSESSMENT", "ZSAMPLE", "ZTARGETNAME", "ZTREATMENT", "Z_METADATA", "Z_PRIMARYKEY"}) {
    EXPECT_NE(output.find(table), std::string::npos) << table << " missing in: " << output;
  }
  SqliteReader reader(storeFile());
  // With 1 treatment and 2 replications the plots are inserted as r=1 and r=2, giving "101" then
  // "201" in primary-key order.
  EXPECT_EQ(reader.column("SELECT ZTREATMENTNUMBER FROM ZTREATMENT ORDER BY Z_PK"),
            (std::vector<std::string>{"101", "201"}));
  // Both plots must reference the single assessment's primary key.
  EXPECT_EQ(reader.column("SELECT COUNT(*) FROM ZTREATMENT WHERE ZTREATMENTTOASS = (SELECT Z_PK FROM ZASSESSMENT)"),
            std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace ftq::testing
