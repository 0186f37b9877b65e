#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../app/sqlite_reader.h"
#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "support/child_process.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

using Cell = std::pair<std::string, int>;  // plot code, sample index

struct Press {
  Cell cell;
  std::string digit;
};

Press parsePress(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  Press press;
  words >> word >> press.cell.first >> press.cell.second >> press.digit;
  return press;
}

std::string storedValue(const SqliteReader& reader, const Cell& cell) {
  const auto stored = reader.column(
      "SELECT s.ZSAMPLEVALUE FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
      "WHERE t.ZTREATMENTNUMBER = '" +
      cell.first + "' AND s.ZSAMPLEINDEX = '" + std::to_string(cell.second) + "'");
  return stored.size() == 1 ? stored.front() : "(" + std::to_string(stored.size()) + " samples)";
}

std::string storedMemo(const SqliteReader& reader, const std::string& plot) {
  const auto stored = reader.column("SELECT ZMEMO FROM ZTREATMENT WHERE ZTREATMENTNUMBER = '" + plot + "'");
  return stored.size() == 1 ? stored.front() : "(" + std::to_string(stored.size()) + " plots)";
}

// How one round of the typist ended: stopped in the middle of a save, or done with all it was given (and
// then how many writes a whole round makes) and its exit status.
struct RoundEnd {
  bool stopped = false;
  std::optional<long> writesPerRound;
  int exitStatus = 0;
};

// Follows the typist's lines until it stops or ends: each line starting with `announcement` puts a change
// in flight (`announce` makes it from the line), and "ack" says the change in flight is stored
// (`acknowledge` takes it). What is still in flight afterwards was under way when the typist stopped.
template <typename Change, typename Announce, typename Acknowledge>
RoundEnd followTypist(ChildProcess& typist, std::string_view announcement, std::optional<Change>& inFlight,
                      Announce announce, Acknowledge acknowledge) {
  RoundEnd end;
  while (auto line = typist.readLine()) {
    if (line->starts_with(announcement)) {
      inFlight = announce(*line);
    } else if (*line == "ack" && inFlight) {
      acknowledge(*inFlight);
      inFlight.reset();
    } else if (*line == "stopped") {
      end.stopped = true;
      break;
    } else if (line->starts_with("done ")) {
      end.writesPerRound = std::stol(line->substr(5));
    }
  }
  typist.kill();
  if (!end.stopped) end.exitStatus = typist.wait();
  return end;
}

// The assessment the typist works on, stored in the container; the store's file.
std::filesystem::path storeTheAssessment() {
  registerApplicationClasses();
  AppDelegate delegate;
  AppDelegate::setShared(&delegate);
  StoredAssessmentPlan plan;
  plan.date = platform::Date::now();
  plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 3, 0),
                  targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 2, 1)};
  storeAssessment(delegate, plan);
  auto storeFile = delegate.applicationDocumentsDirectory() / AppDelegate::kStoreFileName;
  AppDelegate::setShared(nullptr);
  return storeFile;
}

