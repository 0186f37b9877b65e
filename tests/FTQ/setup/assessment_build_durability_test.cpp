#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../app/sqlite_reader.h"
#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "support/child_process.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

// What a store holds after a kill: how many assessments, and whether each is whole.
struct StoreCheck {
  long long assessments = 0;
  std::vector<std::string> faults;
};

long long number(const SqliteReader& reader, const std::string& sql) {
  return std::stoll(reader.column(sql).at(0));
}

// Every assessment has numberOfTreatment × numberOfRepetition plots, numberOfTarget target names, and the
// same number of samples (at least one per target) in every plot; no row belongs to an owner that is gone.
StoreCheck checkStore(const std::filesystem::path& storeFile) {
  SqliteReader reader(storeFile);
  StoreCheck check;
  if (reader.column("PRAGMA integrity_check") != std::vector<std::string>{"ok"})
    check.faults.push_back("integrity check failed");
  for (const auto& key : reader.column("SELECT Z_PK FROM ZASSESSMENT")) {
    ++check.assessments;
    const std::string of = " (assessment " + key + ")";
    const auto plots = number(reader, "SELECT COUNT(*) FROM ZTREATMENT WHERE ZTREATMENTTOASS = " + key);
    const auto wanted = number(reader,
                               "SELECT CAST(ZNUMBEROFTREATMENT AS INTEGER) * CAST(ZNUMBEROFREPETITION AS "
                               "INTEGER) FROM ZASSESSMENT WHERE Z_PK = " + key);
    if (plots != wanted)
      check.faults.push_back(std::to_string(plots) + " of " + std::to_string(wanted) + " plots" + of);
    const auto targets = number(reader, "SELECT COUNT(*) FROM ZTARGETNAME WHERE ZTARGETTOASS = " + key);
    const auto wantedTargets =
        number(reader, "SELECT CAST(ZNUMBEROFTARGET AS INTEGER) FROM ZASSESSMENT WHERE Z_PK = " + key);
    if (targets != wantedTargets)
      check.faults.push_back(std::to_string(targets) + " target names" + of);
    const auto sampleCounts = reader.column(
        "SELECT DISTINCT (SELECT COUNT(*) FROM ZSAMPLE s WHERE s.ZSAMPLETOTREATMENT = t.Z_PK) FROM "
        "ZTREATMENT t WHERE t.ZTREATMENTTOASS = " + key);
    if (sampleCounts.size() != 1 || std::stoll(sampleCounts.front()) < wantedTargets)
      check.faults.push_back("plots with unequal or too few samples" + of);
  }
  for (const char* orphans :
       {"SELECT COUNT(*) FROM ZTREATMENT WHERE ZTREATMENTTOASS NOT IN (SELECT Z_PK FROM ZASSESSMENT)",
        "SELECT COUNT(*) FROM ZTARGETNAME WHERE ZTARGETTOASS NOT IN (SELECT Z_PK FROM ZASSESSMENT)",
        "SELECT COUNT(*) FROM ZSAMPLE WHERE ZSAMPLETOTREATMENT NOT IN (SELECT Z_PK FROM ZTREATMENT)"}) {
    if (number(reader, orphans) != 0) check.faults.push_back(std::string("orphans: ") + orphans);
  }
  return check;
}

struct Operation {
  std::string name;
  bool needsSource;
  bool replacesSource;  // the rebuild: the store holds one assessment, the old tree or the new one
};

// A builder killed at a random write of its save leaves either no trace or its whole tree: the new
// assessment, the duplicate or the rebuilt assessment is stored in one transaction.
TEST(AssessmentBuildDurability, AKilledBuildLeavesTheOldTreesOrTheWholeNewOne) {
  const Operation operations[] = {
      {"build", false, false},
      {"duplicate", true, false},
      {"rebuild", true, true},
  };
  constexpr int kRounds = 6;
  std::mt19937 random(27);

  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.name);
    FreshContainer container;
    std::filesystem::path storeFile;
    {
      registerApplicationClasses();
      AppDelegate delegate;
      AppDelegate::setShared(&delegate);
      if (operation.needsSource) {
        StoredAssessmentPlan plan;
        plan.treatments = 30;
        plan.replications = 30;
        plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 2, 0),
                        targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
        storeAssessment(delegate, plan);
      }
      EXPECT_TRUE(delegate.saveContext());
      storeFile = delegate.applicationDocumentsDirectory() / AppDelegate::kStoreFileName;
      AppDelegate::setShared(nullptr);
    }

    // A run that gets through tells how many writes the whole operation makes.
    long long stored = checkStore(storeFile).assessments;
    long writes = 0;
    {
      ChildProcess child(ASSESSMENT_BUILDER_CHILD, {operation.name, "0"});
      auto line = child.readLine();
      ASSERT_TRUE(line && line->rfind("done ", 0) == 0) << "the child did not get through";
      writes = std::stol(line->substr(5));
      ASSERT_EQ(child.wait(), 0);
      stored = operation.replacesSource ? 1 : stored + 1;
    }
    ASSERT_GT(writes, 0);

    int interrupted = 0;
    for (int round = 0; round < kRounds; ++round) {
      const long stopAt = 1 + static_cast<long>(random() % writes);
      SCOPED_TRACE("round " + std::to_string(round) + ", killed before write " + std::to_string(stopAt));
      ChildProcess child(ASSESSMENT_BUILDER_CHILD, {operation.name, std::to_string(stopAt)});
      auto line = child.readLine();
      ASSERT_TRUE(line) << "the child ended without a word";
      const bool done = line->rfind("done ", 0) == 0;
      if (!done) {
        ASSERT_EQ(*line, "stopped");
        ++interrupted;
      }
      child.kill();

      const auto check = checkStore(storeFile);
      EXPECT_TRUE(check.faults.empty()) << ::testing::PrintToString(check.faults);
      // Killed before its commit the operation left nothing; after it, its whole tree.
      if (operation.replacesSource) {
        EXPECT_EQ(check.assessments, 1);
      } else {
        EXPECT_TRUE(check.assessments == stored || check.assessments == stored + 1)
            << check.assessments << " assessments, " << stored << " before";
      }
      stored = check.assessments;
    }
    EXPECT_GT(interrupted, 0);
  }
}

}  // namespace
}  // namespace ftq::testing
