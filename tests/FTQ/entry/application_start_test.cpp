#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/entry/ApplicationClasses.h"
#include "platform/foundation/file_io.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/mime_message.h"
#include "support/bounded_wait.h"
#include "support/child_process.h"
#include "support/foreign_log.h"
#include "support/mail_receiver.h"
#include "support/fresh_container.h"
#include "support/raw_connection.h"
#include "support/small_disk.h"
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
    storeAssessments(delegate, {"1", "2", "3", "4"});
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

// Every file of the container with its size and time of change, to see that nothing was written.
std::vector<std::string> containerFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string file = fs::relative(entry.path(), root).string();
    if (entry.is_regular_file()) {
      file += " " + std::to_string(entry.file_size()) + " " +
              std::to_string(entry.last_write_time().time_since_epoch().count());
    }
    files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The port the application serves on, from the line that says where to open it.
int portOf(const std::string& servingLine) {
  const auto colon = servingLine.find(':', servingLine.find("//"));
  return std::stoi(servingLine.substr(colon + 1));
}

bool answersAPage(int port) {
  RawConnection connection(port);
  connection.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n");
  return connection.readToEnd().starts_with("HTTP/1.1 200");
}

// One running application per container: a second start on it says which container is in use and ends at
// once, writing nothing, while the first goes on; once the first has ended, even killed, a start succeeds.
TEST_F(ApplicationStartTest, ASecondStartOnTheSameContainerEndsAtOnceAndWritesNothing) {
  ChildProcess first = start();
  const auto firstLines = linesUntilServing(first);
  ASSERT_TRUE(serving(firstLines)) << ::testing::PrintToString(firstLines);
  // A damaged device file, which a start would set aside.
  ASSERT_TRUE(platform::writeFileAtomically(container.root() / "device.json", "{damaged"));
  const auto before = containerFiles(container.root());

  ChildProcess second = start();
  const auto secondLines = linesUntilServing(second);
  if (serving(secondLines)) {
    second.kill();
    FAIL() << "the second start serves the container too";
  }
  EXPECT_NE(second.wait(), 0);
  const bool named = std::any_of(secondLines.begin(), secondLines.end(), [&](const std::string& line) {
    return line.find(container.root().string()) != std::string::npos && line.find("in use") != std::string::npos;
  });
  EXPECT_TRUE(named) << ::testing::PrintToString(secondLines);
  EXPECT_EQ(containerFiles(container.root()), before);
  EXPECT_TRUE(answersAPage(portOf(firstLines.back()))) << "the first application goes on serving";

  first.kill();
  ChildProcess third = start();
  const auto thirdLines = linesUntilServing(third);
  EXPECT_TRUE(serving(thirdLines)) << ::testing::PrintToString(thirdLines);
}

// A store that cannot be opened ends the start with one line that names the container and the reason, and a
// failure status (no abort, no core dump), and the container's files stay as they were.
TEST_F(ApplicationStartTest, AStoreThatCannotBeOpenedEndsTheStartWithOneLineAndChangesNothing) {
  struct Case {
    const char* name;
    const char* reason;  // in the line
    std::function<void(SmallDisk&)> spoil;
  };
  const Case cases[] = {
      {"a damaged store", "file is not a database",
       [this](SmallDisk&) {
         ASSERT_TRUE(platform::writeFileAtomically(documents() / AppDelegate::kStoreFileName,
                                                   std::string(8192, 'x')));
       }},
      // SQLite's words for a full device: "database or disk is full", or "disk I/O error" for its index.
      {"a full disk before the first store", "disk",
       [](SmallDisk& disk) {
         for (const auto& entry : fs::directory_iterator(disk.path())) fs::remove(entry.path());
         disk.fill();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDisk disk(512 * 1024);
    ASSERT_TRUE(disk.mounted()) << disk.whyNotMounted();
    // The store's folder on the small disk; a first start has made the rest of the container.
    fs::remove_all(documents());
    fs::create_directory_symlink(disk.path(), documents());
    {
      ChildProcess first = start();
      ASSERT_TRUE(serving(linesUntilServing(first)));
    }
    storeFourAssessments();
    c.spoil(disk);
    const auto before = containerFiles(container.root());
    const auto storeBefore = containerFiles(disk.path());

    ChildProcess application = start();
    const auto lines = linesUntilServing(application);
    if (serving(lines)) {
      application.kill();
      FAIL() << "the application serves without its store";
    }
    EXPECT_EQ(application.wait(), 1);
    const auto told = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(container.root().string()) != std::string::npos &&
             line.find(c.reason) != std::string::npos;
    });
    EXPECT_EQ(told, 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(containerFiles(container.root()), before);
    EXPECT_EQ(containerFiles(disk.path()), storeBefore);
    fs::remove(documents());
  }
}

// Told to end (SIGTERM) while a message is with a server that has gone silent after its data, the
// application ends at once, whatever the send waits for, and begins no further message: what was not
// delivered waits in the outbox for the next start. The silent server would answer (and take the message)
// long after the bound of the wait.
TEST_F(ApplicationStartTest, EndsAtOnceWhenToldWhileAMessageIsUnderWayAndKeepsTheOutbox) {
  MailReceiver server;
  const auto folders = platform::mail::MailFolders::ofCurrentContainer();
  for (const char* subject : {"under way", "behind it"}) {
    platform::mail::OutgoingMessage message;
    message.from = {"field.tester@example.org", ""};
    message.toRecipients = {"office@example.org"};
    message.subject = subject;
    ASSERT_TRUE(folders.store(platform::mail::MailFolder::outbox, platform::mail::writeMessage(message),
                              platform::Date::now()));
  }
  const auto waiting = folders.list(platform::mail::MailFolder::outbox);
  server.stallNextMessage();

  ChildProcess application(FTQ_PROGRAM, {"--port", "0", "--mail-server", server.url()}, {}, true);
  ASSERT_TRUE(serving(linesUntilServing(application)));
  waitUntil([&] { return server.messagesHeldUnanswered() == 1; }, "the server holds the first message");
  application.signal(SIGTERM);
  waitUntil([&] { return application.ended(); }, "the application ends when told", std::chrono::seconds(10));

  EXPECT_EQ(application.wait(), 0);
  EXPECT_EQ(server.messagesHeldUnanswered(), 1) << "a further message was begun";
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(folders.list(platform::mail::MailFolder::outbox), waiting);
}

}  // namespace
}  // namespace ftq::testing
