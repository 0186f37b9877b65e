#include <gtest/gtest.h>

#include <algorithm>

#include "store_fixture.h"

namespace platform::store::testing {
namespace {

// The plots' numbers, in ascending order (to-many sets have no order of their own).
std::vector<std::int64_t> numbers(const std::vector<std::shared_ptr<ManagedObject>>& plots) {
  std::vector<std::int64_t> result;
  for (const auto& plot : plots) result.push_back(plot->integer("number").value_or(-1));
  std::sort(result.begin(), result.end());
  return result;
}

class Survey : public ManagedObject {
 public:
  using ManagedObject::ManagedObject;
  std::optional<std::string> title() const { return text("title"); }
};

class Plot : public ManagedObject {
 public:
  using ManagedObject::ManagedObject;
};

using ObjectGraphTest = StoreTest;

TEST_F(ObjectGraphTest, OneObjectPerRowWithinAContext) {
  auto survey = insertSurveyTree("North", 2, 1);
  save();
  auto plot = context->fetch(FetchRequest{"Plot", Predicate::equals("number", std::int64_t{2})}).at(0);

  EXPECT_EQ(fetchAll("Survey").at(0), survey);
  EXPECT_EQ(context->fetch(FetchRequest{"Plot", Predicate::equals("number", std::int64_t{2})}).at(0), plot);
  EXPECT_EQ(plot->toOne("survey"), survey);
  EXPECT_EQ(context->existingObject(plot->objectID()), plot);
  EXPECT_EQ(context->existingObject(ObjectID{"Plot", 99}), nullptr);

  reopen();
  auto reopened = fetchAll("Survey").at(0);
  EXPECT_NE(reopened, survey);
  EXPECT_EQ(reopened->objectID(), survey->objectID());
  EXPECT_EQ(context->existingObject(survey->objectID()), reopened);
}

TEST_F(ObjectGraphTest, ObjectsOutliveTheirContextWithoutRelationships) {
  auto survey = insertSurveyTree("North", 1, 1);
  save();
  context.reset();
  EXPECT_EQ(survey->managedObjectContext(), nullptr);
  EXPECT_EQ(survey->text("title"), "North");
  EXPECT_TRUE(survey->toMany("plots").empty());
}

TEST_F(ObjectGraphTest, SettingAToOneKeepsBothOwnersSetsInStep) {
  auto north = insertSurvey("North");
  auto south = insertSurvey("South");
  auto plot = insertPlot(north, 1);
  insertPlot(north, 2);
  EXPECT_EQ(numbers(north->toMany("plots")), (std::vector<std::int64_t>{1, 2}));

  plot->setToOne("survey", south);
  EXPECT_EQ(numbers(north->toMany("plots")), std::vector<std::int64_t>{2});
  EXPECT_EQ(numbers(south->toMany("plots")), std::vector<std::int64_t>{1});
  plot->setToOne("survey", nullptr);
  EXPECT_TRUE(south->toMany("plots").empty());

  south->addToMany("plots", plot);
  EXPECT_EQ(plot->toOne("survey"), south);
  north->removeFromMany("plots", plot);  // not a member there: nothing changes
  EXPECT_EQ(plot->toOne("survey"), south);
  south->removeFromMany("plots", plot);
  EXPECT_EQ(plot->toOne("survey"), nullptr);
}

TEST_F(ObjectGraphTest, SetsReadFromTheStoreSeeAndFollowPendingMoves) {
  insertSurveyTree("North", 3, 0);
  insertSurvey("South");
  save();
  reopen();
  auto north = context->fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("North"))}).at(0);
  auto south = context->fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("South"))}).at(0);

  // North's set is read before the move and kept in step; South's is read after it and sees it.
  auto plots = north->toMany("plots");
  ASSERT_EQ(plots.size(), 3u);
  auto moved = *std::find_if(plots.begin(), plots.end(), [](auto& p) { return p->integer("number") == 2; });
  moved->setToOne("survey", south);
  EXPECT_EQ(numbers(north->toMany("plots")), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(numbers(south->toMany("plots")), std::vector<std::int64_t>{2});
  insertPlot(south, 4);
  EXPECT_EQ(numbers(south->toMany("plots")), (std::vector<std::int64_t>{2, 4}));

  save();
  reopen();
  south = context->fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("South"))}).at(0);
  EXPECT_EQ(numbers(south->toMany("plots")), (std::vector<std::int64_t>{2, 4}));
}

