/*
 * Checks the plot-layout helpers without opening any screen. It covers how a grid cell's index
 * follows from its row and column, how plot codes sort, and how a layout is seeded from plot codes
 * and column and row counts. It also covers when a layout is accepted for a list of plots, how a
 * label prints, and how hex colour text is read. Only the plot-code sort needs stored plots, so
 * only that test builds a fresh container and stores an assessment through an app delegate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/plots/HexColor.h"
#include "FTQ/plots/PlotLayout.h"
#include "support/fresh_container.h"
#include "support/stored_assessment.h"

namespace ftq::testing {
namespace {

using ::testing::ElementsAre;
using platform::PropertyList;
using platform::ui::Color;

// The expected indices fit row × columns + (columns − 1 − column). For row 1, column 0 of 3
// columns that is 3 + 2 = 5, and for row 0, column 2 it is 0 + 0 = 0.
TEST(PlotCellIndex, CountsRowsFromTheTopAndCellsFromTheRightEdge) {
  // 3 columns: the top row holds 0 (right), 1, 2 (left); the next row 3, 4, 5.
  EXPECT_EQ(plotCellIndex(0, 2, 3), 0);
  EXPECT_EQ(plotCellIndex(0, 0, 3), 2);
  EXPECT_EQ(plotCellIndex(1, 2, 3), 3);
  EXPECT_EQ(plotCellIndex(1, 0, 3), 5);
}

TEST(SortedByPlotCode, PutsWholeNumbersDescendingThenTheRestInTheirOrder) {
  FreshContainer container;
  AppDelegate delegate;
  StoredAssessmentPlan plan;
  plan.treatments = 7;
  plan.replications = 1;
  // The plots come back sorted by treatment index, so each code below goes to a known plot
  // whatever order assToTreatment returns them in. value_or("") puts plots without an index first.
  auto plots = storeAssessment(delegate, plan)->assToTreatment();
  std::sort(plots.begin(), plots.end(), [](const auto& a, const auto& b) {
    return a->treatmentIndex().value_or("") < b->treatmentIndex().value_or("");
  });
  // There are seven codes for the seven plots (7 treatments × 1 replication). "-1" is a negative
  // whole number, while "plot", the empty code and "7a" are not whole numbers.
  const std::vector<std::string> codes{"99", "plot", "1010", "-1", "", "102", "7a"};
  for (std::size_t i = 0; i < codes.size(); ++i) plots[i]->setTreatmentNumber(codes[i]);

  std::vector<std::string> sorted;
  for (const auto& plot : sortedByPlotCodeDescending(plots)) sorted.push_back(*plot->treatmentNumber());
  // "102" comes before "99", so codes are compared as numbers, not as text. "-1" ranks last among
  // the whole numbers, and the three other codes keep the order they had in plots.
  EXPECT_THAT(sorted, ElementsAre("1010", "102", "99", "-1", "plot", "", "7a"));
}

TEST(SeedPlotLayout, LabelsEveryCellOfACompleteAssessmentWithItsTreatment) {
  // Six cells hold the six real plots, and each label is the treatment within its replication, so
  // 203 gets 3.
  const PlotLayout seeded = seedPlotLayout({"203", "202", "201", "103", "102", "101", "-1"}, 3, 2);
  // Replication 2 on the top row, treatment 1 at the left: placeholder plots get no cell of their own.
  EXPECT_EQ(seeded, (PlotLayout{3, 2, {"203", "202", "201", "103", "102", "101"}, {3, 2, 1, 3, 2, 1}}));
}

TEST(SeedPlotLayout, ShowsEveryPlotWhenThePlotsDoNotMatchTheCounts) {
  struct Case {
    const char* name;
    std::vector<std::string> codes;
    int columns;
    int rows;
    std::vector<std::string> cells;
    int seededRows;
  };
  // If codes are missing, "-1" fills the empty cells up to columns × rows. If there are more codes
  // than cells, rows grow until every code has a cell: 3 codes in 2 columns need 2 rows, which
  // leaves one "-1".
  const Case cases[] = {
      {"a plot missing", {"202", "201", "102"}, 2, 2, {"202", "201", "102", "-1"}, 2},
      {"more plots than cells", {"103", "102", "101"}, 2, 1, {"103", "102", "101", "-1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotLayout seeded = seedPlotLayout(c.codes, c.columns, c.rows);
    EXPECT_EQ(seeded.treatmentNumbers, c.cells);
    EXPECT_EQ(seeded.rows, c.seededRows);
    EXPECT_EQ(seeded.plotNumbers.size(), c.cells.size());
    // Every seeded layout must also pass layoutFitsPlots, so seeding and the check agree on what
    // is complete.
    EXPECT_TRUE(layoutFitsPlots(seeded, c.codes));
  }
}

TEST(LayoutFitsPlots, AcceptsOnlyCompleteListsShowingEveryPlotOnce) {
  const std::vector<std::string> plots = {"102", "101", "202", "201"};
  using Array = PropertyList::Array;
  struct Case {
    const char* name;
    PlotLayout layout;
    bool fits;
  };
  // Placeholders "-1" may stand in both lists, and a label may be a number or the text "-1". A
  // list shorter than columns × rows, a label list of another length, a missing or repeated plot,
  // an unknown code, a boolean label or zero columns is each enough to reject the layout.
  const Case cases[] = {
      {"seeded", {2, 2, {"202", "201", "102", "101"}, Array{2, 1, 2, 1}}, true},
      {"after moves and an added column",
       {3, 2, {"-1", "201", "202", "-1", "101", "102"}, Array{"-1", 1, 2, "-1", 1, 2}},
       true},
      {"shorter than columns × rows", {2, 2, {"202", "201", "102"}, Array{2, 1, 2}}, false},
      {"label list of another length", {2, 2, {"202", "201", "102", "101"}, Array{2, 1, 2}}, false},
      {"a plot missing", {2, 2, {"202", "201", "102", "-1"}, Array{2, 1, 2, 1}}, false},
      {"a plot twice", {2, 2, {"202", "202", "102", "101"}, Array{2, 1, 2, 1}}, false},
      {"a code of no plot", {2, 2, {"202", "201", "102", "909"}, Array{2, 1, 2, 1}}, false},
      {"a label that is no number or text",
       {2, 2, {"202", "201", "102", "101"}, Array{2, 1, 2, true}},
       false},
      {"no columns", {0, 2, {}, Array{}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layoutFitsPlots(c.layout, plots), c.fits);
  }
}

TEST(PlotLabelText, ShowsIntegerDigitsAndTextsAsTheyAre) {
  // An integer label prints as its digits, and text labels print unchanged.
  EXPECT_EQ(plotLabelText(PropertyList(3)), "3");
  EXPECT_EQ(plotLabelText(PropertyList("-1")), "-1");
  EXPECT_EQ(plotLabelText(PropertyList("12a")), "12a");
}

TEST(ColorFromHexString, ReadsEightSixAndThreeDigits) {
  struct Case {
    const char* text;
    Color colour;
  };
  // A leading "#" is optional and hex digits are read in either case. With eight digits the first
  // pair is alpha, so "80" gives 128/255. Blanks around the text and a trailing ";" are skipped,
  // and five digits, an empty text or non-hex digits give opaque black.
  const Case cases[] = {
      {"#87CEEB", Color::rgba(135 / 255.0, 206 / 255.0, 235 / 255.0, 1)},
      {"FFF", Color::rgba(1, 1, 1, 1)},
      {"#fff", Color::rgba(1, 1, 1, 1)},
      {"80FF0000", Color::rgba(1, 0, 0, 128 / 255.0)},
      {"  #00FF00;", Color::rgba(0, 1, 0, 1)},
      {"12345", Color::rgba(0, 0, 0, 1)},
      {"", Color::rgba(0, 0, 0, 1)},
      {"#GGGGGG", Color::rgba(0, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Color colour = colorFromHexString(c.text);
    // Each channel is compared with EXPECT_DOUBLE_EQ, which allows for the rounding of the
    // divisions by 255.
    EXPECT_DOUBLE_EQ(colour.r, c.colour.r);
    EXPECT_DOUBLE_EQ(colour.g, c.colour.g);
    EXPECT_DOUBLE_EQ(colour.b, c.colour.b);
    EXPECT_DOUBLE_EQ(colour.a, c.colour.a);
  }
}

}  // namespace
}  // namespace ftq::testing
