#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "FTQ/app/entities.h"
#include "app_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/file_io.h"
#include "sqlite_reader.h"
#include "support/foreign_log.h"
#include "support/small_disk.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {
namespace fs = std::filesystem;
using platform::readFile;

// Writes a real store holding one assessment with the given identifier and closes it again.
fs::path makeStoreWithOneAssessment(const fs::path& folder, const std::string& assessmentID) {
  fs::create_directories(folder);
  const fs::path file = folder / (assessmentID + ".sqlite");
  auto model = platform::store::ObjectModel::load(*platform::Bundle::main().pathForResource("Zedi", "momd"));
  auto coordinator = std::make_shared<platform::store::PersistentStoreCoordinator>(model);
  if (auto error = coordinator->addSQLiteStore(file)) throw std::runtime_error(error->description());
  platform::store::ManagedObjectContext context(coordinator);
  registerEntityClasses(context);
  context.insert<Assessment>(Assessment::kEntityName)->setAssessmentID(assessmentID);
  if (auto error = context.save()) throw std::runtime_error(error->description());
  return file;
}

class StoreStackTest : public AppFixture {
 protected:
  // What a start that cannot open the store says: its console lines, the line it ends with last.
  std::vector<std::string> failedStartLines() {
    platform::console::beginCapture();
    std::string fatalLine;
    try {
      delegate.managedObjectContext();
    } catch (const FatalError& error) {
      fatalLine = error.what();
    }
    auto lines = platform::console::endCapture();
    EXPECT_FALSE(fatalLine.empty()) << "the start went on";
    lines.push_back(fatalLine);
    return lines;
  }

  fs::path earlierFolder() const { return container.root() / "Library" / "Application Support" / "FTQ"; }

  std::vector<std::string> assessmentIDs() {
    platform::store::FetchRequest request{Assessment::kEntityName};
    std::vector<std::string> ids;
    for (const auto& a : delegate.managedObjectContext().fetch<Assessment>(request)) {
      ids.push_back(a->assessmentID().value_or(""));
    }
    return ids;
  }
};

// Puts an earlier version's store into the application-support folder: "db" holds the assessment EARLIER1,
// and when "db-wal" is asked for, its last change (the identifier becomes "EARLIER1 LOGGED") lives only in
// that log, as when the earlier version ended before a checkpoint. "db-shm" is the log's index.
void makeEarlierStore(const fs::path& folder, const fs::path& scratch,
                      const std::vector<std::string>& files) {
  const auto wanted = [&](const char* name) {
    return std::find(files.begin(), files.end(), name) != files.end();
  };
  if (!wanted("db")) return;
  fs::create_directories(folder);
  fs::copy_file(makeStoreWithOneAssessment(scratch, "EARLIER1"), folder / "db");
  if (wanted("db-wal")) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "db").c_str(), &database), SQLITE_OK);
    sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(database, "UPDATE ZASSESSMENT SET ZASSESSMENTID = 'EARLIER1 LOGGED'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);
  }
  if (!wanted("db-shm")) fs::remove(folder / "db-shm");
}

// The files of a folder with their bytes; of a log's index ("-shm", which SQLite keeps up to date whenever
// it reads the log) only that it is there.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  if (!fs::exists(folder)) return contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    contents[name] = name.ends_with("-shm") ? "(index)" : readFile(entry.path()).value_or("(unreadable)");
  }
  return contents;
}

// The earlier store in the application-support folder, and what becomes of it on first start: it moves
// whole, its log applied, or not at all.
struct MoveCase {
  const char* name;
  std::vector<std::string> earlierFiles;   // of "db", "db-wal", "db-shm"
  std::vector<std::string> presentInDocs;  // empty files already in the documents folder
  std::vector<std::string> expectedLeft;   // earlier files still there afterwards
  std::vector<std::string> expectedIDs;    // the assessments the store opens with
};

void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.name;
}

