/*
 * Checks that predicates select the same surveys and plots whether the store's SQL or in-memory
 * matching decides. Every predicate case runs in three modes: all saved, all pending, and saved
 * with other values then changed in memory. Fetch and count must agree with the expected primary
 * keys. Further tests cover sorting with absent values, a limit applied after sorting, and deleted
 * objects being left out before a save. The context, inserts, save and reopen come from the
 * StoreTest fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "store_fixture.h"

namespace platform::store::testing {
namespace {

using Objects = std::vector<std::shared_ptr<ManagedObject>>;

// A fixed date, so dateEquals can match survey 1 exactly.
const platform::Date kSowing = platform::Date::fromReferenceDate(700'000'000.0);

// A nullopt field leaves that attribute absent on the survey; apply passes it straight to the
// setters.
struct SurveyValues {
  std::optional<std::string> title;
  bool locked;
  std::optional<platform::Date> started;
  std::optional<std::int64_t> plotCount;
};

// Surveys 1 to 5 (their primary keys): texts chosen so that SQL LIKE wildcards would match more.
const std::array<SurveyValues, 5> kSurveys{{
    {"North 100% _field", true, kSowing, 10},
    {"north100x field", false, std::nullopt, std::nullopt},
    {"Straße", false, std::nullopt, 3},
    {"ÉCOLE", false, std::nullopt, 4},
    {std::nullopt, false, std::nullopt, 5},
}};

// Plots 1 to 3 belong to surveys 1, 2 and none.
const std::array<std::int64_t, 3> kPlotOwners{1, 2, 0};

void apply(ManagedObject& survey, const SurveyValues& values) {
  survey.setText("title", values.title);
  survey.setBoolean("locked", values.locked);
  survey.setDate("started", values.started);
  survey.setInteger("plotCount", values.plotCount);
}

// How the objects are when the fetch runs.
enum class Mode {
  kSaved,            // all in the store, nothing pending: SQL decides
  kPending,          // all inserted, nothing saved: memory decides
  kChangedInMemory,  // saved with other values and owners, then changed without saving: memory must win
};

void PrintTo(Mode mode, std::ostream* os) {
  *os << static_cast<int>(mode);
}

struct PredicateCase {
  const char* name;
  const char* entity;
  std::function<Predicate(const Objects& surveys)> predicate;
  std::vector<std::int64_t> expectedKeys;
};

void PrintTo(const PredicateCase& c, std::ostream* os) {
  *os << c.name;
}

Predicate titleEquals(const char* title) {
  return Predicate::equals("title", std::string(title));
}
Predicate titleContains(const char* text) {
  return Predicate::containsCaseInsensitive("title", text);
}

// Expected keys are primary keys, which the cases assume are 1 to 5 for surveys and 1 to 3 for
// plots in insertion order. For example, "100%" used as a LIKE pattern would also match "north100x
// field", yet only survey 1 is expected. equalsObject with s[1] is survey 2, which owns plot 2.
const PredicateCase kPredicateCases[] = {
    {"textEqualsExactly", "Survey", [](auto&) { return titleEquals("Straße"); }, {3}},
    {"textEqualsIsCaseSensitive", "Survey", [](auto&) { return titleEquals("straße"); }, {}},
    {"integerEquals", "Survey", [](auto&) { return Predicate::equals("plotCount", std::int64_t{4}); }, {4}},
    {"booleanEquals", "Survey", [](auto&) { return Predicate::equals("locked", true); }, {1}},
    {"dateEquals", "Survey", [](auto&) { return Predicate::equals("started", kSowing); }, {1}},
    {"absentEquals", "Survey", [](auto&) { return Predicate::equals("title", std::monostate{}); }, {5}},
    {"containsIgnoresCase", "Survey", [](auto&) { return titleContains("NORTH"); }, {1, 2}},
    {"containsPercentLiterally", "Survey", [](auto&) { return titleContains("100%"); }, {1}},
    {"containsUnderscoreLiterally", "Survey", [](auto&) { return titleContains("_"); }, {1}},
    {"containsFoldsSharpS", "Survey", [](auto&) { return titleContains("STRASSE"); }, {3}},
    {"containsFoldsAccents", "Survey", [](auto&) { return titleContains("école"); }, {4}},
    {"containsEmptyMatchesNothing", "Survey", [](auto&) { return titleContains(""); }, {}},
    {"allOf",
     "Survey",
     [](auto&) {
       return Predicate::andAll({Predicate::equals("locked", false), titleContains("north")});
     },
     {2}},
    {"allOfNothing", "Survey", [](auto&) { return Predicate::andAll({}); }, {1, 2, 3, 4, 5}},
    {"equalsObject", "Plot", [](const Objects& s) { return Predicate::equalsObject("survey", s[1]); }, {2}},
    {"equalsNoObject", "Plot", [](auto&) { return Predicate::equalsObject("survey", nullptr); }, {3}},
};

class PredicateTest : public StoreTest,
                      public ::testing::WithParamInterface<std::tuple<PredicateCase, Mode>> {
 protected:
  // The surveys by key, in the given mode.
  Objects prepare(Mode mode) {
    // In kChangedInMemory each object is first given the values of the next index: survey i gets
    // kSurveys[(i + 1) % 5], and plots get owners 2, none and 1. After saving, the true values are
    // applied without saving. For example, the store then holds "Straße" on survey 2, so a query
    // answered only by SQL would return key 2 instead of 3.
    const bool changeLater = mode == Mode::kChangedInMemory;
    for (std::size_t i = 0; i < kSurveys.size(); ++i) {
      apply(*context->insertNewObject("Survey"), kSurveys[changeLater ? (i + 1) % kSurveys.size() : i]);
    }
    auto surveys = sortedByKey(fetchAll("Survey"));
    for (std::size_t i = 0; i < kPlotOwners.size(); ++i) {
      const std::int64_t owner = changeLater ? kPlotOwners[(i + 1) % kPlotOwners.size()] : kPlotOwners[i];
      insertPlot(owner ? surveys[owner - 1] : nullptr, static_cast<std::int64_t>(i));
    }
    // Pending mode fetches before any save, so only in-memory matching can find these objects.
    if (mode == Mode::kPending) return surveys;

    save();
    // After the reopen the surveys are fetched again from the store, which is why `surveys` is
    // reassigned.
    reopen();
    surveys = sortedByKey(fetchAll("Survey"));
    if (changeLater) {
      for (std::size_t i = 0; i < kSurveys.size(); ++i) apply(*surveys[i], kSurveys[i]);
      auto plots = sortedByKey(fetchAll("Plot"));
      for (std::size_t i = 0; i < kPlotOwners.size(); ++i) {
        plots[i]->setToOne("survey", kPlotOwners[i] ? surveys[kPlotOwners[i] - 1] : nullptr);
      }
    }
    return surveys;
  }

  // Takes the vector by value and sorts the copy by primary key, so callers keep their order.
  static Objects sortedByKey(Objects objects) {
    std::sort(objects.begin(), objects.end(),
              [](auto& a, auto& b) { return a->objectID().primaryKey < b->objectID().primaryKey; });
    return objects;
  }

  // Sorting makes the comparison independent of the order the fetch returned.
  static std::vector<std::int64_t> keys(const Objects& objects) {
    std::vector<std::int64_t> result;
    for (const auto& object : sortedByKey(objects)) result.push_back(object->objectID().primaryKey);
    return result;
  }
};

TEST_P(PredicateTest, FindsTheSameObjectsInTheStoreAndInMemory) {
  const auto& [c, mode] = GetParam();
  const auto surveys = prepare(mode);
  const FetchRequest request{c.entity, c.predicate(surveys)};
  EXPECT_EQ(keys(context->fetch(request)), c.expectedKeys);
  // count() must agree with fetch() in every mode, including those where pending or changed
  // objects decide.
  EXPECT_EQ(context->count(request), c.expectedKeys.size());
}

// kModes is indexed by the enum value, so it must stay in the order of Mode's enumerators.
std::string caseName(const ::testing::TestParamInfo<std::tuple<PredicateCase, Mode>>& info) {
  static constexpr const char* kModes[] = {"saved", "pending", "changedInMemory"};
  return std::string(std::get<0>(info.param).name) + "_" + kModes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, PredicateTest,
                         ::testing::Combine(::testing::ValuesIn(kPredicateCases),
                                            ::testing::Values(Mode::kSaved, Mode::kPending,
                                                              Mode::kChangedInMemory)),
                         caseName);

using FetchTest = StoreTest;

TEST_F(FetchTest, SortsByAttributeValuesWithAbsentFirstAndAppliesTheLimitAfterSorting) {
  const std::vector<std::pair<std::optional<std::string>, std::int64_t>> rows{
      {"beta", 2}, {std::nullopt, 9}, {"Alpha", 2}, {"alpha", 7}, {"beta", 5}};
  // The save after the third row leaves "alpha:7" and "beta:5" pending, so sorting must merge
  // saved and pending objects.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto survey = insertSurvey("");
    survey->setText("title", rows[i].first);
    survey->setInteger("serial", rows[i].second);
    if (i == 2) save();  // some saved, some pending
  }
  const auto titlesAndSerials = [&](const FetchRequest& request) {
    std::vector<std::string> result;
    for (const auto& s : context->fetch(request)) {
      result.push_back(s->text("title").value_or("-") + ":" + std::to_string(*s->integer("serial")));
    }
    return result;
  };

  // Ascending title puts the absent title first and "Alpha" before "alpha"; the tie on "beta" is
  // broken by serial, descending, giving 5 then 2.
  EXPECT_EQ(titlesAndSerials({"Survey", {}, {{"title"}, {"serial", false}}}),
            (std::vector<std::string>{"-:9", "Alpha:2", "alpha:7", "beta:5", "beta:2"}));
  // The limit applies after sorting: serial descending gives 9, 7, 5, 2, 2, of which the first two
  // are kept.
  EXPECT_EQ(titlesAndSerials({"Survey", {}, {{"serial", false}}, 2}),
            (std::vector<std::string>{"-:9", "alpha:7"}));
  // With descending titles the absent one comes last, and the "beta" tie is now ordered by
  // ascending serial.
  EXPECT_EQ(titlesAndSerials({"Survey", {}, {{"title", false}, {"serial"}}}),
            (std::vector<std::string>{"beta:2", "beta:5", "alpha:7", "Alpha:2", "-:9"}));
  // A limit of 3 on five surveys caps the count at 3.
  EXPECT_EQ(context->count({"Survey", {}, {}, 3}), 3u);
}

TEST_F(FetchTest, DeletedObjectsAreLeftOutBeforeTheSave) {
  insertSurvey("stays");
  auto gone = insertSurvey("goes");
  save();
  // The deletion is not saved, yet both count and fetch already leave the survey out.
  context->deleteObject(gone);
  EXPECT_EQ(context->count(FetchRequest{"Survey"}), 1u);
  EXPECT_TRUE(context->fetch(FetchRequest{"Survey", titleEquals("goes")}).empty());
}

}  // namespace
}  // namespace platform::store::testing
