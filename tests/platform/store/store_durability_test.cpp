#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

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
        if (!(inFlight && found == *inFlight)) EXPECT_EQ(found, acknowledged);
        acknowledged = found;
        inFlight.reset();
      } else if (line->starts_with("save ")) {
        inFlight = line->substr(5);
      } else if (*line == "ack" && inFlight) {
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
    if (round == 0) ASSERT_GT(writesPerRound, 0) << "the first round tells how many writes a round makes";
    EXPECT_TRUE(setAside(folder.path()).empty());
  }

  console::beginCapture();
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(model));
  ASSERT_FALSE(coordinator->addSQLiteStore(storeFile));
  EXPECT_TRUE(console::endCapture().empty());
  ManagedObjectContext context(coordinator);
  const auto surveys = context.fetch(FetchRequest{"Survey"});
  ASSERT_EQ(surveys.size(), 1u);
  const std::string title = surveys[0]->text("title").value_or("");
  if (!(inFlight && title == *inFlight)) EXPECT_EQ(title, acknowledged);
  EXPECT_TRUE(setAside(folder.path()).empty());
  EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
  EXPECT_GE(interrupted, kRounds / 2);
}

}  // namespace
}  // namespace platform::store::testing
