/*
 * Tests that AttributedText keeps its attribute runs sorted by location and non-overlapping, and
 * that it merges neighbours with equal attributes, whatever order the additions come in. Ranges
 * count UTF-16 units, and a range past the end or before the start throws std::out_of_range
 * without changing the runs. Label tests then check that attributed text sits beside the label's
 * own colour and font. They also check that each run is exposed to renderers as numbered
 * "textRun.N.*" properties and in the snapshot JSON, and that setting plain text drops the runs
 * again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/ui/label.h"
#include "platform/ui/snapshot.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAreArray;

const Color kRed = Color::rgba(1, 0, 0);
const Font kBold = Font::boldSystem(17);

// The empty middle member leaves the run with no font, so runs built here carry a colour only.
AttributeRun colourRun(int location, int length, Color color) {
  return {{location, length}, {}, color};
}

// Each case adds attributes one after the other to "Fern Tilt" and expects the runs a renderer reads.
struct RunCase {
  // This becomes the parameterised test's name suffix.
  const char* name;
  // Applies its additions to the fresh text in the order written.
  std::function<void(AttributedText&)> add;
  std::vector<AttributeRun> expected;
};

class AttributeRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(AttributeRuns, StaySortedDisjointAndMerged) {
  AttributedText text{"Fern Tilt"};
  GetParam().add(text);
  // ElementsAreArray needs the same number of runs in the same order, so this checks sorting,
  // splitting and merging together.
  EXPECT_THAT(text.runs, ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    AttributedText, AttributeRuns,
    ::testing::Values(
        RunCase{"AddedOutOfOrder",
                [](AttributedText& t) {
                  // Yellow is added at 5 first, then at 0. The runs still come out by location,
                  // and they stay apart because units 1 to 4 lie between them.
                  t.addForegroundColor(Color::yellow(), {5, 1}).addForegroundColor(Color::yellow(), {0, 1});
                },
                {colourRun(0, 1, Color::yellow()), colourRun(5, 1, Color::yellow())}},
        RunCase{"LaterColourWinsWhereTheyOverlap",
                [](AttributedText& t) {
                  // Red covers 0 to 4 and yellow covers 2 to 6. Where they overlap yellow wins, so
                  // red is cut down to 0 to 2.
                  t.addForegroundColor(kRed, {0, 4}).addForegroundColor(Color::yellow(), {2, 4});
                },
                {colourRun(0, 2, kRed), colourRun(2, 4, Color::yellow())}},
        RunCase{"FontOverPartOfAColourKeepsTheColour",
                [](AttributedText& t) {
                  // A font over 2 to 6 splits the red run into three runs: 0 to 2 red only, 2 to 4
                  // red and bold, 4 to 6 bold only.
                  t.addForegroundColor(kRed, {0, 4}).addFont(kBold, {2, 4});
                },
                {colourRun(0, 2, kRed), AttributeRun{{2, 2}, kBold, kRed}, AttributeRun{{4, 2}, kBold, {}}}},
        RunCase{"NeighboursAlikeBecomeOneRun",
                [](AttributedText& t) {
                  // The third range fills the gap between 0 to 2 and 4 to 6, so all three merge
                  // into a single run from 0 to 6.
                  t.addForegroundColor(kRed, {0, 2})
                      .addForegroundColor(kRed, {4, 2})
                      .addForegroundColor(kRed, {2, 2});
                },
                {colourRun(0, 6, kRed)}},
        RunCase{"AnEmptyRangeAddsNothing",
                [](AttributedText& t) {
                  // A zero-length range at location 9, the end of the nine-unit text, neither
                  // throws nor adds a run.
                  t.addForegroundColor(kRed, {9, 0});
                },
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttributedTextRanges, CountUtf16UnitsAndRejectRangesBeyondTheEnd) {
  // The seedling takes two UTF-16 units, the umlaut one: "Grün 🌱" is 7 units long.
  AttributedText text{"Grün 🌱"};
  // The text spans units 0 to 4 before the seedling, so the range 5 to 7 covers exactly the
  // seedling's two units.
  text.addForegroundColor(kRed, {5, 2});
  // Unit 6 is the seedling's second unit and lies inside the run.
  EXPECT_EQ(text.runAt(6)->foregroundColor, kRed);
  // Unit 4 is the space, which has no run.
  EXPECT_EQ(text.runAt(4), nullptr);
  // The range 6 to 8 ends past the 7 units, so it throws; a negative location throws as well.
  EXPECT_THROW(text.addForegroundColor(kRed, {6, 2}), std::out_of_range);
  EXPECT_THROW(text.addFont(kBold, {-1, 1}), std::out_of_range);
  // Only the first addition survives; neither failed call changed the runs.
  EXPECT_EQ(text.runs.size(), 1u) << "a rejected range leaves the runs as they were";
}

class LabelRuns : public ::testing::Test {
 protected:
  static AttributedText initialsInYellow() {
    AttributedText text{"Fern Tilt Quillmark"};
    // Colours the first letters of the three words at 0, 5 and 10, and then bolds 10 to 19. This
    // gives four runs: {0,1}, {5,1}, {10,1} yellow and bold, and {11,8} bold only.
    for (int initial : {0, 5, 10}) text.addForegroundColor(Color::yellow(), {initial, 1});
    text.addFont(kBold, {10, 9});
    return text;
  }

  // A linear search over properties() that returns the first key equal to the name, or nullopt if
  // there is none.
  static std::optional<AttributeValue> property(const Label& label, const std::string& name) {
    for (const auto& [key, value] : label.properties()) {
      if (key == name) return value;
    }
    return std::nullopt;
  }

  std::shared_ptr<Label> labelPointer = std::make_shared<Label>();
  // The reference binds to the object owned by labelPointer, which is declared first and so is
  // initialised first.
  Label& label = *labelPointer;
};

TEST_F(LabelRuns, KeepsItsRunsAndTheLabelsOwnColourAndFont) {
  label.setTextColor(Color::white());
  label.setFont(Font::system(29));
  label.setAttributedText(initialsInYellow());
  EXPECT_EQ(label.text(), "Fern Tilt Quillmark");
  ASSERT_TRUE(label.attributedText());
  // The same builder makes the same runs each time, so a fresh call is the expected value.
  EXPECT_EQ(label.attributedText()->runs, initialsInYellow().runs);
  // The runs colour only their ranges; textColor and font keep what was set before.
  EXPECT_EQ(label.textColor(), Color::white()) << "runs colour parts; the rest keeps the label's colour";
  EXPECT_EQ(label.font(), Font::system(29));

  // What a renderer reads: each run's range, and the attributes it sets.
  EXPECT_EQ(property(label, "textRun.1.location"), AttributeValue(5.0));
  EXPECT_EQ(property(label, "textRun.1.length"), AttributeValue(1.0));
  EXPECT_EQ(property(label, "textRun.1.color"), AttributeValue(Color::yellow()));
  // Run 1 has no font, so no font property exists for it rather than an empty one.
  EXPECT_EQ(property(label, "textRun.1.font"), std::nullopt);
  EXPECT_EQ(property(label, "textRun.2.font"), AttributeValue(kBold));
  // Run 3 is the rest of the bold range after the split at the initial, so it starts at 11.
  EXPECT_EQ(property(label, "textRun.3.location"), AttributeValue(11.0));
  // Four runs means indices 0 to 3 only.
  EXPECT_EQ(property(label, "textRun.4.location"), std::nullopt);
  const std::string json = snapshotJson(label);
  // Run 0's colour appears in the snapshot JSON as a hex string.
  EXPECT_NE(json.find(R"("textRun.0.color":"#FFFF00FF")"), std::string::npos) << json;
}

TEST_F(LabelRuns, PlainTextClearsThem) {
  // The same check runs twice: once through setText and once through the generic "text" attribute.
  for (auto setPlain : std::vector<std::function<void(Label&)>>{
           [](Label& l) { l.setText("Fern Tilt Quillmark"); },
           [](Label& l) { l.setAttribute("text", std::string("Start")); },
       }) {
    // The attributed text is set again on each pass, so both setters start from the same runs.
    label.setAttributedText(initialsInYellow());
    setPlain(label);
    EXPECT_FALSE(label.attributedText());
    // Along with the attributed text, every run property goes away.
    EXPECT_EQ(property(label, "textRun.0.location"), std::nullopt);
  }
}

}  // namespace
}  // namespace platform::ui
