/*
 * Checks the SQLite file the store writes and reads: the tables and columns it lays out, the keys,
 * entity numbers and Z_OPT counts a save leaves, values of every type read back after a reopen,
 * and that a refused save writes nothing. It also checks file permissions, refusal of damaged
 * files, the log's size over many saves, and migration from the first model version. Most tests
 * make objects through the StoreTest fixture's context and save, then read the file through a
 * SecondConnection. Triggers added on that connection either make the store's own statements fail
 * or leave a trace of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/foundation/console.h"
#include "store_fixture.h"
#include "support/file_permissions.h"

namespace platform::store::testing {
namespace {

namespace fs = std::filesystem;

// "name type" for each column of a table, in order.
std::vector<std::string> columnsOf(const SecondConnection& connection, const std::string& table) {
  std::vector<std::string> columns;
  for (const auto& row : connection.rows("PRAGMA table_info(" + table + ")"))
    columns.push_back(row[1] + " " + row[2]);
  return columns;
}

using StoreFileTest = StoreTest;

// The names are sorted as bytes, so the Z_ tables come after ZTARGET because '_' sorts after every
// capital letter.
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
  // Each entity gets its number in model order, and Z_MAX is 0 for all four because nothing has
  // been saved yet.
  EXPECT_EQ(connection.rows("SELECT Z_ENT, Z_NAME, Z_SUPER, Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT"),
            (std::vector<std::vector<std::string>>{{"1", "Survey", "0", "0"},
                                                   {"2", "Plot", "0", "0"},
                                                   {"3", "Reading", "0", "0"},
                                                   {"4", "Target", "0", "0"}}));
  // Exactly one metadata row at version 1, whose UUID has the 36 characters of the textual UUID
  // form.
  EXPECT_EQ(connection.value("SELECT COUNT(*) FROM Z_METADATA WHERE Z_VERSION = 1 AND length(Z_UUID) = 36"),
            "1");
  EXPECT_EQ(connection.value("PRAGMA journal_mode"), "wal");
}

// Until save() the second connection sees no rows; afterwards every object is in the file with its
// key and entity number.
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
  // One survey, two plots and two times three readings give the maxima 1, 2 and 6; Target was
  // never used and stays at 0.
  EXPECT_EQ(connection.column("SELECT Z_MAX FROM Z_PRIMARYKEY ORDER BY Z_ENT"),
            (std::vector<std::string>{"1", "2", "6", "0"}));
  // In WAL mode a save leaves the log and its shared-memory file beside the store.
  EXPECT_TRUE(fs::exists(storeFile.string() + "-wal"));
  EXPECT_TRUE(fs::exists(storeFile.string() + "-shm"));
}

// Z_OPT counts the saves that wrote a row: first stays at 1 because setting its own title again is
// no change, and second reaches 3 (insert, title, serial).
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

// The trigger fires whenever an UPDATE names ZSURVEY in its SET list, whatever the value, so a row
// in OWNER_WRITES shows that a statement wrote the owner column. Changing the note twice writes
// nothing there; the move to the other survey writes the single row {1, 2}.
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

// The values sit at edges: a title with a non-ASCII letter, quotes and LIKE wildcards;
// 2'000'000'000 and -32768; 9'007'199'254'740'993, which is 2^53 + 1 and has no exact double, so
// it has to be kept as an integer; and 0.1 compared exactly.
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
    // The second survey keeps an empty blob apart from an absent area and an absent date.
    auto empty = insertSurvey("");
    empty->setData("layout", std::vector<std::uint8_t>{});
    empty->setReal("area", std::nullopt);
    save();
  }
  reopen();
  // Sorted by title, so the survey with the empty title comes first and lands in surveys[0].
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
  // Reading values back after a reopen does not count as a change.
  EXPECT_FALSE(survey->isUpdated());
}

// A large save writes its rows many to a statement: each row, its values differing from its neighbours' and
// some absent, is stored as it was made, whatever its place among them.
TEST_F(StoreFileTest, EveryRowOfALargeSaveIsStoredWithItsOwnValues) {
  // Surveys cycle through three patterns: a one-byte layout unless i is a multiple of 3, an area
  // of i + 0.5 only for odd i, and locked for multiples of 5. For i = 10 the expected row is
  // {"10", "1", "1", "survey 10", "X'0A'", "10000", "NULL", "1"}.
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
    // quote() shows a blob as X'..' in hex, so the expected text is built the same way; i stays at
    // or below 150 and fits in one byte.
    std::snprintf(layout, sizeof layout, "X'%02X'", i);
    surveyRows.push_back({std::to_string(i), "1", "1", title, i % 3 != 0 ? layout : "NULL",
                          std::to_string(i * 1000), i % 2 == 1 ? std::to_string(i) + ".5" : "NULL",
                          i % 5 == 0 ? "1" : "0"});
  }
  std::vector<std::shared_ptr<ManagedObject>> plots;
  // The plots have no survey, and their keys 1 to 7 follow the order in which they are inserted.
  for (int p = 1; p <= kPlots; ++p) plots.push_back(insertPlot(nullptr, p));
  std::vector<std::vector<std::string>> readingRows;
  for (int r = 1; r <= kReadings; ++r) {
    // Reading r goes to plots[r % 7], whose key is r % 7 + 1: r = 7 goes to plot 1 and r = 1 to
    // plot 2. Even readings also get an index of r / 2, so r = 4 has index "2".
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
  // The stored value is the given one less 978'307'200, so the column holds the real 86400.5: one
  // day and half a second after the store's reference instant.
  insertSurvey("dated")->setDate("started", platform::Date{978'307'200.0 + 86'400.5});
  save();
  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.rows("SELECT typeof(ZSTARTED), ZSTARTED FROM ZSURVEY"),
            (std::vector<std::vector<std::string>>{{"real", "86400.5"}}));
}

// a and b get keys 1 and 2, and "forgotten" gets 3 before it is deleted unsaved. The save still
// stores 3 as the maximum, so after the reopen c gets 4 and the maximum becomes 4.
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

// The trigger refuses only reading inserts, yet the title change, the survey and its plot are all
// left out of the file as well, and every change stays pending for the next save.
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
  // Once the trigger is gone the same pending changes are saved whole. kept's Z_OPT of 2 counts
  // its insert and one change, and the reading maximum of 2 shows the refused attempt used up no
  // keys.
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
  // The update alone is refused: the file keeps "changed" and the context keeps the change pending
  // until the trigger is dropped.
  ASSERT_TRUE(context->save());
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"changed", "refused"}));
  EXPECT_TRUE(context->hasChanges());
  connection.execute("DROP TRIGGER refuseUpdate");
  save();
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY ORDER BY Z_PK"),
            (std::vector<std::string>{"changed again", "refused"}));
}

// A save of one update and one deletion is one transaction: stopped between the two (the deletion fails
// after the update ran, as a kill there would stop it), the store holds neither, never the update alone.
TEST_F(StoreFileTest, AnUpdateAndADeletionAreSavedInOneTransaction) {
  auto survey = insertSurveyTree("North field", 1, 2);
  save();
  auto reading = fetchAll("Reading").at(0);
  survey->setText("title", "North field, one reading less");
  context->deleteObject(reading);
  SecondConnection connection(storeFile);
  // FAIL ends the statement but keeps what the transaction did before it: only a transaction around both
  // takes the update back.
  connection.execute("CREATE TRIGGER stop BEFORE DELETE ON ZREADING BEGIN SELECT RAISE(FAIL, 'stopped'); END");

  // The update ran before the deletion failed, but the title in the file is unchanged, so the two
  // statements ran as one transaction.
  ASSERT_TRUE(context->save());
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY"), std::vector<std::string>{"North field"});
  EXPECT_EQ(connection.count("ZREADING"), 2);

  connection.execute("DROP TRIGGER stop");
  save();
  EXPECT_EQ(connection.column("SELECT ZTITLE FROM ZSURVEY"),
            std::vector<std::string>{"North field, one reading less"});
  EXPECT_EQ(connection.count("ZREADING"), 1);
}

// One survey with an absent required boolean refuses the whole save: the valid survey is not
// written either, and the error names the attribute.
TEST_F(StoreFileTest, AnAbsentRequiredValueRefusesTheSave) {
  insertSurvey("fine");
  insertSurvey("unlocked")->setBoolean("locked", std::nullopt);
  auto error = context->save();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, errors::kValidationMissingMandatoryProperty);
  EXPECT_EQ(error->userInfo.at("NSValidationErrorKey"), "locked");
  EXPECT_EQ(SecondConnection(storeFile).count("ZSURVEY"), 0);
}

// Both the missing "Documents" folder and the file are created. A second addSQLiteStore on the
// same coordinator returns an error.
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
  // With the umask cleared, a default mode would open the files to everyone, so 0600 has to come
  // from the store itself.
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
  // The -shm file may be absent, so only the files that exist are checked.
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

// Lets googletest print a case by its name in failure messages.
void PrintTo(const DamagedFile& c, std::ostream* os) {
  *os << c.name;
}

class DamagedFileTest : public ::testing::TestWithParam<DamagedFile> {};

// The file's bytes are compared before and after the open, so the refused open must neither repair
// nor rewrite it, and the coordinator ends with no store.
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

// Three kinds of damage: bytes that are not a SQLite header at all; SQLite's 16-byte header string
// followed by too few bytes for a database; and a valid SQLite database without the store's
// tables.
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

// A nearly full disk holds as long as the log does not grow: however many saves there are, the log stays
// within SQLite's own bound (a checkpoint every 1000 pages), with room for the save that crossed it.
TEST_F(StoreFileTest, TheLogStaysWithinSQLitesDefaultBoundOverManySaves) {
  auto survey = insertSurveyTree("North field", 4, 10);
  save();
  const auto pageSize = std::stoull(SecondConnection(storeFile).value("PRAGMA page_size"));
  // A log is a 32-byte header and frames of a 24-byte header plus one page. 1100 frames cover the
  // 1000 after which a checkpoint runs plus room for one save, so with 4096-byte pages the bound
  // is 32 + 1100 × 4120 = 4,532,032 bytes.
  const std::uintmax_t bound = 32 + 1100 * (pageSize + 24);  // header, 1000 frames and a save's own
  std::uintmax_t largest = 0;
  for (int change = 0; change < 3000; ++change) {
    survey->setText("title", "North field " + std::to_string(change));
    save();
    // The largest size seen after any save is kept, so one oversized moment fails the test even if
    // a later checkpoint shrinks the log.
    largest = std::max(largest, fs::file_size(storeFile.string() + "-wal"));
  }
  EXPECT_LE(largest, bound);
}

// A store written with the first version of the model, holding one survey with a plot.
class MigrationTest : public StoreTest {
 protected:
  // Removes the store, its log and shared-memory file so the first-version store starts empty. It
  // saves one survey with a plot, then closes the context before its coordinator so each test
  // reopens the file itself.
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

  // Replaces the coordinator with one on the current model and returns the open's error, or
  // nothing when the store was added.
  std::optional<platform::Error> openWith(StoreOptions options) {
    coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
    return coordinator->addSQLiteStore(storeFile, options);
  }
};

TEST_F(MigrationTest, AddsTheNewAttributesWithTheirDefaultsAndTheNewEntities) {
  // The context is made only after a successful open, on the new coordinator.
  ASSERT_FALSE(openWith({}));
  context = std::make_unique<ManagedObjectContext>(coordinator);

  auto surveys = fetchAll("Survey");
  ASSERT_EQ(surveys.size(), 1u);
  EXPECT_EQ(surveys[0]->text("title"), "from version 1");
  // The first-version rows had no area or note, so 1.5 and "none" are the defaults the migration
  // filled in.
  EXPECT_EQ(surveys[0]->real("area"), 1.5);
  auto plots = surveys[0]->toMany("plots");
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_EQ(plots[0]->text("note"), "none");

  auto target = context->insertNewObject("Target");
  target->setText("name", "weeds");
  target->setToOne("survey", surveys[0]);
  save();

  SecondConnection connection(storeFile);
  // Survey and Plot keep the maximum 1 from the first version, and the new Target entity gets
  // number 4 with its first key.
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
  // The metadata now records model version 2, so forbidding migration no longer matters.
  EXPECT_FALSE(openWith({.migrateAutomatically = false}));
}

TEST_F(MigrationTest, IsRefusedWhenTheOptionsForbidIt) {
  // Forbidding migration gives a version-hash error, and allowing it without an inferred mapping
  // gives a missing-mapping error. Neither refused open touches the file, which still has no
  // ZTARGET table.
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
