/*
 * Tests that a JSON object model loads entities in the order declared, with each attribute's type,
 * optionality and default, and with relationships bound to their destination and inverse.
 * Malformed models are refused by fromJSON with a ModelError whose message names the problem. load
 * turns a missing or invalid file into a null model instead of an error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "store_fixture.h"

namespace platform::store::testing {
namespace {

TEST(ObjectModelTest, LoadsEntitiesInDeclarationOrderWithTheirAttributesAndRelationships) {
  // field.json comes from the shared fixture, so the counts and names checked below must follow
  // that file.
  auto model = ObjectModel::load(modelFile("field.json"));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->name(), "Field");
  EXPECT_EQ(model->version(), 2);
  std::vector<std::string> names;
  for (const auto& entity : model->entities()) names.push_back(entity.name());
  EXPECT_EQ(names, (std::vector<std::string>{"Survey", "Plot", "Reading", "Target"}));

  const auto& survey = model->requireEntity("Survey");
  const auto& locked = survey.requireAttribute("locked");
  EXPECT_EQ(locked.type, AttributeType::kBoolean);
  EXPECT_FALSE(locked.optional);
  EXPECT_EQ(locked.defaultValue, AttributeValue(false));
  EXPECT_TRUE(survey.requireAttribute("title").optional);
  EXPECT_EQ(survey.requireAttribute("area").defaultValue, AttributeValue(1.5));

  const auto& plots = survey.requireRelationship("plots");
  EXPECT_TRUE(plots.toMany);
  EXPECT_EQ(plots.deleteRule, DeleteRule::kCascade);
  EXPECT_EQ(plots.destination, model->entity("Plot"));
  // Inverses are compared by address: each side must point at the very relationship the model
  // holds for the other, so following inverse twice returns to the start.
  EXPECT_EQ(plots.inverse, &model->requireEntity("Plot").requireRelationship("survey"));
  EXPECT_EQ(plots.inverse->inverse, &plots);
  EXPECT_FALSE(plots.inverse->toMany);
  EXPECT_EQ(plots.inverse->deleteRule, DeleteRule::kNullify);

  // The require lookups throw logic_error for an unknown name.
  EXPECT_THROW(model->requireEntity("Nothing"), std::logic_error);
  EXPECT_THROW(survey.requireAttribute("nothing"), std::logic_error);
}

// One refused model per case; name labels the generated test.
struct InvalidModel {
  const char* name;
  const char* json;
  const char* complaint;  // a part of the error message
};

// gtest finds this by argument-dependent lookup and prints a failing case by its name rather than
// dumping its fields.
void PrintTo(const InvalidModel& c, std::ostream* os) {
  *os << c.name;
}

class InvalidModelTest : public ::testing::TestWithParam<InvalidModel> {};

// Returning normally fails with "accepted"; an exception of any type other than ModelError escapes
// this catch and fails the test as well.
TEST_P(InvalidModelTest, IsRefusedWithAReason) {
  try {
    ObjectModel::fromJSON(GetParam().json);
    FAIL() << "accepted";
  } catch (const ModelError& error) {
    // The complaint only has to occur somewhere in the message, and the whole message is printed
    // when it does not.
    EXPECT_NE(std::string(error.what()).find(GetParam().complaint), std::string::npos) << error.what();
  }
}

// The last argument names each instance after its case, so case names must be unique identifiers.
// "code" against "CODE", and "A" against "a", are refused as the same name twice, so names clash
// regardless of case. 70000 is refused because an integer16 holds only -32768 to 32767.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidModelTest,
    ::testing::Values(
        InvalidModel{"notJSON", "{\"name\": ", "not a JSON object"},
        InvalidModel{"noEntities", R"({"name": "M"})", "\"entities\""},
        InvalidModel{"unknownType", R"({"name": "M", "entities": [{"name": "A", "attributes": [
            {"name": "a", "type": "decimal"}]}]})",
                     "unknown type"},
        InvalidModel{"defaultOfWrongType", R"({"name": "M", "entities": [{"name": "A", "attributes": [
            {"name": "a", "type": "boolean", "default": "yes"}]}]})",
                     "default"},
        InvalidModel{"defaultOutOfRange", R"({"name": "M", "entities": [{"name": "A", "attributes": [
            {"name": "a", "type": "integer16", "default": 70000}]}]})",
                     "default"},
        InvalidModel{"notAnIdentifier", R"({"name": "M", "entities": [{"name": "A B"}]})", "identifier"},
        InvalidModel{"sameColumnTwice", R"({"name": "M", "entities": [{"name": "A", "attributes": [
            {"name": "code", "type": "string"}, {"name": "CODE", "type": "string"}]}]})",
                     "twice"},
        InvalidModel{"sameTableTwice", R"({"name": "M", "entities": [{"name": "A"}, {"name": "a"}]})",
                     "twice"},
        InvalidModel{"unknownDestination", R"({"name": "M", "entities": [{"name": "A", "relationships": [
            {"name": "b", "destination": "B"}]}]})",
                     "unknown destination"},
        InvalidModel{"toManyWithoutInverse", R"({"name": "M", "entities": [{"name": "A", "relationships": [
            {"name": "many", "destination": "A", "toMany": true}]}]})",
                     "to-one inverse"},
        InvalidModel{"inversesDisagree", R"({"name": "M", "entities": [
            {"name": "A", "relationships": [{"name": "b", "destination": "B", "inverse": "a"}]},
            {"name": "B", "relationships": [{"name": "a", "destination": "A"}]}]})",
                     "name each other"},
        InvalidModel{"denyRule", R"({"name": "M", "entities": [{"name": "A", "relationships": [
            {"name": "b", "destination": "A", "deleteRule": "deny"}]}]})",
                     "delete rule"}),
    [](const auto& info) { return std::string(info.param.name); });

// The broken file is valid JSON whose entity name is a number, so parse errors and model errors
// alike give null.
TEST(ObjectModelTest, LoadGivesNullForAMissingOrInvalidFile) {
  TemporaryFolder folder;
  EXPECT_EQ(ObjectModel::load(folder.path() / "missing.json"), nullptr);
  std::ofstream(folder.path() / "broken.json") << R"({"name": "M", "entities": [{"name": 3}]})";
  EXPECT_EQ(ObjectModel::load(folder.path() / "broken.json"), nullptr);
}

}  // namespace
}  // namespace platform::store::testing
