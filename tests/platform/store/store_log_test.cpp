// Which log beside the store file is applied at the open: the store's own, whatever moment a kill or a backup
// caught it at, and never another file's or an older copy's. Plain SQLite applies every log it finds; the store
// never shows less than that of its own data, and sets aside, with a word, what would damage it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/console.h"
#include "store_fixture.h"
#include "support/foreign_log.h"

namespace platform::store::testing {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// The store's files as they are at one moment, as a kill -9 or a backup then would take them.
using FilesAtAMoment = std::map<std::string, std::optional<std::string>>;  // by suffix; nullopt: none
const char* const kStoreFileSuffixes[] = {"", "-wal", "-shm"};

// A store holding the survey "North field", closed.
class StoreLogTest : public StoreTest {
 public:
  StoreLogTest() {
    insertSurvey("North field");
    save();
    close();
  }

  using StoreTest::folder;
  using StoreTest::open;
  using StoreTest::storeFile;

  void close() {
    context.reset();
    coordinator.reset();
  }

  std::string log() const { return storeFile.string() + "-wal"; }

  std::vector<std::string> titles() {
    std::vector<std::string> found;
    for (const auto& survey : fetchAll("Survey")) found.push_back(survey->text("title").value_or(""));
    std::sort(found.begin(), found.end());
    return found;
  }