// The readings' values of a plot, sorted.
std::vector<std::string> values(const std::shared_ptr<ManagedObject>& plot) {
  std::vector<std::string> result;
  for (const auto& reading : plot->toMany("readings")) result.push_back(reading->text("value").value_or("-"));
  std::sort(result.begin(), result.end());
  return result;
}

// Owners that are most of their entity's objects have their members read in one pass over all members;
// a few of many are read in batches through the index. Either way each owner's set is the one it would read
// (pending changes included), and nothing of other owners is read with them.
// Read through their survey, the plots' members come from one query joining them to their plots.
TEST_F(ObjectGraphTest, PrefetchedSetsAreTheSetsEachOwnerWouldRead) {
  struct Case {
    const char* owners;
    int plotsOfOthers;  // besides South's one
    bool throughTheirSurvey;
  };
  const Case cases[] = {{"most plots", 0, false},
                        {"fewer than half of the plots", 700, false},
                        {"most plots, through their survey", 0, true},
                        {"fewer than half of the plots, through their survey", 700, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owners);
    storeFile =
        folder.path() / (std::to_string(c.plotsOfOthers) + (c.throughTheirSurvey ? "j" : "") + ".sqlite");
    reopen();
    // More plots than one query takes, so that batches read them in several queries.
    auto north = insertSurvey("North");
    for (int p = 1; p <= 600; ++p) {
      auto plot = insertPlot(north, p);
      insertReading(plot, "p" + std::to_string(p) + "-0");
      insertReading(plot, "p" + std::to_string(p) + "-1");
    }
    auto southPlot = insertPlot(insertSurvey("South"), 1000);
    for (const char* value : {"s", "s2", "s3"}) insertReading(southPlot, value);
    for (int p = 0; p < c.plotsOfOthers; ++p) insertReading(insertPlot(insertSurvey("Other"), 2000 + p), "o");
    save();
    reopen();
    const auto readingNamed = [&](const std::string& value) {
      return context->fetch(FetchRequest{"Reading", Predicate::equals("value", value)}).at(0);
    };
    const auto plotNumbered = [&](std::int64_t number) {
      return context->fetch(FetchRequest{"Plot", Predicate::equals("number", number)}).at(0);
    };
    const auto northSurvey =
        context->fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("North"))}).at(0);
    auto northPlots = northSurvey->toMany("plots");

    // Changes not saved yet: readings moved (one from South), one deleted, one inserted; plot 300's set read
    // before.
    readingNamed("p1-0")->setToOne("plot", plotNumbered(2));
    readingNamed("s")->setToOne("plot", plotNumbered(3));
    context->deleteObject(readingNamed("p2-1"));
    insertReading(plotNumbered(600), "new");
    ASSERT_EQ(values(plotNumbered(300)), (std::vector<std::string>{"p300-0", "p300-1"}));
    const SecondConnection connection(storeFile);
    const auto notAskedFor = std::stoll(connection.value("SELECT Z_PK FROM ZREADING WHERE ZVALUE = 's3'"));
    if (c.throughTheirSurvey) {
      context->prefetchMembersOfMembers(*northSurvey, "plots", "readings");
    } else {
      context->prefetchMembers(northPlots, "readings");
    }

    // Taken away behind the context's back: had it been read with North's, it would be in memory still.
    connection.execute("DELETE FROM ZREADING WHERE ZVALUE = 's3'");
    EXPECT_EQ(context->existingObject(ObjectID{"Reading", notAskedFor}), nullptr) << "read, not asked for";
    EXPECT_EQ(values(plotNumbered(1)), std::vector<std::string>{"p1-1"});
    EXPECT_EQ(values(plotNumbered(2)), (std::vector<std::string>{"p1-0", "p2-0"}));
    EXPECT_EQ(values(plotNumbered(3)), (std::vector<std::string>{"p3-0", "p3-1", "s"}));
    EXPECT_EQ(values(plotNumbered(300)), (std::vector<std::string>{"p300-0", "p300-1"}));
    EXPECT_EQ(values(plotNumbered(600)), (std::vector<std::string>{"new", "p600-0", "p600-1"}));
    for (const auto& plot : northPlots) EXPECT_GE(values(plot).size(), 1u);
    EXPECT_EQ(values(plotNumbered(1000)), std::vector<std::string>{"s2"});
    EXPECT_THROW(context->prefetchMembers(northPlots, "survey"), std::logic_error);
  }

  // An owner named twice is read once; owners of two entities are refused before anything is read.
  reopen();
  const auto plotNumbered = [&](std::int64_t number) {
    return context->fetch(FetchRequest{"Plot", Predicate::equals("number", number)}).at(0);
  };
  auto plot7 = plotNumbered(7);
  context->prefetchMembers({plot7, plot7}, "readings");
  EXPECT_EQ(values(plot7), (std::vector<std::string>{"p7-0", "p7-1"}));
  auto plot8 = plotNumbered(8);
  auto north = context->fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("North"))}).at(0);
  EXPECT_THROW(context->prefetchMembers({plot8, north}, "readings"), std::logic_error);
  EXPECT_EQ(values(plot8), (std::vector<std::string>{"p8-0", "p8-1"}));
}

