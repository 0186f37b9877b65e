// A program that saves, for the store's durability test: opens the store file it is given (the test model
// "Field", one survey) and, for every line "<title>" on standard input, renames the survey to it, with a
// large layout of the title's own so that the log fills and is checkpointed within a few hundred saves.
// Once open it writes "found <title>", the survey's title as it found it; before each save "save <title>",
// after it "ack <writes> <log size>" (SQLite's writes so far, the log's length in bytes); all flushed at once.
// With a write number n, it says "stopped" before SQLite's n-th write from the start (the open included)
// and waits to be killed; with "torn", it makes the first half of that write first. At the end of its input it
// closes the store, says "done <writes>" and ends.
//
//   store_saver <store file> <model file> [n [torn]]
//
// Exit status 0 at the end of input, 2 when the store cannot be opened or a save fails.

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "platform/store/context.h"
#include "platform/store/coordinator.h"
#include "support/stop_at_write.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::cerr << "usage: store_saver <store file> <model file> [n [torn]]\n";
    return 2;
  }
  ftq::testing::stopBeforeSqliteWrite(
      argc >= 4 ? std::stol(argv[3]) : 0,
      argc == 5 ? ftq::testing::StopAt::kHalfWayThrough : ftq::testing::StopAt::kBefore);
  auto coordinator = std::make_shared<platform::store::PersistentStoreCoordinator>(
      platform::store::ObjectModel::load(argv[2]));
  if (auto error = coordinator->addSQLiteStore(argv[1])) {
    std::cerr << error->description() << "\n";
    return 2;
  }
  auto context = std::make_unique<platform::store::ManagedObjectContext>(coordinator);
  auto surveys = context->fetch(platform::store::FetchRequest{"Survey"});
  if (surveys.size() != 1) {
    std::cerr << "not one survey\n";
    return 2;
  }
  const auto survey = surveys.front();
  std::cout << "found " << survey->text("title").value_or("") << std::endl;
  std::string title;
  while (std::getline(std::cin, title)) {
    std::cout << "save " << title << std::endl;
    survey->setText("title", title);
    survey->setData("layout", std::vector<std::uint8_t>(
                                  20000, static_cast<std::uint8_t>(std::hash<std::string>{}(title))));
    if (auto error = context->save()) {
      std::cerr << error->description() << "\n";
      return 2;
    }
    std::error_code noLog;
    const auto logSize = std::filesystem::file_size(std::string(argv[1]) + "-wal", noLog);
    std::cout << "ack " << ftq::testing::sqliteWritesSoFar() << " " << (noLog ? 0 : logSize) << std::endl;
  }
  context.reset();
  coordinator.reset();
  std::cout << "done " << ftq::testing::sqliteWritesSoFar() << std::endl;
  return 0;
}