  // The files of the folder whose names tell they were set aside.
  std::vector<std::string> setAside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const auto name = entry.path().filename().string();
      if (name.find(".damaged-") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  FilesAtAMoment filesNow() const {
    FilesAtAMoment files;
    for (const char* suffix : kStoreFileSuffixes) {
      const fs::path file = storeFile.string() + suffix;
      files[suffix] = fs::exists(file) ? std::optional(fileContent(file)) : std::nullopt;
    }
    return files;
  }

  // Closes the store, then puts the files back as they were at the moment (those the moment names).
  void putBack(const FilesAtAMoment& moment) {
    close();
    for (const auto& [suffix, content] : moment) {
      const fs::path file = storeFile.string() + suffix;
      if (content) {
        writeFile(file, *content);
      } else {
        fs::remove(file);
      }
    }
  }
  // A kill -9 at the moment: the store's files as they were then, all of them.
  void killedAt(const FilesAtAMoment& moment) { putBack(moment); }

  std::shared_ptr<ManagedObject> survey() { return fetchAll("Survey").at(0); }

  // Renames the survey and saves, with a large layout of the title's own so that the log fills within a few
  // hundred saves (SQLite leaves pages whose bytes stay the same out of the log).
  void saveTitle(const std::string& title) {
    auto surveyNow = survey();
    surveyNow->setText("title", title);
    surveyNow->setData("layout", std::vector<std::uint8_t>(
                                     20000, static_cast<std::uint8_t>(std::hash<std::string>{}(title))));
    save();
  }

  // Adds a survey with a large layout of its own.
  void saveNewSurvey(const std::string& title) {
    auto added = insertSurvey(title);
    added->setData("layout", std::vector<std::uint8_t>(
                                 20000, static_cast<std::uint8_t>(std::hash<std::string>{}(title))));
    save();
  }

  // Opens the store with the console captured: its lines.
  std::vector<std::string> openTold() {
    console::beginCapture();
    open();
    return console::endCapture();
  }

  std::string integrity() const { return SecondConnection(storeFile).value("PRAGMA integrity_check"); }

  std::size_t pageSize() const { return std::stoull(SecondConnection(storeFile).value("PRAGMA page_size")); }
};

// The store file as a checkpoint of the moment's log makes it, made by plain SQLite on a copy.
std::string checkpointed(const FilesAtAMoment& moment, const fs::path& scratch) {
  fs::create_directories(scratch);
  const fs::path copy = scratch / "Copy.sqlite";
  writeFile(copy, moment.at("").value());
  writeFile(copy.string() + "-wal", moment.at("-wal").value_or(""));
  fs::remove(copy.string() + "-shm");
  {
    SecondConnection connection(copy);
    connection.keepLogOnClose();
    connection.rows("PRAGMA wal_checkpoint(FULL)");
  }
  return fileContent(copy);
}

// Whether the page at `at` differs between the two files (a page one of them lacks differs).
bool pageDiffers(const std::string& before, const std::string& after, std::size_t at, std::size_t pageSize) {
  if (at >= before.size() || at >= after.size()) return true;
  return before.compare(at, pageSize, after, at, pageSize) != 0;
}

// The file `before` with its first pages as in `after`, up to and with the `pages`-th page that differs: a
// checkpoint writes the log's pages in the order of their numbers, and a kill can stop it at any of them.
std::string writtenUpTo(const std::string& before, const std::string& after, std::size_t pageSize,
                        std::size_t pages) {
  std::size_t end = 0;
  for (std::size_t differing = 0; end < after.size() && differing < pages; end += pageSize) {
    if (pageDiffers(before, after, end, pageSize)) ++differing;
  }
  std::string file = after.substr(0, end);
  if (before.size() > end) file += before.substr(end);
  return file;
}

std::size_t pagesThatDiffer(const std::string& before, const std::string& after, std::size_t pageSize) {
  std::size_t differing = 0;
  for (std::size_t at = 0; at < after.size(); at += pageSize)
    if (pageDiffers(before, after, at, pageSize)) ++differing;
  return differing;
}

// ----- What plain SQLite shows whole, the store shows whole, and what would damage the store is told -----

struct OpenCase {
  const char* name;
  // Leaves the store closed, its files as the case puts them; gives the titles the open must show.
  std::function<std::vector<std::string>(StoreLogTest&)> arrange;
  bool logSetAside = false;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.name;
}

class StoreOpenTest : public StoreLogTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(StoreOpenTest, ShowsEveryValueOfItsOwnAndTellsWhatItSetsAside) {
  const std::vector<std::string> expected = GetParam().arrange(*this);
  const std::optional<std::string> log = fs::exists(this->log()) ? std::optional(fileContent(this->log())) : std::nullopt;
  const auto lines = openTold();
  EXPECT_EQ(titles(), expected);
  if (GetParam().logSetAside) {
    EXPECT_FALSE(setAside().empty());
    EXPECT_TRUE(fileContent(this->log() + ".damaged-1") == log) << "kept as it was";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Field.sqlite-wal.damaged-1"), std::string::npos) << lines[0];
  } else {
    EXPECT_TRUE(setAside().empty());
    EXPECT_TRUE(lines.empty());
  }
  close();
  EXPECT_EQ(integrity(), "ok");
}

// A backup of the store file, its log and index, taken while a checkpoint was cut off after `pages` of the
// log's pages (0: a `part` of them) were in the file, put back after the store had gone on.
std::vector<std::string> backupDuringACheckpoint(StoreLogTest& test, std::size_t pages, std::size_t part) {
  test.open();
  std::vector<std::string> titles{"North field"};
  for (int count = 1; count <= 10; ++count) {
    titles.push_back("survey " + std::to_string(count));
    test.saveNewSurvey(titles.back());
  }
  FilesAtAMoment backup = test.filesNow();
  const std::string full = checkpointed(backup, test.folder.path() / "scratch");
  const std::size_t pageSize = test.pageSize();
  const std::size_t differing = pagesThatDiffer(*backup.at(""), full, pageSize);
  backup[""] = writtenUpTo(*backup.at(""), full, pageSize, pages ? pages : differing / part);
  for (int count = 1; count <= 50; ++count) test.saveTitle("later " + std::to_string(count));
  test.close();
  test.open();
  test.saveTitle("latest");
  test.putBack(backup);
  std::sort(titles.begin(), titles.end());
  return titles;
}

// The store killed while its own log, restarted twice or more behind checkpoints in the session, held its
// last saves, with a record that an earlier build left beside it.
std::vector<std::string> earlierRecordBesideTheLiveLog(StoreLogTest& test, const std::string& record) {
  test.open();
  for (int count = 1; count <= 450; ++count) test.saveTitle("count " + std::to_string(count));
  test.killedAt(test.filesNow());
  writeFile(test.storeFile.string() + "-logid", record);
  return {"count 450"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreOpenTest,
    ::testing::Values(
        OpenCase{"aBackupDuringACheckpointWithOnePageWritten",
                 [](StoreLogTest& test) { return backupDuringACheckpoint(test, 1, 0); }},
        OpenCase{"aBackupDuringACheckpointWithThreePagesWritten",
                 [](StoreLogTest& test) { return backupDuringACheckpoint(test, 3, 0); }},
        OpenCase{"aBackupDuringACheckpointWithAQuarterWritten",
                 [](StoreLogTest& test) { return backupDuringACheckpoint(test, 0, 4); }},
        OpenCase{"aBackupDuringACheckpointWithHalfWritten",
                 [](StoreLogTest& test) { return backupDuringACheckpoint(test, 0, 2); }},
        OpenCase{"aBackupWhoseLogWasAlreadyWhollyInTheFile",
                 [](StoreLogTest& test) {
                   const auto titles = backupDuringACheckpoint(test, 0, 1);
                   return titles;
                 }},
        OpenCase{"anEarlierRecordOfItsFirstFormNamingOtherSalts",
                 [](StoreLogTest& test) {
                   return earlierRecordBesideTheLiveLog(test, "salts 00000007 0badcafe\n");
                 }},
        OpenCase{"anEarlierRecordSayingNoLog",
                 [](StoreLogTest& test) { return earlierRecordBesideTheLiveLog(test, "no log\n"); }},
        OpenCase{"anEarlierRecordOfItsLastFormNamingOtherSalts",
                 [](StoreLogTest& test) {
                   return earlierRecordBesideTheLiveLog(
                       test, "store log record 3\nlog 00000007 0badcafe on 0123456789abcdef0123456789abcdef\n");
                 }},
        OpenCase{"anOldStoreFilePutBackAloneAfterFortySessions",
                 [](StoreLogTest& test) {
                   const std::string oldFile = fileContent(test.storeFile);
                   for (int session = 1; session <= 40; ++session) {
                     test.open();
                     test.saveTitle("session " + std::to_string(session));
                     test.close();
                   }
                   test.open();
                   test.saveTitle("live");
                   FilesAtAMoment moment = test.filesNow();
                   moment[""] = oldFile;
                   test.killedAt(moment);
                   return std::vector<std::string>{"North field"};
                 },
                 true},
        OpenCase{"anotherStoresLogOnPagesFiveAndNineWithoutARecord",
                 [](StoreLogTest& test) {
                   test.open();
                   for (int count = 1; count <= 4; ++count) test.saveNewSurvey("survey " + std::to_string(count));
                   test.close();
                   fs::remove(test.storeFile.string() + "-logid");
                   writeFile(test.log(), ftq::testing::foreignLogWithoutFirstPage(test.folder.path(), 8));
                   return std::vector<std::string>{"North field", "survey 1", "survey 2", "survey 3",
                                                   "survey 4"};
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- Logs that are not the file's -----

TEST_F(StoreLogTest, AnotherFilesLogIsSetAsideAndTheStoreOpensWithoutIt) {
  const std::string stray = ftq::testing::foreignLog(folder.path());
  writeFile(log(), stray);

  const auto lines = openTold();
  EXPECT_EQ(titles(), std::vector<std::string>{"North field"});
  EXPECT_EQ(setAside(), std::vector<std::string>{"Field.sqlite-wal.damaged-1"});
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == stray) << "the stray log is kept as it was";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Field.sqlite-wal.damaged-1"), std::string::npos) << lines[0];

  // The store goes on as before; a stray log found later gets a name of its own.
  insertSurvey("South field");
  save();
  close();
  writeFile(log(), stray);
  open();
  EXPECT_EQ(titles(), (std::vector<std::string>{"North field", "South field"}));
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == stray);
  EXPECT_TRUE(fileContent(log() + ".damaged-2") == stray);
  close();
  EXPECT_EQ(integrity(), "ok");
}

// A log and its index go aside under one number that neither has taken: an index set aside earlier without
// its log keeps its name and its bytes.
TEST_F(StoreLogTest, AnEarlierSetAsideIsNeverWrittenOver) {
  const std::string stray = ftq::testing::foreignLog(folder.path());
  writeFile(storeFile.string() + "-shm.damaged-1", "an earlier index");
  writeFile(log(), stray);
  writeFile(storeFile.string() + "-shm", "the stray log's index");

  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"North field"});
  EXPECT_EQ(fileContent(storeFile.string() + "-shm.damaged-1"), "an earlier index");
  EXPECT_TRUE(fileContent(log() + ".damaged-2") == stray);
  EXPECT_EQ(fileContent(storeFile.string() + "-shm.damaged-2"), "the stray log's index");
}

TEST_F(StoreLogTest, ALogBesideAnEmptyStoreFileIsSetAsideNotDeleted) {
  const std::string stray = ftq::testing::foreignLog(folder.path());
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(storeFile.string() + suffix);
  writeFile(storeFile, "");
  writeFile(log(), stray);

  open();
  EXPECT_TRUE(titles().empty());
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == stray) << "the log is kept, not deleted";
}

// The open fails as it failed before, and the failed open changes neither the file nor its log.
TEST_F(StoreLogTest, AFileThatIsNoStoreWithoutTheLogEitherIsLeftAsItWasWithItsLog) {
  const std::string stray = ftq::testing::foreignLog(folder.path());
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(storeFile.string() + suffix);
  SecondConnection(storeFile).execute("CREATE TABLE notes (text VARCHAR)");
  writeFile(log(), stray);
  const std::string fileBefore = fileContent(storeFile);

  PersistentStoreCoordinator other(ObjectModel::load(modelFile("field.json")));
  auto error = other.addSQLiteStore(storeFile);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, errors::kFileReadCorruptFile);
  EXPECT_TRUE(fileContent(storeFile) == fileBefore) << "the file is not written";
  EXPECT_TRUE(fileContent(log()) == stray) << "the log is where it was";
  EXPECT_TRUE(setAside().empty());
}

// The store's own bookkeeping: its entities with their largest keys, and its identity.
std::vector<std::vector<std::string>> bookkeeping(const fs::path& store) {
  auto rows = SecondConnection(store).rows("SELECT Z_ENT, Z_NAME, Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT");
  rows.push_back(SecondConnection(store).column("SELECT Z_UUID || length(Z_PLIST) FROM Z_METADATA"));
  return rows;
}

// A log that is not the one the store wrote last: another store's, or an older copy of this store's own.
// Applied, it would destroy or roll back records; it is set aside.
struct StrayLogCase {
  const char* name;
  // Leaves the store closed and gives the stray log.
  std::function<std::string(StoreLogTest&)> strayLog;
  std::vector<std::string> titles;  // found after the open
};

void PrintTo(const StrayLogCase& c, std::ostream* out) {
  *out << c.name;
}

class StrayLogTest : public StoreLogTest, public ::testing::WithParamInterface<StrayLogCase> {};

TEST_P(StrayLogTest, IsSetAsideAndEveryRecordStays) {
  const auto bookkeepingBefore = bookkeeping(storeFile);  // the cases change titles only
  const std::string stray = GetParam().strayLog(*this);
  writeFile(log(), stray);

  const auto lines = openTold();
  EXPECT_EQ(titles(), GetParam().titles);
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == stray) << "the stray log is kept as it was";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Field.sqlite-wal.damaged-1"), std::string::npos) << lines[0];
  close();
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(bookkeeping(storeFile), bookkeepingBefore);
}

