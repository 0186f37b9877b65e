// A save the store refuses (its disk full) is taken back in the context: every object shows what is
// stored again, and the same change, made again once there is room, is stored whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "support/small_disk.h"

namespace platform::store::testing {
namespace {

// Size for the small disk the store is moved onto; filling and releasing that disk is what makes a
// save fail and then succeed.
constexpr std::size_t kSmallDiskBytes = 512 * 1024;

class RollbackTest : public StoreTest {
 protected:
  // When the disk is mounted, drops the context before the coordinator it was made with, and
  // points storeFile at the small disk before open(), so later reopen() calls and SecondConnection
  // use that file. When it is not mounted, the store is left as it was and SetUp skips the test.
  RollbackTest() {
    if (!disk.mounted()) return;
    context.reset();
    coordinator.reset();
    storeFile = disk.path() / "Field.sqlite";
    open();
  }

  // Skips each test of the fixture, giving the disk's reason, when the disk could not be mounted.
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNotMounted();
  }

 public:
  // For the table of changes.
  using StoreTest::context;
  using StoreTest::insertPlot;
  using StoreTest::insertReading;
  using StoreTest::insertSurveyTree;

  // Takes the first survey with this title; at(0) throws std::out_of_range when none matches, so a
  // wrong title fails the test instead of handing back null.
  std::shared_ptr<ManagedObject> survey(const std::string& title) {
    return context->fetch(FetchRequest{"Survey", Predicate::equals("title", title)}).at(0);
  }

  // Searches the survey's plots for the number and throws std::logic_error naming both when none
  // has it.
  std::shared_ptr<ManagedObject> plot(const std::string& surveyTitle, std::int64_t number) {
    for (const auto& plot : survey(surveyTitle)->toMany("plots")) {
      if (plot->integer("number") == number) return plot;
    }
    throw std::logic_error("no plot " + std::to_string(number) + " in " + surveyTitle);
  }

  // What the context shows of every survey: "title plot:reading,reading plot:...", surveys and plots in
  // order, as each survey's sets lead to them.
  std::vector<std::string> shownGraph() {
    std::vector<std::string> surveys;
    for (const auto& survey : fetchAll("Survey")) {
      std::string line = survey->text("title").value_or("?");
      auto plots = survey->toMany("plots");
      // Plots are sorted by number, readings by value and lines by text, so two views of the same
      // graph compare equal whatever order the sets and fetches give. A survey North whose plot 1
      // holds readings "3" and "1" becomes the line "North 1:1,3,".
      std::sort(plots.begin(), plots.end(),
                [](const auto& a, const auto& b) { return a->integer("number") < b->integer("number"); });
      for (const auto& plot : plots) {
        std::vector<std::string> values;
        for (const auto& reading : plot->toMany("readings"))
          values.push_back(reading->text("value").value_or(""));
        std::sort(values.begin(), values.end());
        line += " " + std::to_string(plot->integer("number").value_or(0)) + ":";
        for (const auto& value : values) line += value + ",";
      }
      surveys.push_back(line);
    }
    std::sort(surveys.begin(), surveys.end());
    return surveys;
  }

  SmallDisk disk{kSmallDiskBytes};
};

// One change the parameterized test makes twice, on the full disk and again after release(); name
// becomes the test's name suffix.
struct Change {
  const char* name;
  std::function<void(RollbackTest&)> make;
};

class RefusedChange : public RollbackTest, public ::testing::WithParamInterface<Change> {};

TEST_P(RefusedChange, IsTakenBackAndStoredWholeOnceThereIsRoom) {
  insertSurveyTree("North", 2, 2);
  insertSurveyTree("South", 1, 1);
  save();
  // After the reopen, the baseline is what the file holds rather than what the context remembers.
  reopen();
  const auto stored = shownGraph();

  disk.fill();
  GetParam().make(*this);
  const auto changed = shownGraph();
  // Without a visible change, the checks after the rollback would pass even if the rollback did
  // nothing.
  ASSERT_NE(changed, stored);
  auto refused = context->save();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, errors::kPersistentStoreSave);

