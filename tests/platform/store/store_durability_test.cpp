#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/console.h"
#include "store_fixture.h"
#include "support/child_process.h"

namespace platform::store::testing {
namespace {

namespace fs = std::filesystem;
using ftq::testing::ChildProcess;

// The files of the folder whose names tell they were set aside.
std::vector<std::string> setAside(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (name.find(".damaged-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The next open of the store says nothing, finds the acknowledged save (or the one under way at a kill), sets
// nothing aside and finds the file whole.
void expectTheNextOpenFinds(const fs::path& storeFile, const std::string& acknowledged,
                            const std::optional<std::string>& inFlight) {
  console::beginCapture();
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
  ASSERT_FALSE(coordinator->addSQLiteStore(storeFile));
  EXPECT_TRUE(console::endCapture().empty());
  ManagedObjectContext context(coordinator);
  const auto surveys = context.fetch(FetchRequest{"Survey"});
  ASSERT_EQ(surveys.size(), 1u);
  const std::string title = surveys[0]->text("title").value_or("");
  if (!(inFlight && title == *inFlight)) {
    EXPECT_EQ(title, acknowledged);
  }
  EXPECT_TRUE(setAside(storeFile.parent_path()).empty());
  EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
}

// Every save the saver acknowledged is in the store after a kill before any of SQLite's writes from the
// open on: in the middle of a save, in the open's checkpoint and the restart of the log behind it, in a
// checkpoint a long log made due, and right after the log restarted. Each round's saver opens what the one
// before left (its log too), so the next open judges every such moment; the store's own log is never set
// aside. The saver (store_saver.cpp) is killed before a write chosen at random.
TEST(StoreDurability, EveryAcknowledgedSaveSurvivesAKillAtAnyWrite) {
  TemporaryFolder folder;
  const fs::path storeFile = folder.path() / "Field.sqlite";
  const fs::path model = modelFile("field.json");
  {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(model));
    ASSERT_FALSE(coordinator->addSQLiteStore(storeFile));
    ManagedObjectContext context(coordinator);
    context.insertNewObject("Survey")->setText("title", "start");
    ASSERT_FALSE(context.save());
  }

  constexpr int kRounds = 16;
  constexpr int kSavesPerRound = 250;  // the log is checkpointed at least once in each
  std::mt19937 random(7);
  std::string acknowledged = "start";
  std::optional<std::string> inFlight;
  long writesPerRound = 0;
  int interrupted = 0;
  for (int round = 0; round <= kRounds; ++round) {
    // Every other round is killed within the open's own writes: its checkpoint, the log's restart behind it
    // and the first saves.
    constexpr long kOpensWrites = 30;
    const long range = round % 2 == 1 ? std::min(kOpensWrites, writesPerRound) : writesPerRound;
    const long stopAt = round == 0 ? 0 : 1 + static_cast<long>(random() % range);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed before write " + std::to_string(stopAt));
    ChildProcess saver(STORE_SAVER, {storeFile.string(), model.string(), std::to_string(stopAt)});
    std::string lines;
    for (int save = 1; save <= kSavesPerRound; ++save)
      lines += "round " + std::to_string(round) + " save " + std::to_string(save) + "\n";
    saver.send(lines);
    saver.closeInput();

    bool stopped = false;
    while (auto line = saver.readLine()) {
      if (line->starts_with("found ")) {
        const std::string found = line->substr(6);
        if (!(inFlight && found == *inFlight)) {
          EXPECT_EQ(found, acknowledged);
        }
        acknowledged = found;
        inFlight.reset();
      } else if (line->starts_with("save ")) {
        inFlight = line->substr(5);
      } else if (line->starts_with("ack") && inFlight) {
        acknowledged = *inFlight;
        inFlight.reset();
      } else if (*line == "stopped") {
        stopped = true;
        break;
      } else if (line->starts_with("done ")) {
        writesPerRound = std::stol(line->substr(5));
      }
    }
    saver.kill();
    if (stopped) {
      ++interrupted;
    } else {
      ASSERT_EQ(saver.wait(), 0) << "the saver failed";
    }
    if (round == 0) {
      ASSERT_GT(writesPerRound, 0) << "the first round tells how many writes a round makes";
    }
    EXPECT_TRUE(setAside(folder.path()).empty());
  }

  expectTheNextOpenFinds(storeFile, acknowledged, inFlight);
  EXPECT_GE(interrupted, kRounds / 2);
}

// Makes the closed store what an earlier build left: a file without the stamp, with the table in which that
// build kept the file each log began on.
void writtenByAnEarlierBuild(const fs::path& storeFile) {
  SecondConnection connection(storeFile);
  connection.execute("PRAGMA user_version = 0; PRAGMA application_id = 0");
  connection.execute("CREATE TABLE Z_LOGSTART (Z_ID INTEGER PRIMARY KEY, Z_FILE VARCHAR)");
  connection.execute("INSERT INTO Z_LOGSTART VALUES (1, '0123456789abcdef0123456789abcdef')");
}

// What one run of the saver said: the title it found at the open, the last save it was told was kept, the
// save under way when it stopped, whether it stopped, and how many writes it made in all.
struct SaverRun {
  std::optional<std::string> found;
  std::optional<std::string> acknowledged;
  std::optional<std::string> inFlight;
  bool stopped = false;
  long writes = 0;
};

// Runs the saver on the store with these titles, killed before SQLite's write `stopAt` (0: never); with
// `killAfterTheLast`, killed once its last save is acknowledged, as a crash would, so that its log stays.
SaverRun runSaver(const fs::path& storeFile, long stopAt, const std::vector<std::string>& titles,
                  bool killAfterTheLast = false) {
  ChildProcess saver(STORE_SAVER,
                     {storeFile.string(), modelFile("field.json").string(), std::to_string(stopAt)});
  std::string lines;
  for (const auto& title : titles) lines += title + "\n";
  saver.send(lines);
  if (!killAfterTheLast) saver.closeInput();
  SaverRun run;
  while (auto line = saver.readLine()) {
    if (line->starts_with("found ")) {
      run.found = line->substr(6);
    } else if (line->starts_with("save ")) {
      run.inFlight = line->substr(5);
    } else if (line->starts_with("ack") && run.inFlight) {
      run.acknowledged = std::exchange(run.inFlight, std::nullopt);
      if (killAfterTheLast && run.acknowledged == titles.back()) break;
    } else if (*line == "stopped") {
      run.stopped = true;
      break;
    } else if (line->starts_with("done ")) {
      run.writes = std::stol(line->substr(5));
    }
  }
  saver.kill();
  saver.wait();
  return run;
}

// The store's files in `from` (the file and its log), copied into `to`.
void copyStore(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"", "-wal"}) {
    const fs::path file = from / (std::string("Field.sqlite") + suffix);
    if (fs::exists(file)) fs::copy_file(file, to / file.filename());
  }
}

// The first writes from an open on, one kill point after the other: of a store closed whole, whose open
// begins a log afresh; of a store whose crash left its log (the open seals it, puts it into the file and
// begins one of its own); and of a store an earlier build wrote, which never stamped its file or its log.
// Whichever write the kill comes before, the next open finds every acknowledged save, sets nothing aside
// and finds the file whole.
TEST(StoreDurability, AKillAtAnyOfTheFirstWritesFromAnOpenLosesNothing) {
  struct Case {
    const char* store;
    bool logLeft;
    bool writtenByAnEarlierBuild;
  };
  const std::vector<std::string> titles = {"after 1", "after 2"};
  for (const Case& c : {Case{"closed whole", false, false}, Case{"its log left by a crash", true, false},
                        Case{"written by an earlier build, its log left", true, true}}) {
    SCOPED_TRACE(c.store);
    TemporaryFolder prepared;
    {
      auto coordinator =
          std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
      ASSERT_FALSE(coordinator->addSQLiteStore(prepared.path() / "Field.sqlite"));
      ManagedObjectContext context(coordinator);
      context.insertNewObject("Survey")->setText("title", "start");
      ASSERT_FALSE(context.save());
    }
    if (c.writtenByAnEarlierBuild) writtenByAnEarlierBuild(prepared.path() / "Field.sqlite");
    if (c.writtenByAnEarlierBuild) {
      SecondConnection earlierBuild(prepared.path() / "Field.sqlite");
      earlierBuild.keepLogOnClose();
      earlierBuild.execute("UPDATE ZSURVEY SET ZTITLE = 'before 1'");
      earlierBuild.execute("UPDATE ZSURVEY SET ZTITLE = 'before 2'");
    } else {
      const SaverRun preparing =
          runSaver(prepared.path() / "Field.sqlite", 0, {"before 1", "before 2"}, c.logLeft);
      ASSERT_EQ(preparing.acknowledged, "before 2");
    }

    long writes = 0;
    {
      TemporaryFolder whole;
      copyStore(prepared.path(), whole.path());
      const SaverRun run = runSaver(whole.path() / "Field.sqlite", 0, titles);
      ASSERT_EQ(run.acknowledged, titles.back());
      writes = run.writes;
      ASSERT_GT(writes, 0);
    }
    for (long stopAt = 1; stopAt <= writes; ++stopAt) {
      SCOPED_TRACE("killed before write " + std::to_string(stopAt));
      TemporaryFolder folder;
      copyStore(prepared.path(), folder.path());
      const fs::path storeFile = folder.path() / "Field.sqlite";
      const SaverRun run = runSaver(storeFile, stopAt, titles);
      ASSERT_TRUE(run.stopped);
      if (run.found) {
        EXPECT_EQ(*run.found, "before 2");
      }
      const std::string acknowledged = run.acknowledged.value_or("before 2");
      expectTheNextOpenFinds(storeFile, acknowledged, run.inFlight);
    }
  }
}

// SQLite's writes around every checkpoint of one long session, and around its close, one kill point after the
// other, each killed before the write and again half way through it (a torn write: a log header cut short, a
// frame or a page of the file in part, a file whose length is no whole number of pages): the commit that made
// the checkpoint due, the seal, the checkpoint's pages, the log emptied, and the stamp and first saves of the
// next log. The next open finds every acknowledged save, sets nothing aside and finds the file whole.
TEST(StoreDurability, AKillAtAnyWriteAroundEachCheckpointOfASessionLosesNothing) {
  TemporaryFolder prepared;
  const fs::path preparedStore = prepared.path() / "Field.sqlite";
  {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    ASSERT_FALSE(coordinator->addSQLiteStore(preparedStore));
    ManagedObjectContext context(coordinator);
    context.insertNewObject("Survey")->setText("title", "start");
    ASSERT_FALSE(context.save());
  }
  std::vector<std::string> titles;
  for (int save = 1; save <= 700; ++save) titles.push_back("save " + std::to_string(save));

  // A run without a kill: SQLite's writes so far and the log's length after each save.
  std::vector<std::pair<long, std::uintmax_t>> afterSave;
  long writes = 0;
  {
    TemporaryFolder folder;
    copyStore(prepared.path(), folder.path());
    ChildProcess saver(STORE_SAVER, {(folder.path() / "Field.sqlite").string(),
                                     modelFile("field.json").string(), "0"});
    std::string lines;
    for (const auto& title : titles) lines += title + "\n";
    saver.send(lines);
    saver.closeInput();
    while (auto line = saver.readLine()) {
      if (line->starts_with("ack ")) {
        std::istringstream words(line->substr(4));
        long written = 0;
        std::uintmax_t logSize = 0;
        words >> written >> logSize;
        afterSave.emplace_back(written, logSize);
      } else if (line->starts_with("done ")) {
        writes = std::stol(line->substr(5));
      }
    }
    ASSERT_EQ(saver.wait(), 0);
  }
  ASSERT_EQ(afterSave.size(), titles.size());
  // The saves after which the log was emptied: a checkpoint ran at their end.
  std::vector<std::pair<long, long>> windows;  // the writes to kill at, first and last
  for (std::size_t save = 2; save + 1 < afterSave.size(); ++save) {
    if (afterSave[save].second < afterSave[save - 1].second)
      windows.emplace_back(afterSave[save - 1].first + 1, afterSave[save + 1].first);
  }
  ASSERT_GE(windows.size(), 2u) << "two checkpoints or more in the session";
  windows.emplace_back(afterSave.back().first + 1, writes);  // the close

  int kills = 0;
  for (const auto& [first, last] : windows) {
    for (long stopAt = first; stopAt <= last; ++stopAt) {
      for (const bool torn : {false, true}) {
        SCOPED_TRACE("killed " + std::string(torn ? "half way through" : "before") + " write " +
                     std::to_string(stopAt));
        TemporaryFolder folder;
        copyStore(prepared.path(), folder.path());
        const fs::path storeFile = folder.path() / "Field.sqlite";
        std::vector<std::string> arguments{storeFile.string(), modelFile("field.json").string(),
                                           std::to_string(stopAt)};
        if (torn) arguments.push_back("torn");
        ChildProcess saver(STORE_SAVER, arguments);
        std::string lines;
        for (const auto& title : titles) lines += title + "\n";
        saver.send(lines);
        saver.closeInput();
        std::string acknowledged = "start";
        std::optional<std::string> inFlight;
        bool stopped = false;
        while (auto line = saver.readLine()) {
          if (line->starts_with("save ")) {
            inFlight = line->substr(5);
          } else if (line->starts_with("ack") && inFlight) {
            acknowledged = *std::exchange(inFlight, std::nullopt);
          } else if (*line == "stopped") {
            stopped = true;
            break;
          }
        }
        saver.kill();
        ASSERT_TRUE(stopped);
        ++kills;
        expectTheNextOpenFinds(storeFile, acknowledged, inFlight);
      }
    }
  }
  RecordProperty("kills", kills);
  EXPECT_GE(kills, 100);
}

}  // namespace
}  // namespace platform::store::testing