// Another store of the same model on another device, whose last action (by another program) changed one value.
std::string anotherStoresLog(StoreLogTest& test) {
  const fs::path other = test.folder.path() / "other" / "Field.sqlite";
  {
    auto coordinator =
        std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    if (auto error = coordinator->addSQLiteStore(other)) throw std::runtime_error(error->description());
    ManagedObjectContext context(coordinator);
    context.insertNewObject("Survey")->setText("title", "Other device");
    if (auto error = context.save()) throw std::runtime_error(error->description());
  }
  SecondConnection connection(other);
  connection.keepLogOnClose();
  connection.execute("UPDATE ZSURVEY SET ZTITLE = 'Other device, one key later'");
  return fileContent(other.string() + "-wal");
}

// Another store of the same model, killed after a save: its log begins with its own stamp.
std::string anotherStoresStampedLog(StoreLogTest& test) {
  const fs::path other = test.folder.path() / "other" / "Field.sqlite";
  const auto saveTitle = [&](const std::string& title) {
    auto coordinator =
        std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    if (auto error = coordinator->addSQLiteStore(other)) throw std::runtime_error(error->description());
    ManagedObjectContext context(coordinator);
    auto surveys = context.fetch(FetchRequest{"Survey"});
    auto survey = surveys.empty() ? context.insertNewObject("Survey") : surveys.at(0);
    survey->setText("title", title);
    if (auto error = context.save()) throw std::runtime_error(error->description());
    return fileContent(other.string() + "-wal");
  };
  saveTitle("Other device");
  return saveTitle("Other device, one key later");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrayLogTest,
    ::testing::Values(StrayLogCase{"anotherFilesLogWithoutPageOne",
                                   [](StoreLogTest& test) {
                                     return ftq::testing::foreignLogWithoutFirstPage(test.folder.path());
                                   },
                                   {"North field"}},
                      StrayLogCase{"anotherStoresLogWithoutPageOne", anotherStoresLog, {"North field"}},
                      StrayLogCase{"anotherStoresStampedLog", anotherStoresStampedLog, {"North field"}},
                      StrayLogCase{"olderCopyOfTheLog",
                                   [](StoreLogTest& test) {
                                     test.open();
                                     test.saveTitle("first count");
                                     const std::string older = fileContent(test.log());
                                     test.saveTitle("second count");
                                     test.close();
                                     return older;
                                   },
                                   {"second count"}},
                      StrayLogCase{"olderCopyOfTheLogAfterTwoCheckpoints",
                                   [](StoreLogTest& test) {
                                     test.open();
                                     test.saveTitle("first count");
                                     const std::string older = fileContent(test.log());
                                     for (int count = 1; count <= 450; ++count)
                                       test.saveTitle("count " + std::to_string(count));
                                     test.close();
                                     return older;
                                   },
                                   {"count 450"}},
                      // Kept from a crash: the store was killed with the log holding the first count, started
                      // again (applying it) and saved the second, killed again, and started once more before
                      // it was killed the third time, leaving a log that held nothing of its own yet.
                      StrayLogCase{"olderCopyKeptFromACrash",
                                   [](StoreLogTest& test) {
                                     test.open();
                                     test.saveTitle("first count");
                                     const std::string older = fileContent(test.log());
                                     test.killedAt(test.filesNow());
                                     test.open();
                                     test.saveTitle("second count");
                                     test.killedAt(test.filesNow());
                                     test.open();
                                     test.killedAt(test.filesNow());
                                     return older;
                                   },
                                   {"second count"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- The store's own log, whatever moment a kill caught it at -----

// The titles the store file shows alone, without any log: what plain SQLite reads from a copy of it.
std::vector<std::string> titlesOfTheFileAlone(const std::string& file, const fs::path& scratch) {
  fs::create_directories(scratch);
  const fs::path copy = scratch / "Alone.sqlite";
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(copy.string() + suffix);
  writeFile(copy, file);
  auto found = SecondConnection(copy).column("SELECT ZTITLE FROM ZSURVEY");
  std::sort(found.begin(), found.end());
  return found;
}

// Moments a kill -9 leaves the store's files in, made from what the store wrote, and what the next open shows
// of each: every save it acknowledged, nothing set aside, the file whole.
TEST_F(StoreLogTest, AfterAKillAtAnyMomentTheStoresOwnLogIsApplied) {
  struct Moment {
    std::string name;
    FilesAtAMoment files;
    std::vector<std::string> titles;
  };
  std::vector<Moment> moments;
  const std::size_t pageSize = this->pageSize();
  const fs::path scratch = folder.path() / "scratch";

  open();
  saveTitle("first save");
  moments.push_back({"rightAfterTheFirstCommitOfAFreshLog", filesNow(), {"first save"}});
  for (int count = 1; count <= 5; ++count) saveTitle("count " + std::to_string(count));
  const FilesAtAMoment typing = filesNow();
  moments.push_back({"inTheMiddleOfTyping", typing, {"count 5"}});
  {
    // The checkpoint that another program ran, or the store's own (whose seal is one commit more), cut off
    // half way, written whole, and written whole into a file cut in the middle of a page.
    const std::string full = checkpointed(typing, scratch);
    FilesAtAMoment halfWay = typing;
    halfWay[""] = writtenUpTo(*typing.at(""), full, pageSize, pagesThatDiffer(*typing.at(""), full, pageSize) / 2);
    moments.push_back({"halfWayThroughACheckpoint", halfWay, {"count 5"}});
    FilesAtAMoment written = typing;
    written[""] = full;
    moments.push_back({"afterACheckpointBeforeTheLogWasEmptied", written, {"count 5"}});
    FilesAtAMoment cut = halfWay;
    cut[""] = halfWay.at("")->substr(0, halfWay.at("")->size() - pageSize / 2);
    if (cut.at("")->size() % pageSize != 0)
      moments.push_back({"aStoreFileWhoseLengthIsNoWholeNumberOfPages", cut, {"count 5"}});
  }
  for (int count = 6; count <= 450; ++count) saveTitle("count " + std::to_string(count));
  moments.push_back({"afterTwoCheckpointsInOneSession", filesNow(), {"count 450"}});
  {
    // The next save began a log afresh: its header was torn before its first frame held.
    FilesAtAMoment beforeTheLog = filesNow();
    close();
    const FilesAtAMoment closed = filesNow();
    open();
    saveTitle("in a torn log");
    FilesAtAMoment torn = filesNow();
    torn[""] = closed.at("");
    torn["-wal"]->replace(16, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");
    moments.push_back({"aLogWhoseHeaderIsTorn", torn, {"count 450"}});
    FilesAtAMoment afterTheOpensCheckpoint = beforeTheLog;
    afterTheOpensCheckpoint["-wal"] = std::string();
    afterTheOpensCheckpoint[""] = closed.at("");
    moments.push_back({"anEmptiedLogBeforeItsFirstCommit", afterTheOpensCheckpoint, {"count 450"}});
  }
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    killedAt(moment.files);
    const auto lines = openTold();
    EXPECT_EQ(titles(), moment.titles);
    EXPECT_TRUE(setAside().empty());
    EXPECT_TRUE(lines.empty());
    saveTitle("after the open");
    killedAt(filesNow());
    open();
    EXPECT_EQ(titles(), std::vector<std::string>{"after the open"});
    close();
    EXPECT_EQ(integrity(), "ok");
  }
}

// ----- Backups put back -----

// Backups of the store taken at every kind of moment, put back whole, the file alone or the log alone, after
// the store went on (checkpoints, a close, another session killed with its log): whole, a backup is
// applied as SQLite alone would apply it; the file alone opens as it was, the live log set aside; the log
// alone is set aside beside the file it does not belong to.
TEST_F(StoreLogTest, BackupsPutBackWholeFileOnlyOrLogOnly) {
  struct Backup {
    std::string name;
    FilesAtAMoment files;
    std::vector<std::string> titles;  // whole
    bool fileAloneIsWhole = true;
  };
  std::vector<Backup> backups;
  const fs::path scratch = folder.path() / "scratch";
  open();
  saveTitle("after the first save");
  backups.push_back({"afterTheFirstSave", filesNow(), {"after the first save"}});
  for (int count = 1; count <= 300; ++count) saveTitle("count " + std::to_string(count));
  backups.push_back({"afterACheckpoint", filesNow(), {"count 300"}});
  {
    const FilesAtAMoment typing = filesNow();
    const std::string full = checkpointed(typing, scratch);
    FilesAtAMoment halfWay = typing;
    halfWay[""] = writtenUpTo(*typing.at(""), full, pageSize(), 2);
    backups.push_back({"duringACheckpoint", halfWay, {"count 300"}, false});
  }
  close();
  backups.push_back({"closed", filesNow(), {"count 300"}});
  // The store goes on.
  open();
  for (int count = 1; count <= 200; ++count) saveTitle("later " + std::to_string(count));
  close();
  open();
  saveTitle("latest");
  const FilesAtAMoment live = filesNow();
  close();

  for (const auto& backup : backups) {
    SCOPED_TRACE(backup.name);
    {
      SCOPED_TRACE("whole");
      killedAt(live);
      putBack(backup.files);
      const auto lines = openTold();
      EXPECT_EQ(titles(), backup.titles);
      EXPECT_TRUE(lines.empty());
      EXPECT_TRUE(setAside().empty());
      close();
      EXPECT_EQ(integrity(), "ok");
    }
    if (backup.fileAloneIsWhole) {
      SCOPED_TRACE("the file only");
      killedAt(live);
      putBack({{"", backup.files.at("")}});
      open();
      EXPECT_EQ(titles(), titlesOfTheFileAlone(*backup.files.at(""), scratch));
      EXPECT_EQ(coordinator->logsSetAside().size(), 1u);
      close();
      EXPECT_EQ(integrity(), "ok");
    }
    if (backup.files.at("-wal") && !backup.files.at("-wal")->empty()) {
      SCOPED_TRACE("the log only");
      killedAt(live);
      putBack({{"-wal", backup.files.at("-wal")}, {"-shm", backup.files.at("-shm")}});
      open();
      EXPECT_EQ(titles(), titlesOfTheFileAlone(*live.at(""), scratch));
      EXPECT_EQ(coordinator->logsSetAside().size(), 1u);
      close();
      EXPECT_EQ(integrity(), "ok");
    }
    for (const auto& entry : fs::directory_iterator(folder.path()))
      if (entry.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(entry.path());
  }
}

TEST_F(StoreLogTest, ABackupCopiedIntoAContainerThatRanBeforeIsAppliedWhole) {
  // The backup comes from another device's store, which had the survey "From the other device" only in its
  // log when it was taken.
  const fs::path other = folder.path() / "other" / "Field.sqlite";
  FilesAtAMoment backup;
  {
    auto otherCoordinator =
        std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    ASSERT_FALSE(otherCoordinator->addSQLiteStore(other));
    ManagedObjectContext otherContext(otherCoordinator);
    otherContext.insertNewObject("Survey")->setText("title", "From the other device");
    ASSERT_FALSE(otherContext.save());
    for (const char* suffix : {"", "-wal", "-shm"}) backup[suffix] = fileContent(other.string() + suffix);
  }
  // This container's store ran before.
  open();
  saveTitle("this device");
  killedAt(backup);

  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"From the other device"});
  EXPECT_TRUE(setAside().empty());
}

// Two containers whose live logs were swapped: each store opens as its file was, the other's log set aside.
TEST_F(StoreLogTest, TwoContainersSwappingTheirLogsSetEachOthersAside) {
  const fs::path otherFile = folder.path() / "other" / "Field.sqlite";
  {
    auto otherCoordinator =
        std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    ASSERT_FALSE(otherCoordinator->addSQLiteStore(otherFile));
    ManagedObjectContext otherContext(otherCoordinator);
    otherContext.insertNewObject("Survey")->setText("title", "Other field");
    ASSERT_FALSE(otherContext.save());
  }
  const auto killedWithALog = [&](const fs::path& file, const std::string& title) {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    if (auto error = coordinator->addSQLiteStore(file)) throw std::runtime_error(error->description());
    ManagedObjectContext context(coordinator);
    context.fetch(FetchRequest{"Survey"}).at(0)->setText("title", title);
    if (auto error = context.save()) throw std::runtime_error(error->description());
    std::map<std::string, std::string> files;
    for (const char* suffix : {"", "-wal", "-shm"}) files[suffix] = fileContent(file.string() + suffix);
    return files;
  };
  auto mine = killedWithALog(storeFile, "North field, typed on");
  auto theirs = killedWithALog(otherFile, "Other field, typed on");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    writeFile(storeFile.string() + suffix, mine[suffix]);
    writeFile(otherFile.string() + suffix, theirs[suffix]);
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    writeFile(storeFile.string() + suffix, theirs[suffix]);
    writeFile(otherFile.string() + suffix, mine[suffix]);
  }
  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"North field"});
  EXPECT_EQ(coordinator->logsSetAside().size(), 1u);
  close();
  EXPECT_EQ(integrity(), "ok");
  PersistentStoreCoordinator other(ObjectModel::load(modelFile("field.json")));
  ASSERT_FALSE(other.addSQLiteStore(otherFile));
  EXPECT_EQ(other.logsSetAside().size(), 1u);
}

