#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "platform/foundation/file_io.h"
#include "support/child_process.h"
#include "support/foreign_log.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

namespace fs = std::filesystem;

// The application started as a person starts it, in the test's container, on a port the system picks.
class ApplicationStartTest : public ::testing::Test {
 protected:
  ChildProcess start() { return ChildProcess(FTQ_PROGRAM, {"--port", "0"}, {}, true); }

  // What the application printed until it said where to open it (that line last); everything it printed
  // when it ended before.
  static std::vector<std::string> linesUntilServing(ChildProcess& application) {
    std::vector<std::string> lines;
    while (auto line = application.readLine()) {
      lines.push_back(*line);
      if (line->starts_with("Open http")) break;
    }
    return lines;
  }

  static bool serving(const std::vector<std::string>& lines) {
    return !lines.empty() && lines.back().starts_with("Open http");
  }

  fs::path documents() const { return container.root() / "Documents"; }

  // Four assessments in the container's store, written by the application's own builders.
  void storeFourAssessments() {
    registerApplicationClasses();
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    for (const char* order : {"1", "2", "3", "4"}) {
      StoredAssessmentPlan plan;
      plan.order = order;
      storeAssessment(delegate, plan);
    }
    AppDelegate::setShared(nullptr);
  }

  FreshContainer container;
};

// The log is set aside as the store opens at start, and the person is told before the first screen.
TEST_F(ApplicationStartTest, AnotherFilesLogBesideTheStoreIsSetAsideAndReportedBeforeTheFirstScreen) {
  storeFourAssessments();
  const std::string stray = foreignLog(container.root());
  ASSERT_TRUE(platform::writeFileAtomically(documents() / "VRDCoreData.sqlite-wal", stray));

  ChildProcess application = start();
  const auto lines = linesUntilServing(application);
  ASSERT_TRUE(serving(lines)) << ::testing::PrintToString(lines);
  const bool reported = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("it is kept as VRDCoreData.sqlite-wal.damaged-1") != std::string::npos;
  });
  EXPECT_TRUE(reported) << ::testing::PrintToString(lines);
  EXPECT_TRUE(platform::readFile(documents() / "VRDCoreData.sqlite-wal.damaged-1") == stray);
}

}  // namespace
}  // namespace ftq::testing