// A stored plot given to the survey since the last save is stored under another survey: its readings are
// read all the same.
TEST_F(ObjectGraphTest, PrefetchThroughTheSurveyFindsTheReadingsOfAPlotMovedToIt) {
  auto north = insertSurvey("North");
  for (int p = 1; p <= 3; ++p) insertReading(insertPlot(north, p), "p" + std::to_string(p));
  auto south = insertSurvey("South");
  insertReading(insertPlot(south, 1000), "s");
  // The survey's plots are a few of many, so that the plots' readings are read with the join.
  for (int p = 0; p < 50; ++p) insertPlot(insertSurvey("Other"), 2000 + p);
  save();
  reopen();
  const auto surveyTitled = [&](const std::string& title) {
    return context->fetch(FetchRequest{"Survey", Predicate::equals("title", title)}).at(0);
  };
  const auto moved =
      context->fetch(FetchRequest{"Plot", Predicate::equals("number", std::int64_t{1000})}).at(0);
  moved->setToOne("survey", surveyTitled("North"));
  context->prefetchMembersOfMembers(*surveyTitled("North"), "plots", "readings");
  EXPECT_EQ(values(moved), std::vector<std::string>{"s"});
  for (const auto& plot : surveyTitled("North")->toMany("plots")) EXPECT_EQ(values(plot).size(), 1u);
}

// Owners are read in batches of one size; a last batch that is short of it must still find exactly its
// owners' members, and read nothing of the owner after them.
TEST_F(ObjectGraphTest, PrefetchFindsEveryOwnersMembersWhateverTheLastBatchHolds) {
  const auto expectedValues = [](std::int64_t number) {
    std::vector<std::string> expected;
    for (int r = 0; r <= number % 2; ++r)
      expected.push_back(std::to_string(number) + "-" + std::to_string(r));
    return expected;
  };
  auto north = insertSurvey("North");
  for (int p = 1; p <= 502; ++p) {
    auto plot = insertPlot(north, p);
    for (const auto& value : expectedValues(p)) insertReading(plot, value);
  }
  // The owners asked for are fewer than half of the plots, so they are read in batches.
  auto others = insertSurvey("Others");
  for (int p = 1000; p < 1600; ++p) insertPlot(others, p);
  save();
  // From many owners to few: each case takes away the rows of the plot after its last, which no later
  // case asks for.
  for (const int owners : {501, 500, 499, 1}) {
    SCOPED_TRACE(owners);
    reopen();
    auto plots = fetchAll("Plot");
    sortObjects(plots, plots.front()->entity(), {{"number"}});
    plots.resize(static_cast<std::size_t>(owners));
    context->prefetchMembers(plots, "readings");

    const SecondConnection connection(storeFile);
    const std::string nextPlotsReadings =
        " FROM ZREADING WHERE ZPLOT = (SELECT Z_PK FROM ZPLOT WHERE ZNUMBER = " + std::to_string(owners + 1) +
        ")";
    const auto notAskedFor = connection.column("SELECT Z_PK" + nextPlotsReadings);
    ASSERT_FALSE(notAskedFor.empty());
    connection.execute("DELETE" + nextPlotsReadings);
    for (const auto& key : notAskedFor)
      EXPECT_EQ(context->existingObject(ObjectID{"Reading", std::stoll(key)}), nullptr)
          << "read, not asked for";
    for (const auto& plot : plots) {
      const auto number = plot->integer("number").value();
      ASSERT_EQ(values(plot), expectedValues(number)) << "plot " << number;
    }
  }
}

