#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/foundation/console.h"
#include "platform/store/log_identity.h"
#include "store_fixture.h"
#include "support/file_permissions.h"
#include "support/foreign_log.h"
#include "support/immutable_file.h"

namespace platform::store::testing {
namespace {

namespace fs = std::filesystem;

std::string fileContent(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// "name type" for each column of a table, in order.
std::vector<std::string> columnsOf(const SecondConnection& connection, const std::string& table) {
  std::vector<std::string> columns;
  for (const auto& row : connection.rows("PRAGMA table_info(" + table + ")"))
    columns.push_back(row[1] + " " + row[2]);
  return columns;
}

using StoreFileTest = StoreTest;

TEST_F(StoreFileTest, TablesAreLaidOutAsThePlatformLaysThemOut) {
  SecondConnection connection(storeFile);
  EXPECT_EQ(
      connection.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
      (std::vector<std::string>{"ZPLOT", "ZREADING", "ZSURVEY", "ZTARGET", "Z_METADATA", "Z_PRIMARYKEY"}));
  EXPECT_EQ(
      columnsOf(connection, "ZSURVEY"),
      (std::vector<std::string>{"Z_PK INTEGER", "Z_ENT INTEGER", "Z_OPT INTEGER", "ZTITLE VARCHAR",
                                "ZSTARTED TIMESTAMP", "ZLOCKED INTEGER", "ZLAYOUT BLOB", "ZPLOTCOUNT INTEGER",
                                "ZREVISION INTEGER", "ZSERIAL INTEGER", "ZAREA FLOAT"}));
  // A to-one relationship is a column holding the owner's key, with an index; a to-many has no column.
  EXPECT_EQ(
      columnsOf(connection, "ZPLOT"),
      (std::vector<std::string>{"Z_PK INTEGER", "Z_ENT INTEGER", "Z_OPT INTEGER", "ZLABEL VARCHAR",
                                "ZNUMBER INTEGER", "ZEDITED INTEGER", "ZNOTE VARCHAR", "ZSURVEY INTEGER"}));
  EXPECT_EQ(connection.column("SELECT name FROM pragma_index_list('ZREADING')"),
            std::vector<std::string>{"ZREADING_ZPLOT_INDEX"});
  EXPECT_EQ(connection.column("SELECT name FROM pragma_index_info('ZREADING_ZPLOT_INDEX')"),
            std::vector<std::string>{"ZPLOT"});
  EXPECT_EQ(
      columnsOf(connection, "Z_PRIMARYKEY"),
      (std::vector<std::string>{"Z_ENT INTEGER", "Z_NAME VARCHAR", "Z_SUPER INTEGER", "Z_MAX INTEGER"}));
  EXPECT_EQ(columnsOf(connection, "Z_METADATA"),
            (std::vector<std::string>{"Z_VERSION INTEGER", "Z_UUID VARCHAR(255)", "Z_PLIST BLOB"}));
  EXPECT_EQ(connection.rows("SELECT Z_ENT, Z_NAME, Z_SUPER, Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT"),
            (std::vector<std::vector<std::string>>{{"1", "Survey", "0", "0"},
                                                   {"2", "Plot", "0", "0"},
                                                   {"3", "Reading", "0", "0"},
                                                   {"4", "Target", "0", "0"}}));
  EXPECT_EQ(connection.value("SELECT COUNT(*) FROM Z_METADATA WHERE Z_VERSION = 1 AND length(Z_UUID) = 36"),
            "1");
  EXPECT_EQ(connection.value("PRAGMA journal_mode"), "wal");
}

TEST_F(StoreFileTest, ChangesStayPendingUntilSavedThenAllAreWrittenWithKeysAndEntityNumbers) {
  auto survey = insertSurveyTree("North field", 2, 3);
  SecondConnection connection(storeFile);
  EXPECT_TRUE(context->hasChanges());
  for (const char* table : {"ZSURVEY", "ZPLOT", "ZREADING"}) EXPECT_EQ(connection.count(table), 0) << table;

  save();
  EXPECT_FALSE(context->hasChanges());
  EXPECT_FALSE(survey->isInserted());
  EXPECT_EQ(connection.rows("SELECT Z_PK, Z_ENT, Z_OPT, ZTITLE, ZLOCKED, ZAREA FROM ZSURVEY"),
            (std::vector<std::vector<std::string>>{{"1", "1", "1", "North field", "0", "1.5"}}));
  EXPECT_EQ(connection.column("SELECT Z_PK || ':' || ZSURVEY FROM ZPLOT ORDER BY Z_PK"),
            (std::vector<std::string>{"1:1", "2:1"}));
  EXPECT_EQ(connection.value("SELECT COUNT(*) FROM ZREADING WHERE Z_ENT = 3 AND ZPLOT IN (1, 2)"), "6");
  EXPECT_EQ(connection.column("SELECT Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT"),
            (std::vector<std::string>{"1", "2", "6", "0"}));
  EXPECT_TRUE(fs::exists(storeFile.string() + "-wal"));
  EXPECT_TRUE(fs::exists(storeFile.string() + "-shm"));
}

TEST_F(StoreFileTest, SaveWritesOnlyWhatChangedAndCountsChangesInZOpt) {
  auto first = insertSurvey("first");
  auto second = insertSurvey("second");
  save();

  second->setText("title", "first");  // equal to another row's value, but a change of this one
  first->setText("title", "first");   // equal to its own value: no change
  EXPECT_FALSE(first->isUpdated());
  EXPECT_TRUE(second->isUpdated());
  save();
  second->setInteger("serial", 7);
  save();

  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.column("SELECT Z_OPT FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"1", "3"}));
  EXPECT_FALSE(context->hasChanges());
  EXPECT_FALSE(context->save());  // nothing to do
}

TEST_F(StoreFileTest, AnUpdateWritesTheOwnerColumnOnlyWhenTheOwnerChanged) {
  auto survey = insertSurvey("first");
  auto other = insertSurvey("second");
  auto plot = insertPlot(survey, 1);
  save();
  // Each write of a plot's owner column (which rewrites its index entry too) leaves a line in a log.
  SecondConnection connection(storeFile);
  connection.execute("CREATE TABLE OWNER_WRITES (PLOT INTEGER, OWNER INTEGER)");
  connection.execute(
      "CREATE TRIGGER OWNER_WRITTEN AFTER UPDATE OF ZSURVEY ON ZPLOT "
      "BEGIN INSERT INTO OWNER_WRITES VALUES (new.Z_PK, new.ZSURVEY); END");

  plot->setText("note", "wet");
  save();
  EXPECT_EQ(connection.value("SELECT COUNT(*) FROM OWNER_WRITES"), "0");
  plot->setToOne("survey", other);
  save();
  plot->setText("note", "dry");
  save();
  EXPECT_EQ(connection.rows("SELECT PLOT, OWNER FROM OWNER_WRITES"),
            (std::vector<std::vector<std::string>>{{"1", "2"}}));
  EXPECT_EQ(connection.rows("SELECT ZNOTE, ZSURVEY FROM ZPLOT"),
            (std::vector<std::vector<std::string>>{{"dry", "2"}}));
}

TEST_F(StoreFileTest, EveryTypeSurvivesAReopen) {
  const platform::Date started = platform::Date::fromReferenceDate(781'234'567.25);
  {
    auto survey = insertSurvey("Ährenfeld \"West\" 'B' % _");
    survey->setDate("started", started);
    survey->setBoolean("locked", true);
    survey->setData("layout", std::vector<std::uint8_t>{0, 1, 255, 0});
    survey->setInteger("plotCount", 2'000'000'000);
    survey->setInteger("revision", -32768);
    survey->setInteger("serial", 9'007'199'254'740'993);
    survey->setReal("area", 0.1);
    auto empty = insertSurvey("");
    empty->setData("layout", std::vector<std::uint8_t>{});
    empty->setReal("area", std::nullopt);
    save();
  }
  reopen();
  auto surveys = context->fetch(FetchRequest{"Survey", {}, {{"title"}}});
  ASSERT_EQ(surveys.size(), 2u);
  const auto& empty = surveys[0];
  const auto& survey = surveys[1];
  EXPECT_EQ(survey->text("title"), "Ährenfeld \"West\" 'B' % _");
  EXPECT_EQ(survey->date("started"), started);
  EXPECT_EQ(survey->boolean("locked"), true);
  EXPECT_EQ(survey->data("layout"), (std::vector<std::uint8_t>{0, 1, 255, 0}));
  EXPECT_EQ(survey->integer("plotCount"), 2'000'000'000);
  EXPECT_EQ(survey->integer("revision"), -32768);
  EXPECT_EQ(survey->integer("serial"), 9'007'199'254'740'993);
  EXPECT_EQ(survey->real("area"), 0.1);
  EXPECT_EQ(empty->text("title"), "");
  EXPECT_EQ(empty->data("layout"), std::vector<std::uint8_t>{});  // an empty blob is not absent
  EXPECT_EQ(empty->real("area"), std::nullopt);
  EXPECT_EQ(empty->date("started"), std::nullopt);
  EXPECT_FALSE(survey->isUpdated());
}

// A large save writes its rows many to a statement: each row, its values differing from its neighbours' and
// some absent, is stored as it was made, whatever its place among them.
TEST_F(StoreFileTest, EveryRowOfALargeSaveIsStoredWithItsOwnValues) {
  constexpr int kSurveys = 150;
  constexpr int kPlots = 7;
  constexpr int kReadings = 1000;
  std::vector<std::vector<std::string>> surveyRows;
  for (int i = 1; i <= kSurveys; ++i) {
    const std::string title = "survey " + std::to_string(i);
    auto survey = insertSurvey(title);
    if (i % 3 != 0) survey->setData("layout", std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
    survey->setInteger("serial", i * 1000);
    survey->setReal("area", i % 2 == 1 ? std::optional<double>(i + 0.5) : std::nullopt);
    survey->setBoolean("locked", i % 5 == 0);
    char layout[8];
    std::snprintf(layout, sizeof layout, "X'%02X'", i);
    surveyRows.push_back({std::to_string(i), "1", "1", title, i % 3 != 0 ? layout : "NULL",
                          std::to_string(i * 1000), i % 2 == 1 ? std::to_string(i) + ".5" : "NULL",
                          i % 5 == 0 ? "1" : "0"});
  }
  std::vector<std::shared_ptr<ManagedObject>> plots;
  for (int p = 1; p <= kPlots; ++p) plots.push_back(insertPlot(nullptr, p));
  std::vector<std::vector<std::string>> readingRows;
  for (int r = 1; r <= kReadings; ++r) {
    auto reading = insertReading(plots[r % kPlots], "v" + std::to_string(r));
    if (r % 2 == 0) reading->setText("index", std::to_string(r / 2));
    readingRows.push_back({std::to_string(r), "3", r % 2 == 0 ? std::to_string(r / 2) : "NULL",
                           "v" + std::to_string(r), std::to_string(r % kPlots + 1)});
  }
  save();

  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.rows("SELECT Z_PK, Z_ENT, Z_OPT, ZTITLE, quote(ZLAYOUT), ZSERIAL, ZAREA, ZLOCKED "
                            "FROM ZSURVEY ORDER BY Z_PK"),
            surveyRows);
  EXPECT_EQ(connection.rows("SELECT Z_PK, Z_ENT, ZINDEX, ZVALUE, ZPLOT FROM ZREADING ORDER BY Z_PK"),
            readingRows);
  EXPECT_EQ(connection.column("SELECT Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT"),
            (std::vector<std::string>{"150", "7", "1000", "0"}));
}

TEST_F(StoreFileTest, DatesAreStoredAsSecondsSince2001) {
  insertSurvey("dated")->setDate("started", platform::Date{978'307'200.0 + 86'400.5});
  save();
  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.rows("SELECT typeof(ZSTARTED), ZSTARTED FROM ZSURVEY"),
            (std::vector<std::vector<std::string>>{{"real", "86400.5"}}));
}

TEST_F(StoreFileTest, KeysGoOnFromTheStoredMaximumAfterAReopen) {
  insertSurvey("a");
  insertSurvey("b");
  context->deleteObject(insertSurvey("forgotten"));
  save();
  reopen();
  auto next = insertSurvey("c");
  EXPECT_EQ(next->objectID().primaryKey, 4);  // key 3 was handed out, if never saved
  save();
  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.value("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = 'Survey'"), "4");
}

TEST_F(StoreFileTest, AFailedSaveWritesNothingAndKeepsTheChangesPending) {
  auto kept = insertSurvey("kept");
  save();
  kept->setText("title", "changed");
  auto survey = insertSurveyTree("refused", 1, 2);
  SecondConnection connection(storeFile);
  connection.execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON ZREADING BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto error = context->save();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, "NSCocoaErrorDomain");
  EXPECT_EQ(error->code, errors::kPersistentStoreSave);
  ASSERT_TRUE(error->underlying);
  EXPECT_NE(error->underlying->localizedDescription().find("refused"), std::string::npos);
  EXPECT_EQ(connection.count("ZSURVEY"), 1);
  EXPECT_EQ(connection.count("ZPLOT"), 0);
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY"), std::vector<std::string>{"kept"});
  EXPECT_TRUE(context->hasChanges());
  EXPECT_TRUE(survey->isInserted());

  connection.execute("DROP TRIGGER refuse");
  save();
  EXPECT_EQ(connection.count("ZREADING"), 2);
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"changed", "refused"}));
  EXPECT_EQ(connection.column("SELECT Z_OPT FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(connection.value("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = 'Reading'"), "2");

  // A save of one changed object alone, its one statement its own transaction, is refused the same way.
  connection.execute(
      "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON ZSURVEY BEGIN SELECT RAISE(ABORT, 'refused'); END");
  kept->setText("title", "changed again");
  ASSERT_TRUE(context->save());
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"changed", "refused"}));
  EXPECT_TRUE(context->hasChanges());
  connection.execute("DROP TRIGGER refuseUpdate");
  save();
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"changed again", "refused"}));
}