// Every value a killed typist had acknowledged is in the store after it: the value-entry screen saves
// each key press before it reports it done, and the store survives a kill at any moment. The typist (see
// value_entry_typist.cpp) is killed in the middle of a save, before a write chosen at random.
TEST(ValueEntryDurability, EveryAcknowledgedKeyPressSurvivesAKillInTheMiddleOfASave) {
  FreshContainer container;
  const std::filesystem::path storeFile = storeTheAssessment();

  // Visible cells of targets with 3 and 2 subsamples (index 5 is hidden).
  const std::vector<int> cells{0, 1, 2, 3, 4};
  const std::vector<std::string> plots{"101", "102", "103", "201", "202", "203"};
  constexpr int kRounds = 8;
  constexpr int kPressesPerRound = 40;
  std::mt19937 random(13);
  std::map<Cell, std::string> acknowledged;
  long writesPerRound = 0;  // of a round that types all its keys, learnt from the first
  int interrupted = 0;

  for (int round = 0; round <= kRounds; ++round) {
    const long stopAt = round == 0 ? 0 : 1 + static_cast<long>(random() % writesPerRound);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed before write " + std::to_string(stopAt));
    const std::string plot = plots[round % plots.size()];
    ChildProcess typist(VALUE_ENTRY_TYPIST, {plot, std::to_string(stopAt)});
    std::string lines;
    for (int press = 0; press < kPressesPerRound; ++press) {
      lines += std::to_string(cells[random() % cells.size()]) + " " + std::to_string(1 + random() % 9) + "\n";
    }
    typist.send(lines);
    typist.closeInput();

    // Every "ack" counts; a "press" without one was under way when the typist stopped.
    std::optional<Press> inFlight;
    const RoundEnd end = followTypist(typist, "press ", inFlight, parsePress, [&](const Press& press) {
      acknowledged[press.cell] = press.digit;
    });
    if (end.writesPerRound) writesPerRound = *end.writesPerRound;
    if (end.stopped) {
      ++interrupted;
    } else {
      ASSERT_EQ(end.exitStatus, 0) << "the typist failed";
    }
    if (round == 0) {
      ASSERT_GT(writesPerRound, 0) << "the first round tells how many writes a round makes";
    }

    SqliteReader reader(storeFile);
    EXPECT_EQ(reader.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    for (const auto& [cell, digit] : acknowledged) {
      const auto stored = storedValue(reader, cell);
      if (inFlight && inFlight->cell == cell && stored == inFlight->digit) continue;
      EXPECT_EQ(stored, digit) << "plot " << cell.first << " sample " << cell.second;
    }
    // What the killed press did write is what the next round's typist starts from.
    if (inFlight && storedValue(reader, inFlight->cell) == inFlight->digit)
      acknowledged[inFlight->cell] = inFlight->digit;
  }
  EXPECT_GE(acknowledged.size(), cells.size());
  // The kill fell inside a save in most rounds: the test bites.
  EXPECT_GE(interrupted, kRounds / 2);
}

// The same for the memo: every letter typed into an open memo is stored as it is typed, so a kill while the
// memo is still open loses at most the letter under way. The typist never closes the memo.
TEST(ValueEntryDurability, EveryAcknowledgedMemoLetterSurvivesAKillWhileTheMemoIsOpen) {
  FreshContainer container;
  const std::filesystem::path storeFile = storeTheAssessment();

  const std::vector<std::string> plots{"101", "202"};
  constexpr int kRounds = 8;
  constexpr int kLettersPerRound = 12;
  std::mt19937 random(29);
  std::map<std::string, std::string> acknowledged{{"101", ""}, {"202", ""}};
  long writesPerRound = 0;
  int interrupted = 0;

  for (int round = 0; round <= kRounds; ++round) {
    const long stopAt = round == 0 ? 0 : 1 + static_cast<long>(random() % writesPerRound);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed before write " + std::to_string(stopAt));
    const std::string plot = plots[round % plots.size()];
    ChildProcess typist(VALUE_ENTRY_TYPIST, {plot, std::to_string(stopAt)});
    std::string lines;
    for (int letter = 0; letter < kLettersPerRound; ++letter)
      lines += std::string("memo ") + static_cast<char>('a' + random() % 26) + "\n";
    typist.send(lines);
    typist.closeInput();

    std::optional<std::string> inFlight;  // the memo as the letter under way makes it
    const RoundEnd end = followTypist(
        typist, "memo ", inFlight, [&](const std::string& line) { return acknowledged[plot] + line.back(); },
        [&](const std::string& memo) { acknowledged[plot] = memo; });
    if (end.writesPerRound) writesPerRound = *end.writesPerRound;
    if (end.stopped) {
      ++interrupted;
    } else {
      ASSERT_EQ(end.exitStatus, 0) << "the typist failed";
    }
    SqliteReader reader(storeFile);
    EXPECT_EQ(reader.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const std::string stored = storedMemo(reader, plot);
    if (inFlight && stored == *inFlight) {
      acknowledged[plot] = *inFlight;
    } else {
      EXPECT_EQ(stored, acknowledged[plot]) << "plot " << plot;
      acknowledged[plot] = stored;
    }
    if (round == 0) {
      ASSERT_GT(writesPerRound, 0) << "the first round tells how many writes a round makes";
    }
  }
  EXPECT_GE(acknowledged["101"].size(), static_cast<std::size_t>(kLettersPerRound));
  EXPECT_GE(interrupted, kRounds / 2);
}

}  // namespace
}  // namespace ftq::testing