TEST_F(ObjectGraphTest, DeletingASurveyCascadesToItsPlotsAndTheirReadings) {
  auto kept = insertSurveyTree("kept", 1, 2);
  insertSurveyTree("deleted", 3, 4);
  save();
  reopen();
  auto deleted =
      context->fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("deleted"))}).at(0);
  context->deleteObject(deleted);

  EXPECT_TRUE(deleted->isDeleted());
  EXPECT_EQ(fetchAll("Survey").size(), 1u);
  EXPECT_EQ(fetchAll("Plot").size(), 1u);
  EXPECT_EQ(context->count(FetchRequest{"Reading"}), 2u);
  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.count("ZREADING"), 14);

  save();
  EXPECT_EQ(connection.count("ZSURVEY"), 1);
  EXPECT_EQ(connection.count("ZPLOT"), 1);
  EXPECT_EQ(connection.count("ZREADING"), 2);
  EXPECT_EQ(deleted->managedObjectContext(), nullptr);
  EXPECT_EQ(context->existingObject(deleted->objectID()), nullptr);
}

TEST_F(ObjectGraphTest, DeletingAPlotTakesItOutOfItsSurveysSet) {
  auto survey = insertSurveyTree("North", 2, 1);
  save();
  auto plots = survey->toMany("plots");
  context->deleteObject(plots[0]);
  EXPECT_EQ(survey->toMany("plots"), std::vector{plots[1]});
  EXPECT_FALSE(survey->isUpdated());  // the survey's row does not change
  save();
  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.count("ZPLOT"), 1);
  EXPECT_EQ(connection.count("ZREADING"), 1);
}

TEST_F(ObjectGraphTest, AnObjectInsertedAndDeletedBeforeASaveLeavesNoTrace) {
  auto survey = insertSurveyTree("brief", 2, 2);
  context->deleteObject(survey);
  EXPECT_FALSE(context->hasChanges());
  EXPECT_EQ(survey->managedObjectContext(), nullptr);
  EXPECT_TRUE(fetchAll("Reading").empty());
}

// Sets of a few members and sets of many are kept differently; members moving and going must keep both
// in step, whichever way a set grows or shrinks.
TEST_F(ObjectGraphTest, LargeAndSmallSetsFollowMovesAndDeletes) {
  auto north = insertSurvey("North");
  auto south = insertSurvey("South");
  std::vector<std::shared_ptr<ManagedObject>> plots;
  for (int number = 1; number <= 70; ++number) plots.push_back(insertPlot(north, number));
  const auto range = [](int first, int last) {
    std::vector<std::int64_t> result;
    for (int number = first; number <= last; ++number) result.push_back(number);
    return result;
  };

  for (int number = 1; number <= 40; ++number) plots[number - 1]->setToOne("survey", south);
  EXPECT_EQ(numbers(north->toMany("plots")), range(41, 70));
  EXPECT_EQ(numbers(south->toMany("plots")), range(1, 40));

  // Deleted before the first save: never written.
  for (int number = 41; number <= 70; ++number) context->deleteObject(plots[number - 1]);
  for (int number = 1; number <= 35; ++number) plots[number - 1]->setToOne("survey", north);
  EXPECT_EQ(numbers(north->toMany("plots")), range(1, 35));
  EXPECT_EQ(numbers(south->toMany("plots")), range(36, 40));
  save();

  reopen();
  SecondConnection connection(storeFile);
  EXPECT_EQ(connection.count("ZPLOT"), 40);
  auto surveys = fetchAll("Survey");
  ASSERT_EQ(surveys.size(), 2u);
  for (const auto& survey : surveys) {
    EXPECT_EQ(numbers(survey->toMany("plots")),
              survey->text("title") == "North" ? range(1, 35) : range(36, 40));
  }
}