class EarlierStoreMoveTest : public StoreStackTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(EarlierStoreMoveTest, MovesWhatTheTableSays) {
  const auto& c = GetParam();
  makeEarlierStore(earlierFolder(), container.root() / "scratch", c.earlierFiles);
  for (const auto& name : c.presentInDocs) writeFile(documents() / name, "");

  platform::console::beginCapture();
  const auto ids = assessmentIDs();
  const auto lines = platform::console::endCapture();

  std::vector<std::string> left;
  for (const char* name : {"db", "db-wal", "db-shm"}) {
    if (fs::exists(earlierFolder() / name)) left.emplace_back(name);
  }
  EXPECT_EQ(left, c.expectedLeft);
  EXPECT_TRUE(lines.empty()) << lines.front();
  EXPECT_TRUE(fs::exists(storeFile()));
  // The store's own files and what was there before; nothing the move made on its way.
  for (const auto& entry : fs::directory_iterator(documents())) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("VRDCoreData.sqlite")) << name;
  }
  EXPECT_EQ(ids, c.expectedIDs);
  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierStoreMoveTest,
    ::testing::Values(MoveCase{"noEarlierFolder", {}, {}, {}, {}},
                      MoveCase{"databaseOnly", {"db"}, {}, {"db"}, {}},
                      MoveCase{"withoutIndex", {"db", "db-wal"}, {}, {}, {"EARLIER1 LOGGED"}},
                      MoveCase{"complete", {"db", "db-wal", "db-shm"}, {}, {}, {"EARLIER1 LOGGED"}},
                      MoveCase{"emptyLogAlreadyInDocuments",
                               {"db", "db-wal", "db-shm"},
                               {"VRDCoreData.sqlite-wal"},
                               {},
                               {"EARLIER1 LOGGED"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk with no room for the copy: the start ends on the failure path, the earlier files are as they were,
// nothing half-moved is in the documents folder, and the next start with room moves the store.
TEST_F(StoreStackTest, AnEarlierStoreThatCannotBeMovedWholeStaysAndMovesAtTheNextStart) {
  SmallDisk documentsDisk(256 * 1024);
  if (!documentsDisk.mounted()) GTEST_SKIP() << documentsDisk.whyNotMounted();
  fs::remove_all(documents());
  fs::create_directory_symlink(documentsDisk.path(), documents());
  makeEarlierStore(earlierFolder(), container.root() / "scratch", {"db", "db-wal", "db-shm"});
  const auto earlierBefore = contentsOf(earlierFolder());
  documentsDisk.fill();

  const auto lines = failedStartLines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("Error moving the earlier store"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("the next start tries again"), std::string::npos) << lines[0];
  EXPECT_EQ(contentsOf(earlierFolder()), earlierBefore);
  auto documentsLeft = contentsOf(documents());
  documentsLeft.erase(".filler");
  EXPECT_TRUE(documentsLeft.empty()) << documentsLeft.begin()->first;

  documentsDisk.release();
  AppDelegate nextStart;
  nextStart.setFatalHandlerForTesting([](const std::string& line) { throw FatalError(line); });
  AppDelegate::setShared(&nextStart);
  platform::store::FetchRequest request{Assessment::kEntityName};
  const auto assessments = nextStart.managedObjectContext().fetch<Assessment>(request);
  ASSERT_EQ(assessments.size(), 1u);
  EXPECT_EQ(assessments[0]->assessmentID(), "EARLIER1 LOGGED");
  EXPECT_TRUE(contentsOf(earlierFolder()).empty());
  AppDelegate::setShared(&delegate);
}

// An earlier store whose copy cannot be made whole: the start ends with one line that says so, the earlier
// files are as they were, and nothing of the copy is left in the documents folder.
struct UnmovableCase {
  const char* name;
  // Returns what must live while the start runs (a lock another program holds), or nothing.
  std::function<std::shared_ptr<void>(const fs::path& earlierStore)> spoil;
  const char* reason;  // in the line
};

void PrintTo(const UnmovableCase& c, std::ostream* out) {
  *out << c.name;
}

class UnmovableEarlierStoreTest : public StoreStackTest,
                                  public ::testing::WithParamInterface<UnmovableCase> {};

TEST_P(UnmovableEarlierStoreTest, StaysAsItWasAndTheStartSaysSoInOneLine) {
  makeEarlierStore(earlierFolder(), container.root() / "scratch", {"db", "db-wal", "db-shm"});
  const auto heldDuringTheStart = GetParam().spoil(earlierFolder() / "db");
  const auto earlierBefore = contentsOf(earlierFolder());

  const auto lines = failedStartLines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("Error moving the earlier store"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
  EXPECT_EQ(contentsOf(earlierFolder()), earlierBefore);
  EXPECT_TRUE(contentsOf(documents()).empty()) << contentsOf(documents()).begin()->first;
}

// Another program holds the earlier store locked while the copy is made.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& database) {
    sqlite3_open(database.c_str(), &database_);
    sqlite3_exec(database_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  }
  ~HeldLock() {
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(database_);
  }

 private:
  sqlite3* database_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Cases, UnmovableEarlierStoreTest,
    ::testing::Values(
        // An index whose entries no longer match their rows: every page reads, but the copy fails its check.
        UnmovableCase{"failsItsCheck",
                      [](const fs::path& earlier) {
                        sqlite3* database = nullptr;
                        sqlite3_open(earlier.c_str(), &database);
                        sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                        sqlite3_exec(database,
                                     "CREATE INDEX EARLIER_ID ON ZASSESSMENT (ZASSESSMENTID); "
                                     "PRAGMA wal_checkpoint(TRUNCATE)",
                                     nullptr, nullptr, nullptr);
                        sqlite3_stmt* statement = nullptr;
                        sqlite3_prepare_v2(database,
                                           "SELECT rootpage FROM sqlite_master WHERE name = 'EARLIER_ID'", -1,
                                           &statement, nullptr);
                        sqlite3_step(statement);
                        const int page = sqlite3_column_int(statement, 0);
                        sqlite3_finalize(statement);
                        sqlite3_close(database);
                        // The last byte of the index's page is the last byte of its one key.
                        auto bytes = *readFile(earlier);
                        const std::size_t pageSize = 4096;
                        bytes[page * pageSize - 1] ^= 0x01;
                        EXPECT_TRUE(platform::writeFileAtomically(earlier, bytes));
                        return nullptr;
                      },
                      "fails its check"},
        UnmovableCase{"heldByAnotherProgram",
                      [](const fs::path& earlier) { return std::make_shared<HeldLock>(earlier); }, "locked"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreStackTest, AnExistingStoreIsOpenedWithoutLookingForAnEarlierOne) {
  const fs::path existing = makeStoreWithOneAssessment(container.root() / "scratch", "CURRENT");
  fs::create_directories(documents());
  fs::copy_file(existing, storeFile());
  fs::create_directories(earlierFolder());
  fs::copy_file(existing, earlierFolder() / "db");
  writeFile(earlierFolder() / "db-wal", "");

  EXPECT_EQ(assessmentIDs(), std::vector<std::string>{"CURRENT"});
  EXPECT_TRUE(fs::exists(earlierFolder() / "db"));
  EXPECT_TRUE(fs::exists(earlierFolder() / "db-wal"));
}

TEST_F(StoreStackTest, WithoutADisplayNameNoMoveIsAttempted) {
  platform::Bundle::main().setInfoValueForTesting("CFBundleDisplayName", std::nullopt);
  const fs::path earlier = makeStoreWithOneAssessment(container.root() / "scratch", "EARLIER1");
  fs::create_directories(earlierFolder());
  fs::copy_file(earlier, earlierFolder() / "db");
  writeFile(earlierFolder() / "db-wal", "");

  EXPECT_TRUE(assessmentIDs().empty());
  EXPECT_TRUE(fs::exists(earlierFolder() / "db"));
}

// Another SQLite file's log beside the store (the store put back from a backup without its own log, or an
// earlier store moved in where a log was left): the log is set aside, never written into the store.
TEST_F(StoreStackTest, AnotherFilesLogBesideTheStoreIsSetAsideAndEveryAssessmentStays) {
  {
    AppDelegate earlierRun;
    AppDelegate::setShared(&earlierRun);
    storeAssessments(earlierRun, {"1", "2", "3", "4"});
  }
  AppDelegate::setShared(&delegate);
  const std::string stray = foreignLog(container.root());
  writeFile(documents() / "VRDCoreData.sqlite-wal", stray);

  platform::console::beginCapture();
  auto ids = assessmentIDs();
  const auto lines = platform::console::endCapture();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"T11", "T12", "T13", "T14"}));
  EXPECT_TRUE(readFile(documents() / "VRDCoreData.sqlite-wal.damaged-1") == stray) << "kept as it was";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("VRDCoreData.sqlite-wal.damaged-1"), std::string::npos) << lines[0];
}

TEST_F(StoreStackTest, ADamagedStoreIsFatalWithOneLineNamingTheContainerAndTheReason) {
  const std::string damaged(4096, 'x');
  writeFile(storeFile(), damaged);
  try {
    delegate.managedObjectContext();
    FAIL() << "opening a damaged store must take the fatal path";
  } catch (const FatalError& error) {
    const std::string line = error.what();
    EXPECT_NE(line.find(container.root().string()), std::string::npos) << line;
    EXPECT_NE(line.find("file is not a database"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_TRUE(readFile(storeFile()) == damaged);
}

TEST_F(StoreStackTest, SavingAsTheFirstAccessBuildsTheStackAndWritesNothing) {
  platform::console::beginCapture();
  EXPECT_TRUE(delegate.saveContext());
  EXPECT_TRUE(platform::console::endCapture().empty());
  ASSERT_TRUE(fs::exists(storeFile()));
  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.count("ZASSESSMENT"), 0);
}

// The save at the end that the store refuses (the device full) is told on the console and taken back; the
// process is not ended for it.
TEST_F(StoreStackTest, ASaveTheStoreRefusesAtTheEndIsToldAndTakenBack) {
  SmallDisk disk(512 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.whyNotMounted();
  fs::create_directories(documents().parent_path());
  fs::create_directory_symlink(disk.path(), documents());
  delegate.managedObjectContext().insert<Assessment>(Assessment::kEntityName)->setAssessmentID("T1");
  ASSERT_TRUE(delegate.saveContext());
  delegate.managedObjectContext().insert<Assessment>(Assessment::kEntityName)->setAssessmentID("T2");
  disk.fill();

  platform::console::beginCapture();
  delegate.willTerminate();
  const auto lines = platform::console::endCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("database or disk is full"), std::string::npos) << lines[0];
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges());
  EXPECT_EQ(assessmentIDs(), std::vector<std::string>{"T1"});
  EXPECT_EQ(delegate.refusedSaves(), 1u);

  disk.release();
  fs::remove(documents());
}

TEST_F(StoreStackTest, TheStackIsBuiltOnceAndKept) {
  auto& first = delegate.managedObjectContext();
  EXPECT_EQ(&first, &delegate.managedObjectContext());
  EXPECT_EQ(delegate.persistentStoreCoordinator(), delegate.persistentStoreCoordinator());
  EXPECT_EQ(delegate.applicationDocumentsDirectory(), documents());
}

TEST_F(StoreStackTest, TerminationSavesButTheBackgroundDoesNot) {
  auto assessment = delegate.managedObjectContext().insert<Assessment>(Assessment::kEntityName);
  assessment->setAssessmentID("T1");
  delegate.didEnterBackground();
  {
    SqliteReader reader(storeFile());
    EXPECT_EQ(reader.count("ZASSESSMENT"), 0);
  }
  delegate.willTerminate();
  SqliteReader reader(storeFile());
  EXPECT_EQ(reader.column("SELECT ZASSESSMENTID FROM ZASSESSMENT"), std::vector<std::string>{"T1"});
}

}  // namespace
}  // namespace ftq::testing
