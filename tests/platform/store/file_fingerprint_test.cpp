#include "platform/store/file_fingerprint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/file_io.h"
#include "store_fixture.h"

namespace platform::store::testing {
namespace {

namespace fs = std::filesystem;

// A store file in WAL mode whose log only a checkpoint asked for empties, its table holding `firstRows`.
struct LoggedFile {
  explicit LoggedFile(const std::string& firstRows) : connection(file) {
    connection.execute("PRAGMA journal_mode = WAL");
    connection.execute("PRAGMA wal_autocheckpoint = 0");
    connection.execute("CREATE TABLE t (x BLOB)");
    connection.execute(firstRows);
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  TemporaryFolder folder;
  const fs::path file = folder.path() / "Any.sqlite";
  const fs::path log = file.string() + "-wal";
  const fs::path index = file.string() + "-shm";
  SecondConnection connection;
};

// What a checkpoint makes of a file, told from the file's page digests and the log (read whole, or through
// SQLite's index of it), is the file as it is read afterwards: whether the file grows, shrinks or keeps its
// size, over several checkpoints of one log that restarts behind each, with frames of a transaction that was
// taken back left in the log, and with more frames than fit in one block of the index SQLite keeps.
TEST(FileFingerprint, TheFileACheckpointMakesIsTheFileReadAfterwards) {
  struct Step {
    std::vector<std::string> statements;
    const char* checkpoint = "PASSIVE";
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::string manyRows =
      "INSERT INTO t (x) SELECT randomblob(700) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + "
      "1 "
      "FROM n WHERE i < 400) SELECT i FROM n)";
  const Case cases[] = {
      {"grown", {{{manyRows}}, {{manyRows, manyRows}}}},
      {"sameSize", {{{"UPDATE t SET x = randomblob(700) WHERE rowid % 7 = 0"}}}},
      {"shrunk", {{{"DELETE FROM t WHERE rowid > 10", "VACUUM"}}}},
      {"cutToNothingButTheSchema", {{{"DELETE FROM t", "VACUUM"}, "TRUNCATE"}}},
      {"severalCheckpointsWhileTheLogRestarts",
       {{{manyRows}},
        {{"UPDATE t SET x = randomblob(10) WHERE rowid = 3"}},
        {{"DELETE FROM t WHERE rowid % 2 = 0"}, "TRUNCATE"},
        {{manyRows, "UPDATE t SET x = NULL WHERE rowid = 5"}}}},
      {"aTakenBackTransactionLeftInTheLog",
       {{{"PRAGMA cache_size = 5", "BEGIN", manyRows, manyRows, "ROLLBACK",
          "UPDATE t SET x = randomblob(20) WHERE rowid = 1"}}}},
      {"moreFramesThanTheIndexsFirstBlock",
       {{{"PRAGMA cache_size = 100",
          "INSERT INTO t (x) SELECT randomblob(3000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
          "i + 1 FROM n WHERE i < 5000) SELECT i FROM n)",
          "UPDATE t SET x = randomblob(10) WHERE rowid = 2"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedFile logged(manyRows);
    const auto& [folder, file, log, index, connection] = logged;
    auto digests = PageDigests::ofFile(file);
    ASSERT_TRUE(digests);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const auto sizeBefore = fs::file_size(file);
      for (const auto& statement : c.steps[i].statements) connection.execute(statement);
      const auto made = digests->withLog(log);
      ASSERT_TRUE(made);
      EXPECT_NE(made->fingerprint(), digests->fingerprint());
      connection.execute(std::string("PRAGMA wal_checkpoint(") + c.steps[i].checkpoint + ")");
      const auto read = PageDigests::ofFile(file);
      ASSERT_TRUE(read);
      EXPECT_EQ(made->fingerprint(), read->fingerprint());
      EXPECT_EQ(read->fingerprint(), fingerprintOfFile(file));
      if (std::string(c.name) == "grown") EXPECT_GT(fs::file_size(file), sizeBefore);
      if (std::string(c.name) == "sameSize") EXPECT_EQ(fs::file_size(file), sizeBefore);
      if (std::string(c.name).starts_with("shrunk") || std::string(c.name).starts_with("cut"))
        EXPECT_LT(fs::file_size(file), sizeBefore);
      digests = made;
    }
  }
}

// A log that holds no commit of its own, or none at all, leaves the file as it is.
TEST(FileFingerprint, ALogWithoutACommitLeavesTheFileAsItIs) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "Any.sqlite";
  const fs::path log = file.string() + "-wal";
  {
    SecondConnection connection(file);
    connection.execute("PRAGMA journal_mode = WAL");
    connection.execute("CREATE TABLE t (x BLOB)");
  }
  const auto digests = PageDigests::ofFile(file);
  ASSERT_TRUE(digests);
  for (const std::string& content : {std::string(), std::string(32, 'x'), std::string(5000, '\0')}) {
    std::ofstream(log, std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(digests->withLog(log), digests);
  }
  fs::remove(log);
  EXPECT_EQ(digests->withLog(log), digests);
}

}  // namespace
}  // namespace platform::store::testing