TEST_F(ObjectGraphTest, RegisteredClassesComeOutOfInsertsFetchesAndRelationships) {
  context->registerClass<Survey>("Survey");
  context->registerClass<Plot>("Plot");
  auto survey = context->insert<Survey>("Survey");
  survey->setText("title", "typed");
  insertPlot(survey, 1);
  save();
  reopen();
  context->registerClass<Survey>("Survey");
  context->registerClass<Plot>("Plot");

  auto surveys = context->fetch<Survey>(FetchRequest{"Survey"});
  ASSERT_EQ(surveys.size(), 1u);
  EXPECT_EQ(surveys[0]->title(), "typed");
  EXPECT_EQ(surveys[0]->toManyAs<Plot>("plots").size(), 1u);
  EXPECT_THROW(context->insert<Plot>("Survey"), std::logic_error);
  EXPECT_FALSE(context->hasChanges());
}

TEST_F(ObjectGraphTest, UnknownNamesAndMisfitValuesAreProgrammingErrors) {
  auto survey = insertSurvey("North");
  auto plot = insertPlot(survey, 1);
  const std::vector<std::pair<const char*, std::function<void()>>> misuses{
      {"unknown attribute", [&] { survey->value("nothing"); }},
      {"unknown attribute set", [&] { survey->setText("nothing", "x"); }},
      {"wrong type", [&] { survey->setText("serial", "12"); }},
      {"wrong typed read", [&] { survey->integer("title"); }},
      {"out of range", [&] { survey->setInteger("revision", 40'000); }},
      {"unknown relationship", [&] { plot->toOne("owner"); }},
      {"to-many as to-one", [&] { survey->toOne("plots"); }},
      {"wrong destination", [&] { plot->setToOne("survey", plot); }},
      {"unknown entity", [&] { context->insertNewObject("Field"); }},
      {"unknown sort key",
       [&] {
         context->fetch(FetchRequest{"Survey", {}, {{"nothing"}}});
       }},
      {"unknown predicate key",
       [&] {
         context->fetch(FetchRequest{"Survey", Predicate::equals("x", {})});
       }},
  };
  for (const auto& [name, misuse] : misuses) EXPECT_THROW(misuse(), std::logic_error) << name;
  // Integers are accepted where a double is stored.
  survey->setValue("area", std::int64_t{3});
  EXPECT_EQ(survey->real("area"), 3.0);
}

// A to-one whose inverse is a to-one: both rows hold a column, and both sides are kept in step.
TEST(OneToOneTest, BothSidesFollowEveryChange) {
  TemporaryFolder folder;
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::fromJSON(R"({"name": "Pairs",
    "entities": [
      {"name": "Tag", "attributes": [{"name": "code", "type": "string"}],
       "relationships": [{"name": "badge", "destination": "Badge", "inverse": "tag"}]},
      {"name": "Badge", "attributes": [{"name": "code", "type": "string"}],
       "relationships": [{"name": "tag", "destination": "Tag", "inverse": "badge"}]}]})"));
  ASSERT_FALSE(coordinator->addSQLiteStore(folder.path() / "Pairs.sqlite"));
  ManagedObjectContext context(coordinator);
  auto first = context.insertNewObject("Tag");
  auto second = context.insertNewObject("Tag");
  auto badge = context.insertNewObject("Badge");

  first->setToOne("badge", badge);
  EXPECT_EQ(badge->toOne("tag"), first);
  second->setToOne("badge", badge);
  EXPECT_EQ(badge->toOne("tag"), second);
  EXPECT_EQ(first->toOne("badge"), nullptr);
  ASSERT_FALSE(context.save());

  context.deleteObject(second);
  EXPECT_EQ(badge->toOne("tag"), nullptr);
  ASSERT_FALSE(context.save());
  SecondConnection connection(folder.path() / "Pairs.sqlite");
  EXPECT_EQ(connection.rows("SELECT ZTAG, Z_OPT FROM ZBADGE"),
            (std::vector<std::vector<std::string>>{{"NULL", "2"}}));
  EXPECT_EQ(connection.column("SELECT ZBADGE FROM ZTAG"), std::vector<std::string>{"NULL"});
}

TEST(StorelessContextTest, KeepsObjectsInMemoryButCannotSave) {
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(ObjectModel::load(modelFile("field.json")));
  ManagedObjectContext context(coordinator);
  context.insertNewObject("Survey")->setText("title", "memory");
  EXPECT_EQ(context.fetch(FetchRequest{"Survey", Predicate::equals("title", std::string("memory"))}).size(),
            1u);
  auto error = context.save();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, errors::kPersistentStoreSave);
  EXPECT_TRUE(context.hasChanges());
}

}  // namespace
}  // namespace platform::store::testing
