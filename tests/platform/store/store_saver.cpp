// A program that saves, for the store's durability test: opens the store file it is given (the test model
// "Field", one survey) and, for every line "<title>" on standard input, renames the survey to it, with a
// large layout of the title's own so that the log fills and is checkpointed within a few hundred saves.
// Once open it writes "found <title>", the survey's title as it found it; before each save "save <title>",
// after it "ack"; all flushed at once.
// With a write number n, it says "stopped" before SQLite's n-th write from the start (the open included)
// and waits to be killed; at the end of its input it says "done <writes>" and ends.
//
//   store_saver <store file> <model file> [n]
//
// Exit status 0 at the end of input, 2 when the store cannot be opened or a save fails.

#include <functional>
#include <iostream>
#include <string>

#include "platform/store/context.h"
#include "platform/store/coordinator.h"
#include "support/stop_at_write.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: store_saver <store file> <model file> [n]\n";
    return 2;
  }
  ftq::testing::stopBeforeSqliteWrite(argc == 4 ? std::stol(argv[3]) : 0);
  auto coordinator = std::make_shared<platform::store::PersistentStoreCoordinator>(
      platform::store::ObjectModel::load(argv[2]));
  if (auto error = coordinator->addSQLiteStore(argv[1])) {
    std::cerr << error->description() << "\n";
    return 2;
  }
  platform::store::ManagedObjectContext context(coordinator);
  auto surveys = context.fetch(platform::store::FetchRequest{"Survey"});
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
    if (auto error = context.save()) {
      std::cerr << error->description() << "\n";
      return 2;
    }
    std::cout << "ack" << std::endl;
  }
  std::cout << "done " << ftq::testing::sqliteWritesSoFar() << std::endl;
  return 0;
}