TEST_F(StoreFileTest, AnAbsentRequiredValueRefusesTheSave) {
  insertSurvey("fine");
  insertSurvey("unlocked")->setBoolean("locked", std::nullopt);
  auto error = context->save();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, errors::kValidationMissingMandatoryProperty);
  EXPECT_EQ(error->userInfo.at("NSValidationErrorKey"), "locked");
  EXPECT_EQ(SecondConnection(storeFile).count("ZSURVEY"), 0);
}

TEST(StoreFileOpenTest, AMissingFileAndFolderAreCreated) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "Documents" / "New.sqlite";
  PersistentStoreCoordinator coordinator(ObjectModel::load(modelFile("field.json")));
  EXPECT_FALSE(coordinator.addSQLiteStore(file));
  EXPECT_EQ(coordinator.storeURL(), file);
  EXPECT_EQ(SecondConnection(file).count("ZSURVEY"), 0);
  EXPECT_TRUE(coordinator.addSQLiteStore(file));  // one store per coordinator
}

TEST(StoreFileOpenTest, TheStoreAndItsJournalAreTheOwnersOnly) {
  ScopedUmask openMask(0);
  TemporaryFolder folder;
  const fs::path file = folder.path() / "Records.sqlite";
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
  ASSERT_FALSE(coordinator->addSQLiteStore(file));
  ManagedObjectContext context(coordinator);
  auto survey = context.insertNewObject("Survey");
  survey->setText("title", "Trial 4711");
  survey->setBoolean("locked", false);
  ASSERT_FALSE(context.save());
  ASSERT_TRUE(fs::exists(file.string() + "-wal"));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (fs::exists(file.string() + suffix)) {
      EXPECT_EQ(permissionBits(file.string() + suffix), 0600) << suffix;
    }
  }
}

