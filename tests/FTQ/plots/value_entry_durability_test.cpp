#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../app/sqlite_reader.h"
#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

extern char** environ;

namespace ftq::testing {
namespace {

// The typist (value_entry_typist.cpp) as a child process: its standard input takes "<index> <digit>"
// lines, its standard output reports "press …" before and "ack" after each key press.
class Typist {
 public:
  explicit Typist(const std::string& plotCode) {
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string program = VALUE_ENTRY_TYPIST;
    std::string code = plotCode;
    char* arguments[] = {program.data(), code.data(), nullptr};
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (failed != 0) throw std::runtime_error("cannot start " + program);
    input_ = ::fdopen(input[1], "w");
    output_ = ::fdopen(output[0], "r");
  }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;
  ~Typist() {
    killHard();
    if (input_) std::fclose(input_);
    if (output_) std::fclose(output_);
  }

  void send(const std::string& lines) {
    std::fputs(lines.c_str(), input_);
    std::fflush(input_);
  }
  // The next line the child wrote; nothing once it has ended.
  std::optional<std::string> readLine() {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, output_) == nullptr) return std::nullopt;
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  void killHard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
};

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

// Every value a killed typist had acknowledged is in the store after it: the value-entry screen saves
// each key press before it reports it done, and the store survives a kill at any moment.
TEST(ValueEntryDurability, EveryAcknowledgedKeyPressSurvivesAKill) {
  FreshContainer container;
  std::filesystem::path storeFile;
  {
    registerApplicationClasses();
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    StoredAssessmentPlan plan;
    plan.date = platform::Date::now();
    plan.targets = {targetDefinition("EC  Efficacy Count", "ABUTH Abutilon theophrasti Dicot", 3, 0),
                    targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 2, 1)};
    storeAssessment(delegate, plan);
    storeFile = delegate.applicationDocumentsDirectory() / AppDelegate::kStoreFileName;
    AppDelegate::setShared(nullptr);
  }

  // Visible cells of targets with 3 and 2 subsamples (index 5 is hidden).
  const std::vector<int> cells{0, 1, 2, 3, 4};
  const std::vector<std::string> plots{"101", "102", "103", "201", "202", "203"};
  constexpr int kRounds = 8;
  constexpr int kPressesPerRound = 40;
  std::mt19937 random(13);
  std::map<Cell, std::string> acknowledged;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string plot = plots[round % plots.size()];
    Typist typist(plot);
    std::string lines;
    for (int press = 0; press < kPressesPerRound; ++press) {
      lines += std::to_string(cells[random() % cells.size()]) + " " + std::to_string(1 + random() % 9) + "\n";
    }
    typist.send(lines);

    // Kill once some key presses are acknowledged, while the typist goes on typing; then read what it
    // had reported before it died: every "ack" counts, and a "press" without one was under way.
    const int killAfter = 1 + static_cast<int>(random() % kPressesPerRound);
    std::optional<Press> inFlight;
    auto follow = [&](const std::string& line) {
      if (line.rfind("press ", 0) == 0) {
        inFlight = parsePress(line);
      } else if (line == "ack" && inFlight) {
        acknowledged[inFlight->cell] = inFlight->digit;
        inFlight.reset();
        return true;
      }
      return false;
    };
    for (int acks = 0; acks < killAfter;) {
      auto line = typist.readLine();
      ASSERT_TRUE(line) << "the typist ended after " << acks << " key presses";
      if (follow(*line)) ++acks;
    }
    typist.killHard();
    while (auto line = typist.readLine()) follow(*line);

    SqliteReader reader(storeFile);
    EXPECT_EQ(reader.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    for (const auto& [cell, digit] : acknowledged) {
      const auto stored = reader.column(
          "SELECT s.ZSAMPLEVALUE FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
          "WHERE t.ZTREATMENTNUMBER = '" +
          cell.first + "' AND s.ZSAMPLEINDEX = '" + std::to_string(cell.second) + "'");
      ASSERT_EQ(stored.size(), 1u) << cell.first << " #" << cell.second;
      if (inFlight && inFlight->cell == cell && stored.front() == inFlight->digit) continue;
      EXPECT_EQ(stored.front(), digit) << "plot " << cell.first << " sample " << cell.second;
    }
    // What the killed press did write is what the next round's typist starts from.
    if (inFlight) {
      const auto stored = reader.column(
          "SELECT s.ZSAMPLEVALUE FROM ZSAMPLE s JOIN ZTREATMENT t ON s.ZSAMPLETOTREATMENT = t.Z_PK "
          "WHERE t.ZTREATMENTNUMBER = '" +
          inFlight->cell.first + "' AND s.ZSAMPLEINDEX = '" + std::to_string(inFlight->cell.second) + "'");
      if (stored.size() == 1 && stored.front() == inFlight->digit)
        acknowledged[inFlight->cell] = inFlight->digit;
    }
  }
  EXPECT_GE(acknowledged.size(), cells.size());
}

}  // namespace
}  // namespace ftq::testing
