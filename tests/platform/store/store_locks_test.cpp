// What SQLite's own locks on the store's files rely on: the connection keeps its locks from the open to the
// close (POSIX locks belong to the process, and closing any descriptor of a file drops all of them), and
// another program that reads or checkpoints the store while the application runs takes nothing from it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/console.h"
#include "store_fixture.h"
#include "support/child_process.h"

namespace platform::store::testing {
namespace {

namespace fs = std::filesystem;
using ftq::testing::ChildProcess;

// The kinds ("READ", "WRITE") of the POSIX locks this process holds on the file, as the kernel lists them.
std::vector<std::string> locksHeldOn(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return {};
  std::ifstream table("/proc/locks");
  std::vector<std::string> kinds;
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::string number, type, advisory, kind, pid, device;
    words >> number >> type;
    if (type == "->") words >> type;  // a lock waited for
    words >> advisory >> kind >> pid >> device;
    if (type != "POSIX" || pid != std::to_string(::getpid())) continue;
    const auto inode = device.substr(device.rfind(':') + 1);
    if (inode == std::to_string(status.st_ino)) kinds.push_back(kind);
  }
  return kinds;
}

class StoreLocksTest : public StoreTest {
 protected:
  void expectSQLitesLocksHeld(const std::string& after) {
    SCOPED_TRACE(after);
    // A connection in WAL mode keeps a shared lock on the file while it is open (another connection that
    // closes then knows it is not the last one), and one on the log's index (which says the index is live).
    EXPECT_FALSE(locksHeldOn(storeFile).empty()) << "no lock on the store file";
    EXPECT_FALSE(locksHeldOn(storeFile.string() + "-shm").empty()) << "no lock on the log's index";
  }

  void saveLargeSurvey(const std::string& title) {
    auto survey = insertSurvey(title);
    survey->setData("layout", std::vector<std::uint8_t>(20000, static_cast<std::uint8_t>(title.size())));
    save();
  }
};

TEST_F(StoreLocksTest, TheConnectionKeepsItsLocksAfterAnOpenASaveAndACheckpoint) {
  insertSurvey("North field");
  save();
  reopen();  // a closed store, opened
  expectSQLitesLocksHeld("the open");
  insertSurvey("South field");
  save();
  expectSQLitesLocksHeld("the first save");
  const fs::path log = storeFile.string() + "-wal";
  for (int count = 0; count < 400; ++count) saveLargeSurvey("count " + std::to_string(count));
  // 400 saves of five pages each are twice the frames after which the log is checkpointed.
  ASSERT_LT(fs::file_size(log), 1500u * 4096u) << "the log was never checkpointed";
  expectSQLitesLocksHeld("the checkpoints");
  EXPECT_EQ(fetchAll("Survey").size(), 402u);
}

// The saver (store_saver.cpp) as the application: it saves the titles it is sent, one at a time.
class Saver {
 public:
  explicit Saver(const fs::path& storeFile)
      : process_(STORE_SAVER, {storeFile.string(), modelFile("field.json").string(), "0"}) {
    found_ = process_.readLine().value_or("");
  }
  const std::string& found() const { return found_; }
  // True once the saver says the save is kept.
  bool save(const std::string& title) {
    process_.send(title + "\n");
    if (process_.readLine() != "save " + title) return false;
    return process_.readLine().value_or("").starts_with("ack");
  }
  void kill() { process_.kill(); }

 private:
  ChildProcess process_;
  std::string found_;
};

// A store holding one survey, closed, as the saver expects it.
class AnotherProgramTest : public StoreTest {
 protected:
  AnotherProgramTest() {
    insertSurvey("start");
    save();
    context.reset();
    coordinator.reset();
  }
};

// Between two saves another program reads the store (as `sqlite3 store "select count(*) ..."` does: it opens,
// reads and closes), or checkpoints its log; then the application is killed. Every save it acknowledged is
// in the store, the second one included, and nothing is set aside.
TEST_F(AnotherProgramTest, ReadingOrCheckpointingTheStoreBetweenTwoSavesLosesNeitherAfterAKill) {
  struct Case {
    const char* name;
    const char* whatTheOtherProgramRuns;
  };
  for (const Case& c : {Case{"reads", "SELECT COUNT(*) FROM ZSURVEY"},
                        Case{"checkpoints", "PRAGMA wal_checkpoint"},
                        Case{"checkpoints and empties the log", "PRAGMA wal_checkpoint(TRUNCATE)"}}) {
    SCOPED_TRACE(c.name);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::string first = std::string(c.name) + " first " + std::to_string(round);
      const std::string second = std::string(c.name) + " second " + std::to_string(round);
      Saver saver(storeFile);
      ASSERT_TRUE(saver.save(first));
      SecondConnection(storeFile).rows(c.whatTheOtherProgramRuns);
      ASSERT_TRUE(saver.save(second));
      SecondConnection(storeFile).rows("SELECT COUNT(*) FROM ZSURVEY");
      saver.kill();

      console::beginCapture();
      open();
      EXPECT_TRUE(console::endCapture().empty());
      EXPECT_TRUE(coordinator->logsSetAside().empty());
      ASSERT_EQ(fetchAll("Survey").size(), 1u);
      EXPECT_EQ(fetchAll("Survey")[0]->text("title"), second);
      context.reset();
      coordinator.reset();
      EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
    }
  }
}

}  // namespace
}  // namespace platform::store::testing