// ----- A store an earlier build wrote -----

// An earlier build's store: a file without the stamp, the table in which that build kept the file each log
// began on, its own log (left by a crash) holding the last saves, and beside them the record that build kept,
// in any of its forms or none. It opens with every value it had, as plain SQLite shows them; the next save
// stamps it, and what that build kept beside and in the store goes.
TEST_F(StoreLogTest, AStoreAnEarlierBuildWroteOpensWithEveryValueItHad) {
  const std::string closedStore = fileContent(storeFile);
  const std::vector<std::pair<const char*, std::optional<std::string>>> records = {
      {"none", std::nullopt},
      {"itsFirstForm", "salts 00000007 0badcafe\n"},
      {"itsFirstFormSayingNoLog", "no log\n"},
      {"wholeFileFingerprints", "store log record 2\nno log on 0123456789abcdef0123456789abcdef\n"},
      {"pageDigests",
       "store log record 3\nlog 00000007 0badcafe on 0123456789abcdef0123456789abcdef\nend 63 "
       "0123456789abcdef0123456789abcdef\n"},
  };
  for (const bool logTouchesPageOne : {false, true}) {
    for (const auto& [form, record] : records) {
      SCOPED_TRACE(std::string(form) + (logTouchesPageOne ? ", its log holding page 1" : ""));
      for (const char* suffix : {"-wal", "-shm", "-logid"}) fs::remove(storeFile.string() + suffix);
      writeFile(storeFile, closedStore);
      {
        SecondConnection earlierBuild(storeFile);
        earlierBuild.execute("PRAGMA user_version = 0; PRAGMA application_id = 0");
        earlierBuild.execute("CREATE TABLE Z_LOGSTART (Z_ID INTEGER PRIMARY KEY, Z_FILE VARCHAR)");
      }
      {
        SecondConnection earlierBuild(storeFile);
        earlierBuild.keepLogOnClose();
        if (logTouchesPageOne) earlierBuild.execute("INSERT INTO Z_LOGSTART VALUES (1, 'a file')");
        earlierBuild.execute("UPDATE ZSURVEY SET ZTITLE = 'North field, typed on'");
        earlierBuild.execute("INSERT INTO ZSURVEY (Z_PK, Z_ENT, Z_OPT, ZTITLE) VALUES (7, 1, 1, 'West field')");
      }
      if (record) writeFile(storeFile.string() + "-logid", *record);
      const auto lines = openTold();
      EXPECT_EQ(titles(), (std::vector<std::string>{"North field, typed on", "West field"}));
      EXPECT_TRUE(lines.empty());
      EXPECT_TRUE(setAside().empty());
      EXPECT_FALSE(fs::exists(storeFile.string() + "-logid"));
      insertSurvey("South field");
      save();
      killedAt(filesNow());
      open();
      EXPECT_EQ(titles(), (std::vector<std::string>{"North field, typed on", "South field", "West field"}));
      close();
      EXPECT_EQ(integrity(), "ok");
      EXPECT_TRUE(SecondConnection(storeFile).column("SELECT name FROM sqlite_master WHERE name = 'Z_LOGSTART'").empty());
    }
  }
}

}  // namespace
}  // namespace platform::store::testing
