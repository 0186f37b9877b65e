// A person typing values, for the durability test: opens value entry on a plot of the stored assessment
// (the one assessment in the container that FTQ_HOME names), then for every line on standard input
// "<sample index> <digit>" taps that value cell and presses the digit key. Before each press it writes
// "press <plot> <index> <digit>", after it (the key press handled and saved) "ack"; both flushed at once.
// A line "memo <letter>" types the letter at the end of the plot's memo (opening the memo first when it is
// closed), between "memo <plot> <letter>" and "ack"; the memo is left open.
// With a write number n, it says "stopped" before SQLite's n-th write from its start (the store's open, with
// its checkpoint and the restart of its log, included), and waits to be killed; at the end of its input it
// says "done <writes>" and ends.
//
//   value_entry_typist <plot code> [n]
//
// Exit status 0 at the end of input, 2 when the plot or a cell cannot be reached.

#include <iostream>
#include <memory>
#include <string>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "FTQ/plots/TargetFillDataVC.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/test_driver.h"
#include "support/plot_opening.h"
#include "support/stop_at_write.h"

namespace {

std::shared_ptr<ftq::Assessment> theStoredAssessment(ftq::AppDelegate& delegate) {
  auto assessments = delegate.managedObjectContext().fetch<ftq::Assessment>({ftq::Assessment::kEntityName});
  return assessments.empty() ? nullptr : assessments.front();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: value_entry_typist <plot code> [n]\n";
    return 2;
  }
  const std::string code = argv[1];
  ftq::testing::stopBeforeSqliteWrite(argc == 3 ? std::stol(argv[2]) : 0);
  platform::MainQueue::shared().useVirtualClock();
  ftq::registerApplicationClasses();
  ftq::AppDelegate delegate;
  ftq::AppDelegate::setShared(&delegate);
  platform::UserDefaults::standard().set("BatterLogin", true);

  auto assessment = theStoredAssessment(delegate);
  if (!assessment) {
    std::cerr << "no stored assessment\n";
    return 2;
  }
  platform::ui::TestDriver driver;
  auto table = ftq::testing::showPlotTable(driver, assessment);
  auto* screen = ftq::testing::tapPlot(driver, *table, code);
  if (screen == nullptr) {
    std::cerr << "value entry did not open on " << code << "\n";
    return 2;
  }

  std::string word;
  char digit = 0;
  while (std::cin >> word >> digit) {
    if (word == "memo") {
      auto memo = screen->uiMemoTextView.lock();
      if (!memo || (!memo->isFirstResponder() && !driver.tap("memoButton"))) {
        std::cerr << "no memo\n";
        return 2;
      }
      std::cout << "memo " << code << ' ' << digit << std::endl;
      if (!driver.type(*memo, std::string(1, digit))) {
        std::cerr << "the memo refused " << digit << "\n";
        return 2;
      }
      std::cout << "ack" << std::endl;
      continue;
    }
    const int index = std::stoi(word);
    auto* cell = screen->valueCell(index);
    if (cell == nullptr || !driver.tap(*cell)) {
      std::cerr << "no value cell " << index << "\n";
      return 2;
    }
    std::cout << "press " << code << ' ' << index << ' ' << digit << std::endl;
    if (!driver.tap(std::string("key") + digit)) {
      std::cerr << "no key " << digit << "\n";
      return 2;
    }
    std::cout << "ack" << std::endl;
  }
  std::cout << "done " << ftq::testing::sqliteWritesSoFar() << std::endl;
  return 0;
}