  context->rollback();
  EXPECT_FALSE(context->hasChanges());
  EXPECT_EQ(shownGraph(), stored);

  disk.release();
  // The same lambda runs on the rolled-back context, finds the same objects, and so must produce
  // the graph of the refused attempt.
  GetParam().make(*this);
  EXPECT_EQ(shownGraph(), changed);
  save();
  // Reopening shows that the whole change reached the file.
  reopen();
  EXPECT_EQ(shownGraph(), changed);
}

INSTANTIATE_TEST_SUITE_P(
    FullDisk, RefusedChange,
    ::testing::Values(
        Change{"ChangedValue",
               [](RollbackTest& test) {
                 test.plot("North", 1)->toMany("readings").at(0)->setText("value", "9");
               }},
        Change{"NewTree", [](RollbackTest& test) { test.insertSurveyTree("West", 2, 3); }},
        Change{"DeletedTree", [](RollbackTest& test) { test.context->deleteObject(test.survey("North")); }},
        Change{"DeletedPlot", [](RollbackTest& test) { test.context->deleteObject(test.plot("North", 2)); }},
        Change{"MovedPlot",
               [](RollbackTest& test) { test.plot("North", 2)->setToOne("survey", test.survey("South")); }},
        Change{
            "ReadingOnANewPlot",
            [](RollbackTest& test) { test.insertReading(test.insertPlot(test.survey("South"), 7), "5"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Both the survey and the plot inserted in the refused save end up deleted and out of the context,
// and only the survey saved before the disk filled still shows.
TEST_F(RollbackTest, AnInsertTakenBackCountsAsDeletedForItsHolder) {
  insertSurvey("kept");
  save();
  disk.fill();
  auto refusedSurvey = insertSurveyTree("refused", 1, 1);
  // The plot is taken before the save, so it can still be checked after the rollback has dropped
  // it from the survey.
  auto refusedPlot = refusedSurvey->toMany("plots").at(0);
  ASSERT_TRUE(context->save());
  context->rollback();

  for (const auto& object : {refusedSurvey, refusedPlot}) {
    EXPECT_TRUE(object->isDeleted());
    EXPECT_FALSE(object->isInserted());
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    EXPECT_EQ(context->existingObject(object->objectID()), nullptr);
  }
  EXPECT_EQ(shownGraph(), std::vector<std::string>{"kept"});
}

// An object changed or deleted here whose row another connection deleted meanwhile cannot be read back: the
// rollback drops it from the context rather than keep it with the values it was given.
TEST_F(RollbackTest, AnObjectWhoseRowAnotherConnectionDeletedLeavesTheContext) {
  struct Case {
    const char* doneHere;
    std::function<void(RollbackTest&, const std::shared_ptr<ManagedObject>&)> make;
  };
  const Case cases[] = {
      {"changed", [](RollbackTest&, const auto& object) { object->setText("title", "changed here"); }},
      {"deleted", [](RollbackTest& test, const auto& object) { test.context->deleteObject(object); }},
  };
  insertSurvey("kept");
  save();
  // Each case inserts and saves its own "deleted elsewhere" survey, because the row from the case
  // before it was removed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doneHere);
    insertSurvey("deleted elsewhere");
    save();
    auto object = survey("deleted elsewhere");
    c.make(*this, object);
    // The row is removed only after the change here, so the context holds a pending change to an
    // object whose row is gone.
    SecondConnection(storeFile).execute("DELETE FROM ZSURVEY WHERE ZTITLE = 'deleted elsewhere'");

    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->existingObject(object->objectID()), nullptr);
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    EXPECT_EQ(shownGraph(), std::vector<std::string>{"kept"});
  }
}

}  // namespace
}  // namespace platform::store::testing