struct DamagedFile {
  const char* name;
  std::function<void(const fs::path&)> write;
};

void PrintTo(const DamagedFile& c, std::ostream* os) {
  *os << c.name;
}

class DamagedFileTest : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedFileTest, GivesAnErrorAndLeavesTheFileAlone) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "Damaged.sqlite";
  GetParam().write(file);
  const std::string before = fileContent(file);

  PersistentStoreCoordinator coordinator(ObjectModel::load(modelFile("field.json")));
  auto error = coordinator.addSQLiteStore(file);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, "NSCocoaErrorDomain");
  EXPECT_EQ(error->code, errors::kFileReadCorruptFile);
  EXPECT_FALSE(error->localizedDescription().empty());
  EXPECT_FALSE(coordinator.hasStore());
  EXPECT_EQ(fileContent(file), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFileTest,
                         ::testing::Values(DamagedFile{"notSQLite",
                                                       [](const fs::path& file) {
                                                         std::ofstream(file, std::ios::binary)
                                                             << std::string(4096, 'x');
                                                       }},
                                           DamagedFile{"truncatedHeader",
                                                       [](const fs::path& file) {
                                                         std::ofstream(file, std::ios::binary)
                                                             << std::string("SQLite format 3\0", 16)
                                                             << "short";
                                                       }},
                                           DamagedFile{"anotherDatabase",
                                                       [](const fs::path& file) {
                                                         SecondConnection(file).execute(
                                                             "CREATE TABLE notes (text VARCHAR)");
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- The log beside the store -----

using ftq::testing::foreignLog;

void writeFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// A store holding the survey "North field", closed.
class StoreLogTest : public StoreTest {
 protected:
  StoreLogTest() {
    insertSurvey("North field");
    save();
    close();
  }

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
};

TEST_F(StoreLogTest, AnotherFilesLogIsSetAsideAndTheStoreOpensWithoutIt) {
  const std::string stray = foreignLog(folder.path());
  writeFile(log(), stray);

  console::beginCapture();
  open();
  const auto lines = console::endCapture();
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
  EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
}

// A log and its index go aside under one number that neither has taken: an index set aside earlier without
// its log keeps its name and its bytes.
TEST_F(StoreLogTest, AnEarlierSetAsideIsNeverWrittenOver) {
  const std::string stray = foreignLog(folder.path());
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
  const std::string stray = foreignLog(folder.path());
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(storeFile.string() + suffix);
  writeFile(storeFile, "");
  writeFile(log(), stray);

  open();
  EXPECT_TRUE(titles().empty());
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == stray) << "the log is kept, not deleted";
}

// The open fails as it failed before, and the failed open changes neither the file nor its log.
TEST_F(StoreLogTest, AFileThatIsNoStoreWithoutTheLogEitherIsLeftAsItWasWithItsLog) {
  const std::string stray = foreignLog(folder.path());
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

// ----- Which log is the store's own -----

const char* const kStoreFileSuffixes[] = {"", "-wal", "-shm", "-logid"};

// The store's files as they are at one moment, as a kill -9 then would leave them.
using FilesAtAMoment = std::map<std::string, std::optional<std::string>>;  // by suffix; nullopt: none

class StoreOwnLogTest : public StoreLogTest {
 public:
  // The cases below drive the store through these.
  using StoreLogTest::close;
  using StoreLogTest::log;
  using StoreTest::folder;
  using StoreTest::open;
  using StoreTest::storeFile;

  FilesAtAMoment filesNow() const {
    FilesAtAMoment files;
    for (const char* suffix : kStoreFileSuffixes) {
      const fs::path file = storeFile.string() + suffix;
      files[suffix] = fs::exists(file) ? std::optional(fileContent(file)) : std::nullopt;
    }
    return files;
  }

  // Closes the store, then puts its files back as they were at the moment: the process was killed then.
  void killedAt(const FilesAtAMoment& moment) {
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

  std::optional<LogSalts> salts() const { return readLogSalts(log()); }
};

// A log that is not the one the store wrote last: another store's, whose last commit held no page 1, or an
// older copy of this store's own. Applied, it would destroy or roll back records; it is set aside.
struct StrayLogCase {
  const char* name;
  // Leaves the store closed and gives the stray log.
  std::function<std::string(StoreOwnLogTest&)> strayLog;
  std::vector<std::string> titles;  // found after the open
};

void PrintTo(const StrayLogCase& c, std::ostream* out) {
  *out << c.name;
}

class StrayLogTest : public StoreOwnLogTest, public ::testing::WithParamInterface<StrayLogCase> {};

// The store's own bookkeeping: its entities with their largest keys, and its identity.
std::vector<std::vector<std::string>> bookkeeping(const fs::path& store) {
  auto rows = SecondConnection(store).rows("SELECT Z_ENT, Z_NAME, Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT");
  rows.push_back(SecondConnection(store).column("SELECT Z_UUID || length(Z_PLIST) FROM Z_METADATA"));
  return rows;
}

TEST_P(StrayLogTest, IsSetAsideAndEveryRecordStays) {
  const auto bookkeepingBefore = bookkeeping(storeFile);  // the cases change titles only
  const std::string stray = GetParam().strayLog(*this);
  writeFile(log(), stray);

  console::beginCapture();
  open();
  const auto lines = console::endCapture();
  EXPECT_EQ(titles(), GetParam().titles);
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == stray) << "the stray log is kept as it was";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Field.sqlite-wal.damaged-1"), std::string::npos) << lines[0];
  close();
  EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(bookkeeping(storeFile), bookkeepingBefore);
}

// Another store of the same model on another device, whose last action changed one value.
std::string anotherStoresLog(StoreOwnLogTest& test) {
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

// Another store of the same model, whose log was begun afresh by an open of its own: it says which file it
// began on, and that is the other store's.
std::string anotherStoresFreshLog(StoreOwnLogTest& test) {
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

// A log of this store's own that the record never named (it could not be written then), kept from a kill,
// after which the store went on.
std::string unnamedOlderLog(StoreOwnLogTest& test) {
  std::string older;
  {
    ImmutableFile record(test.storeFile.string() + "-logid");
    test.open();
    test.saveTitle("first count");
    older = fileContent(test.log());
    test.killedAt(test.filesNow());
  }
  test.open();
  test.saveTitle("second count");
  test.close();
  return older;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrayLogTest,
    ::testing::Values(StrayLogCase{"anotherFilesLogWithoutPageOne",
                                   [](StoreOwnLogTest& test) {
                                     return ftq::testing::foreignLogWithoutFirstPage(test.folder.path());
                                   },
                                   {"North field"}},
                      StrayLogCase{"anotherStoresLogWithoutPageOne", anotherStoresLog, {"North field"}},
                      StrayLogCase{"anotherStoresLogBegunAfresh", anotherStoresFreshLog, {"North field"}},
                      StrayLogCase{"olderCopyOfALogTheRecordNeverNamed", unnamedOlderLog, {"second count"}},
                      StrayLogCase{"olderCopyOfTheLog",
                                   [](StoreOwnLogTest& test) {
                                     test.open();
                                     test.saveTitle("first count");
                                     const std::string older = fileContent(test.log());
                                     test.saveTitle("second count");
                                     test.close();
                                     return older;
                                   },
                                   {"second count"}},
                      // Kept from a crash: the store was killed with the log holding the first count, started
                      // again (applying it) and saved the second, killed again, and started once more before
                      // it was killed the third time, leaving a log that held nothing of its own yet.
                      StrayLogCase{"olderCopyKeptFromACrash",
                                   [](StoreOwnLogTest& test) {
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

// The store's file with its first pages as in `after` and the rest as in `before`: a checkpoint writes the
// log's pages into the file in the order of their numbers, and a kill can stop it half way.
std::string halfWrittenFile(const std::string& before, const std::string& after, std::size_t pageSize) {
  std::string file = before;
  const std::size_t written = (after.size() / pageSize / 2) * pageSize;
  file.replace(0, written, after.substr(0, written));
  return file;
}

// The record as it was at a moment in between two that a test can see.
std::string recordText(LogRecordState state) {
  return LogRecord::text(state);
}

// The store's own log after a kill at any moment is applied: in the middle of a run of saves; once the record
// names the checkpoint to come, before it ran, half way through it and after it; right after the log
// restarted behind it, before the record of its new salts was written; right after the first commit of a log
// begun afresh, before the record of its salts; and after the open's checkpoint emptied the log, before its
// first commit.
TEST_F(StoreOwnLogTest, AfterAKillAtAnyMomentTheStoresOwnLogIsApplied) {
  struct Moment {
    std::string name;
    FilesAtAMoment files;
    std::string title;  // the last one saved
  };
  std::vector<Moment> moments;
  const auto pageSize = std::stoull(SecondConnection(storeFile).value("PRAGMA page_size"));

  open();
  saveTitle("first save");
  {
    // The first save began a log afresh on the closed store.
    FilesAtAMoment firstCommit = filesNow();
    LogRecordState fresh = LogRecord(storeFile).read();
    ASSERT_EQ(fresh.kind, LogRecordState::Kind::kLog);
    fresh.kind = LogRecordState::Kind::kFreshLog;
    fresh.salts = {};
    fresh.known.erase(fresh.known.begin());
    firstCommit["-logid"] = recordText(fresh);
    moments.push_back({"rightAfterTheFirstCommitOfAFreshLog", firstCommit, "first save"});
  }
  FilesAtAMoment beforeSave = filesNow();
  for (int count = 1;; ++count) {
    const std::string title = "count " + std::to_string(count);
    saveTitle(title);
    if (count == 5) moments.push_back({"inTheMiddleOfTyping", filesNow(), title});
    if (LogRecord(storeFile).read().checkpointInto) {
      const FilesAtAMoment checkpointed = filesNow();
      FilesAtAMoment recorded = checkpointed;
      recorded[""] = beforeSave[""];
      moments.push_back({"afterTheCheckpointWasRecordedBeforeItRan", recorded, title});
      FilesAtAMoment halfWay = checkpointed;
      halfWay[""] = halfWrittenFile(*beforeSave[""], *checkpointed.at(""), pageSize);
      moments.push_back({"halfWayThroughTheCheckpoint", halfWay, title});
      moments.push_back({"afterTheCheckpoint", checkpointed, title});
      const std::string next = "count " + std::to_string(count + 1);
      saveTitle(next);
      FilesAtAMoment restarted = filesNow();
      restarted["-logid"] = checkpointed.at("-logid");
      moments.push_back({"rightAfterTheLogRestarted", restarted, next});
      break;
    }
    ASSERT_LT(count, 2000) << "the log was never checkpointed";
    beforeSave = filesNow();
  }
  {
    // A kill, then an open whose checkpoint emptied the log: killed before the log's first commit.
    const FilesAtAMoment killed = filesNow();
    killedAt(killed);
    const LogRecordState beforeOpen = LogRecord(storeFile).read();
    open();
    FilesAtAMoment emptied = filesNow();
    emptied["-wal"] = "";
    LogRecordState checkpointing = beforeOpen;
    checkpointing.checkpointInto = fingerprintOfFile(storeFile);
    emptied["-logid"] = recordText(checkpointing);
    moments.push_back({"afterTheOpensCheckpointBeforeTheLogsFirstCommit", emptied, titles().at(0)});
  }
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    killedAt(moment.files);
    open();
    EXPECT_EQ(titles(), std::vector<std::string>{moment.title});
    EXPECT_TRUE(setAside().empty());
    EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
  }
}

// A store from before the record was kept: its own log is applied, and the record begins.
TEST_F(StoreOwnLogTest, AStoreWithoutARecordHasItsLogApplied) {
  open();
  saveTitle("South field");
  auto moment = filesNow();
  moment["-logid"] = std::nullopt;
  killedAt(moment);

  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"South field"});
  EXPECT_TRUE(setAside().empty());
  EXPECT_TRUE(fs::exists(storeFile.string() + "-logid"));
}

// The fingerprint records of the earlier form hold: 128 bits of the SHA-256 of all the file's bytes.
std::string wholeFileFingerprint(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  std::string hex;
  for (std::size_t i = 0; i < 16; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// A store killed while its record was of the earlier form, whose fingerprints were made of all the file's
// bytes, is judged by fingerprints of that form: its own log is applied, in the middle of typing and half way
// through a checkpoint, and set aside beside an older file put back alone. The next record is of today's
// form.
TEST_F(StoreOwnLogTest, ARecordOfTheEarlierFormIsJudgedByFingerprintsOfItsForm) {
  struct Moment {
    std::string name;
    FilesAtAMoment files;
    std::vector<std::string> titles;  // after the open
    bool logSetAside = false;
  };
  std::vector<Moment> moments;
  const auto pageSize = std::stoull(SecondConnection(storeFile).value("PRAGMA page_size"));
  const std::string olderFile = fileContent(storeFile);  // "North field", closed
  const auto earlierForm = [](FilesAtAMoment files, LogSalts salts, const std::string& file,
                              std::optional<std::string> checkpointInto) {
    LogRecordState record{.kind = LogRecordState::Kind::kLog,
                          .salts = salts,
                          .file = wholeFileFingerprint(file),
                          .known = {{salts, wholeFileFingerprint(file)}},
                          .fingerprints = FingerprintForm::kWholeFile};
    if (checkpointInto) record.checkpointInto = wholeFileFingerprint(*checkpointInto);
    files["-logid"] = recordText(record);
    return files;
  };

  open();
  saveTitle("count 0");
  FilesAtAMoment beforeSave = filesNow();
  for (int count = 1;; ++count) {
    const std::string title = "count " + std::to_string(count);
    saveTitle(title);
    if (count == 5) {
      const FilesAtAMoment typing = filesNow();
      moments.push_back(
          {"inTheMiddleOfTyping", earlierForm(typing, *salts(), *typing.at(""), std::nullopt), {title}});
    }
    if (LogRecord(storeFile).read().checkpointInto) {
      FilesAtAMoment halfWay = earlierForm(filesNow(), *salts(), *beforeSave.at(""), fileContent(storeFile));
      halfWay[""] = halfWrittenFile(*beforeSave.at(""), fileContent(storeFile), pageSize);
      moments.push_back({"halfWayThroughTheCheckpoint", halfWay, {title}});
      // The log restarts on the checkpointed file; an older file put back alone beside it is not that file.
      saveTitle("after the checkpoint");
      FilesAtAMoment olderFileBack = earlierForm(filesNow(), *salts(), fileContent(storeFile), std::nullopt);
      olderFileBack[""] = olderFile;
      moments.push_back({"theStoreFileAlonePutBackBesideItsLiveLog", olderFileBack, {"North field"}, true});
      break;
    }
    ASSERT_LT(count, 2000) << "the log was never checkpointed";
    beforeSave = filesNow();
  }
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    killedAt(moment.files);
    ASSERT_EQ(LogRecord(storeFile).read().fingerprints, FingerprintForm::kWholeFile);
    open();
    EXPECT_EQ(titles(), moment.titles);
    EXPECT_EQ(coordinator->logsSetAside().empty(), !moment.logSetAside);
    saveTitle("typed after the open");
    EXPECT_EQ(LogRecord(storeFile).read().fingerprints, FingerprintForm::kPageDigests);
    killedAt(filesNow());
    open();
    EXPECT_EQ(titles(), std::vector<std::string>{"typed after the open"});
    EXPECT_TRUE(coordinator->logsSetAside().empty());
    close();
    EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
  }
}

// A record that cannot be written: nothing checkpoints or restarts the log past what the record names,
// neither a commit nor an open nor a close, so after any number of kills the store's own log is applied,
// however long it grew; once it is well past its usual size, the store says so.
TEST_F(StoreOwnLogTest, ARecordThatCannotBeWrittenNeverLetsTheStoresOwnLogBeSetAside) {
  open();
  saveTitle("count 0");
  ImmutableFile record(storeFile.string() + "-logid");
  if (!record.immutable()) GTEST_SKIP() << record.whyNot();
  const auto saltsBefore = salts();
  int count = 0;
  for (int session = 1; session <= 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    if (session > 1) open();
    EXPECT_EQ(titles(), std::vector<std::string>{"count " + std::to_string(count)});
    for (int save = 0; save < 150; ++save) saveTitle("count " + std::to_string(++count));
    EXPECT_EQ(coordinator->logOutgrowsItsRecord(), session == 3);
    killedAt(filesNow());
  }
  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"count " + std::to_string(count)});
  EXPECT_TRUE(setAside().empty());
  EXPECT_EQ(salts(), saltsBefore) << "the log restarted without its record";

  // Once the record can be written again, the log goes into the file and starts again.
  record.release();
  saveTitle("writable again");
  killedAt(filesNow());
  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"writable again"});
  EXPECT_NE(salts(), saltsBefore);
  EXPECT_FALSE(coordinator->logOutgrowsItsRecord());
}

// A record that cannot be written from a clean close on: each session's log is begun afresh without the
// record hearing of it, and the record still says no log is the store's own. The log is applied after every
// kill all the same, over many sessions and past any length; once the record can be written again it catches
// up and the log goes into the file as usual.
TEST_F(StoreOwnLogTest, ARecordUnwritableFromACleanCloseOnNeverSetsTheStoresOwnLogAside) {
  ASSERT_EQ(LogRecord(storeFile).read().kind, LogRecordState::Kind::kNoLog);
  ImmutableFile record(storeFile.string() + "-logid");
  if (!record.immutable()) GTEST_SKIP() << record.whyNot();
  const auto pageSize = std::stoull(SecondConnection(storeFile).value("PRAGMA page_size"));
  int count = 0;
  const auto saveCounts = [&](int saves) {
    for (int save = 0; save < saves; ++save) saveTitle("count " + std::to_string(++count));
  };
  open();
  saveCounts(5);
  const auto sessionLog = salts();
  for (int session = 1; session <= 4; ++session) {
    SCOPED_TRACE("after session " + std::to_string(session));
    killedAt(filesNow());
    open();
    EXPECT_EQ(titles(), std::vector<std::string>{"count " + std::to_string(count)});
    EXPECT_TRUE(setAside().empty());
    EXPECT_EQ(salts(), sessionLog) << "the log restarted without its record";
    saveCounts(150);
  }
  EXPECT_GT(fs::file_size(log()), 2000 * (pageSize + 24));
  EXPECT_TRUE(coordinator->logOutgrowsItsRecord());

  // Writable again: within the session the record catches up and the log goes into the file.
  record.release();
  saveCounts(100);
  EXPECT_NE(salts(), sessionLog);
  // The record names the log, or the checkpoint it restarted behind.
  const LogRecordState recorded = LogRecord(storeFile).read();
  EXPECT_TRUE(recorded.salts == salts() ||
              (recorded.checkpointInto && salts()->first == recorded.salts.nextFirst()));
  EXPECT_FALSE(coordinator->logOutgrowsItsRecord());
  killedAt(filesNow());
  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"count " + std::to_string(count)});
  EXPECT_TRUE(setAside().empty());
  close();
  EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
}

// The store's files other than its record, as they are at one moment: a backup.
FilesAtAMoment withoutRecord(FilesAtAMoment files) {
  files.erase("-logid");
  return files;
}

// A backup of the store taken with its log (file, log and index together) and put back whole is applied as
// SQLite alone would apply it: over the store it came from, whose record has moved on, or into another
// container whose store has a record of its own.
TEST_F(StoreOwnLogTest, ABackupPutBackWithItsLogIsAppliedWhole) {
  struct Backup {
    std::string title;  // the last one saved in it
    FilesAtAMoment files;
  };
  std::vector<Backup> backups;
  open();
  saveTitle("backed up after the first save");
  backups.push_back({"backed up after the first save", withoutRecord(filesNow())});
  // Right after the log restarted behind a checkpoint: the record does not know the new log's salts yet.
  for (int count = 1;; ++count) {
    ASSERT_LT(count, 2000) << "the log was never checkpointed";
    const bool checkpointed = LogRecord(storeFile).read().checkpointInto.has_value();
    saveTitle("count " + std::to_string(count));
    if (checkpointed) {
      backups.push_back({"count " + std::to_string(count), withoutRecord(filesNow())});
      break;
    }
  }
  // The store goes on: checkpoints, a close, another session.
  for (int count = 1; count <= 200; ++count) saveTitle("later " + std::to_string(count));
  close();
  open();
  saveTitle("latest");
  close();

  SCOPED_TRACE("over the store it came from");
  for (const auto& backup : backups) {
    SCOPED_TRACE(backup.title);
    killedAt(backup.files);
    console::beginCapture();
    open();
    EXPECT_TRUE(console::endCapture().empty());
    EXPECT_EQ(titles(), std::vector<std::string>{backup.title});
    EXPECT_TRUE(setAside().empty());
    close();
    EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
  }
}

TEST_F(StoreOwnLogTest, ABackupCopiedIntoAContainerThatRanBeforeIsAppliedWhole) {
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
  // This container's store ran before and keeps its record.
  open();
  saveTitle("this device");
  killedAt(backup);

  open();
  EXPECT_EQ(titles(), std::vector<std::string>{"From the other device"});
  EXPECT_TRUE(setAside().empty());
}

// The store file alone put back, older than the file the live log began on: applied, the log would break the
// older file; it is set aside whole, and the store opens as the file was.
TEST_F(StoreOwnLogTest, TheStoreFileAlonePutBackBesideItsLiveLogOpensWithoutTheLog) {
  const std::string olderFile = fileContent(storeFile);  // "North field", closed
  open();
  for (int count = 1; count <= 200; ++count) saveTitle("count " + std::to_string(count));  // checkpoints
  const FilesAtAMoment live = filesNow();
  killedAt(live);
  writeFile(storeFile, olderFile);

  console::beginCapture();
  open();
  const auto lines = console::endCapture();
  EXPECT_EQ(titles(), std::vector<std::string>{"North field"});
  EXPECT_TRUE(fileContent(log() + ".damaged-1") == *live.at("-wal")) << "the live log is kept as it was";
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(coordinator->logsSetAside(), std::vector<fs::path>{log() + ".damaged-1"});
  close();
  EXPECT_EQ(SecondConnection(storeFile).value("PRAGMA integrity_check"), "ok");
}

// A write of the record cut off by a kill leaves its temporary file; the next open takes it away.
TEST_F(StoreOwnLogTest, TheRecordsCutOffWriteLeavesNothingAfterTheNextOpen) {
  const fs::path leftover = folder.path() / ".Field.sqlite-logid.tmp-4242-0";
  const fs::path someoneElses = folder.path() / ".Field.sqlite.tmp-4242-0";
  writeFile(leftover, "salts 0000");
  writeFile(someoneElses, "not the record's");
  open();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(someoneElses));
}

// The record is read only in the form the store writes, or in the form of the records kept before (whose
// fingerprints were made of all the file's bytes): anything else counts as no record (the store then judges
// by content), never as a record that names some other log or file.
TEST(LogRecordTest, ReadsOnlyItsOwnCanonicalForm) {
  const std::string file(32, 'a');
  const std::string other(32, 'b');
  struct Case {
    const char* name;
    std::string text;
    LogRecordState::Kind kind;
  };
  using Kind = LogRecordState::Kind;
  const std::string heading = "store log record 3\n";
  const Case cases[] = {
      {"firstFormSalts", "salts 0000000a 1234abcd\n", Kind::kLog},
      {"firstFormNoLog", "no log\n", Kind::kNoLog},
      {"log", heading + "log 0000000a 1234abcd on " + file + "\nknown 0000000a 1234abcd on " + file + "\n",
       Kind::kLog},
      {"logInCheckpoint", heading + "log 0000000a 1234abcd on " + file + "\ncheckpoint into " + other + "\n",
       Kind::kLog},
      {"noLog", heading + "no log on " + file + "\n", Kind::kNoLog},
      {"freshLog", heading + "fresh log on " + file + "\n", Kind::kFreshLog},
      {"upperCaseSalts", "salts 0000000A 1234ABCD\n", Kind::kNone},
      {"shortSalts", "salts a 1234abcd\n", Kind::kNone},
      {"withoutItsEnd", "salts 0000000a 1234abcd", Kind::kNone},
      {"twoSpaces", "salts  0000000a 1234abcd\n", Kind::kNone},
      {"somethingAfter", "salts 0000000a 1234abcd\nsalts 0000000b 1234abcd\n", Kind::kNone},
      {"noLogWithSpace", "no log \n", Kind::kNone},
      {"upperCaseFile", heading + "no log on " + std::string(32, 'A') + "\n", Kind::kNone},
      {"shortFile", heading + "no log on abc\n", Kind::kNone},
      {"twoStates", heading + "no log on " + file + "\nfresh log on " + file + "\n", Kind::kNone},
      {"checkpointWithoutLog", heading + "no log on " + file + "\ncheckpoint into " + other + "\n",
       Kind::kNone},
      {"knownOnly", heading + "known 0000000a 1234abcd on " + file + "\n", Kind::kNone},
      {"knownBeforeState", heading + "known 0000000a 1234abcd on " + file + "\nno log on " + file + "\n",
       Kind::kNone},
      {"unknownLine", heading + "no log on " + file + "\nsomething else\n", Kind::kNone},
      {"wholeFileForm", "store log record 2\nlog 0000000a 1234abcd on " + file + "\n", Kind::kLog},
      {"otherVersion", "store log record 4\nno log on " + file + "\n", Kind::kNone},
      {"empty", "", Kind::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto state = LogRecord::parse(c.text);
    EXPECT_EQ(state.kind, c.kind);
    EXPECT_EQ(state.fingerprints == FingerprintForm::kWholeFile, c.text.starts_with("store log record 2"));
    if (state.kind != Kind::kNone) EXPECT_EQ(LogRecord::text(state), c.text);
  }
  std::string tooMany = heading + "no log on " + file + "\n";
  for (std::size_t i = 0; i <= kKnownLogsKept; ++i) tooMany += "known 0000000a 1234abcd on " + file + "\n";
  EXPECT_EQ(LogRecord::parse(tooMany).kind, Kind::kNone);
}

// Records are added to the end of the file, each closed by its length and digest: the last one whose closing
// line holds counts. One cut off anywhere by a kill, one whose text changed, and lines that are no record
// are passed over; a file of records kept before reads as one record.
TEST(LogRecordTest, TheLastRecordWhoseClosingLineHoldsCounts) {
  using Kind = LogRecordState::Kind;
  const std::string file(32, 'a');
  const LogRecordState earlier{.kind = Kind::kNoLog, .file = file};
  const LogRecordState later{
      .kind = Kind::kLog, .salts = {10, 0x1234abcd}, .file = file, .checkpointInto = std::string(32, 'b')};
  const std::string first = LogRecord::closed(earlier);
  const std::string second = LogRecord::closed(later);
  std::string changed = second;
  changed[changed.find("log 0000000a") + 4] = 'b';
  const std::string notCanonical = "salts  0000000a 1234abcd\n";
  const std::string closedNotCanonical =
      notCanonical + "end " + std::to_string(notCanonical.size()) + " " +
      wholeFileFingerprintOfBytes(
          {reinterpret_cast<const unsigned char*>(notCanonical.data()), notCanonical.size()}) +
      "\n";
  struct Case {
    const char* name;
    std::string content;
    std::optional<LogRecordState> reads;  // nothing: no record
  };
  const Case cases[] = {
      {"one", first, earlier},
      {"added", first + second, later},
      {"addedToARecordKeptBefore", LogRecord::text(earlier) + second, later},
      {"withLinesOfNoRecordBetween", first + "end\nsomething\n" + second, later},
      {"theLastOneChanged", first + changed, earlier},
      {"aLengthBeforeTheFileBegins", "end 9999 " + second.substr(second.rfind(' ') + 1), std::nullopt},
      {"aClosedRecordNotInItsForm", closedNotCanonical, std::nullopt},
      {"aCutRecordAlone", second.substr(0, second.size() - 1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogRecord::parseFile(c.content), c.reads.value_or(LogRecordState{}));
  }
  for (std::size_t cut = 0; cut < second.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    EXPECT_EQ(LogRecord::parseFile(first + second.substr(0, cut)), earlier);
  }
}

// The record written again and again: each write reads back, and the file stays within its bound.
TEST(LogRecordTest, EachWriteReadsBackAndTheFileStaysWithinItsBound) {
  TemporaryFolder folder;
  const fs::path storeFile = folder.path() / "Any.sqlite";
  LogRecord record(storeFile);
  LogRecordState state{.kind = LogRecordState::Kind::kLog, .file = std::string(32, 'a')};
  for (std::uint32_t write = 1; write <= 200; ++write) {
    state.salts = {write, 0x1234abcd};
    state.known.insert(state.known.begin(), LogOnFile{state.salts, std::string(32, 'c')});
    if (state.known.size() > kKnownLogsKept) state.known.pop_back();
    ASSERT_TRUE(record.write(state));
    ASSERT_EQ(record.read(), state) << "write " << write;
    ASSERT_LE(fs::file_size(record.path()), LogRecord::kFileBound);
  }
}

// A nearly full disk holds as long as the log does not grow: however many saves there are, the log stays
// within SQLite's own bound (a checkpoint every 1000 pages), with room for the save that crossed it.
TEST_F(StoreFileTest, TheLogStaysWithinSQLitesDefaultBoundOverManySaves) {
  auto survey = insertSurveyTree("North field", 4, 10);
  save();
  const auto pageSize = std::stoull(SecondConnection(storeFile).value("PRAGMA page_size"));
  const std::uintmax_t bound = 32 + 1100 * (pageSize + 24);  // header, 1000 frames and a save's own
  std::uintmax_t largest = 0;
  for (int change = 0; change < 3000; ++change) {
    survey->setText("title", "North field " + std::to_string(change));
    save();
    largest = std::max(largest, fs::file_size(storeFile.string() + "-wal"));
  }
  EXPECT_LE(largest, bound);
}

// A store written with the first version of the model, holding one survey with a plot.
class MigrationTest : public StoreTest {
 protected:
  MigrationTest() {
    context.reset();
    coordinator.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(storeFile.string() + suffix);
    open("field_v1.json");
    auto survey = insertSurvey("from version 1");
    insertPlot(survey, 1);
    save();
    context.reset();
    coordinator.reset();
  }

  std::optional<platform::Error> openWith(StoreOptions options) {
    coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    return coordinator->addSQLiteStore(storeFile, options);
  }
};

TEST_F(MigrationTest, AddsTheNewAttributesWithTheirDefaultsAndTheNewEntities) {
  ASSERT_FALSE(openWith({}));
  context = std::make_unique<ManagedObjectContext>(coordinator);

  auto surveys = fetchAll("Survey");
  ASSERT_EQ(surveys.size(), 1u);
  EXPECT_EQ(surveys[0]->text("title"), "from version 1");
  EXPECT_EQ(surveys[0]->real("area"), 1.5);
  auto plots = surveys[0]->toMany("plots");
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(plots[0]->text("note"), "none");

  auto target = context->insertNewObject("Target");
  target->setText("name", "weeds");
  target->setToOne("survey", surveys[0]);
  save();

  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.rows("SELECT Z_ENT, Z_NAME, Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT"),
            (std::vector<std::vector<std::string>>{
                {"1", "Survey", "1"}, {"2", "Plot", "1"}, {"3", "Reading", "0"}, {"4", "Target", "1"}}));
  EXPECT_EQ(connection.rows("SELECT Z_ENT, ZNAME, ZSURVEY FROM ZTARGET"),
            (std::vector<std::vector<std::string>>{{"4", "weeds", "1"}}));
  EXPECT_EQ(connection.value("SELECT ZAREA FROM ZSURVEY"), "1.5");
  EXPECT_NE(connection.value("SELECT Z_PLIST FROM Z_METADATA").find("\"NSStoreModelVersion\":2"),
            std::string::npos);

  // Once migrated, the store opens without a migration.
  context.reset();
  EXPECT_FALSE(openWith({.migrateAutomatically = false}));
}

TEST_F(MigrationTest, IsRefusedWhenTheOptionsForbidIt) {
  auto error = openWith({.migrateAutomatically = false});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, errors::kIncompatibleVersionHash);
  error = openWith({.migrateAutomatically = true, .inferMappingAutomatically = false});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, errors::kMigrationMissingMappingModel);
  EXPECT_EQ(SecondConnection(storeFile).count("sqlite_master WHERE name = 'ZTARGET'"), 0);
}

}  // namespace
}  // namespace platform::store::testing
