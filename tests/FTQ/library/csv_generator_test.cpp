#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FTQ/app/TextConventions.h"
#include "FTQ/library/CSVGenerator.h"
#include "FTQ/library/assessment_export_fixture.h"
#include "platform/foundation/console.h"

namespace ftq {
namespace {

std::string text(const Data& data) {
  return std::string(data.begin(), data.end());
}

std::string golden(const std::string& name) {
  std::ifstream file(std::string(CSV_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// The text from the line that starts with `start` up to the line that starts with `end` (excluded).
std::string section(const std::string& csv, const std::string& start, const std::string& end) {
  const auto from = csv.find("\n" + start);
  const auto to = csv.find("\n" + end, from + 1);
  return csv.substr(from + 1, to - from);
}

class CSVExport : public testing::AssessmentExport {};

TEST_F(CSVExport, HandMadeAssessmentMatchesTheGoldenFile) {
  auto assessment = storeHandMadeAssessment();
  CSVGenerator generator;
  const Data csv = generator.createCSVData(*assessment);
  EXPECT_EQ(text(csv), golden("hand_made_assessment.csv"));
  EXPECT_EQ(generator.csvfilmNSData, csv);
  EXPECT_EQ(generator.numSubSample, "3") << "kept, though not written";
  EXPECT_EQ(generator.csvTreatments[1].gas, "") << "kept, though not written";
  EXPECT_FALSE(delegate.managedObjectContext().hasChanges()) << "the export only reads";
}

TEST_F(CSVExport, DecimalCommaChangesTheGpsCellsAndTheWholeBodyOnly) {
  auto assessment = storeHandMadeAssessment();
  useLanguage("de");
  ASSERT_TRUE(decimalCommaShown());
  const std::string csv = text(CSVGenerator().createCSVData(*assessment));

  EXPECT_NE(csv.find("\nGPS code:|48,1 | 11,5\n"), std::string::npos);
  EXPECT_NE(csv.find("\nABUTH Abutilon theophrasti Dicot|BBCH12|1.5|14\n"), std::string::npos)
      << "growth stages keep their full stops";
  EXPECT_NE(csv.find("\n101|1 |1| 12,5| 3| wet, soil\n101|1 |2| | 0,5| \n"), std::string::npos) << csv;
  EXPECT_EQ(plot(*assessment, "101")->memo(), "wet. soil") << "the store keeps its full stops";
}

TEST_F(CSVExport, GpsCellsComeFromTheFirstTwoPiecesOfTheStoredText) {
  struct Case {
    const char* gpsCode;
    const char* line;
  };
  const Case cases[] = {
      {"", "GPS code:||\n"},
      {"48.1 , 11.5", "GPS code:|48.1 | 11.5\n"},
      {"no comma 48.1", "GPS code:||\n"},
      {"1,2,3", "GPS code:|1|2\n"},
  };
  auto assessment = storeHandMadeAssessment();
  for (const auto& c : cases) {
    assessment->setGpsCode(std::string(c.gpsCode));
    EXPECT_NE(text(CSVGenerator().createCSVData(*assessment)).find("\n" + std::string(c.line)),
              std::string::npos)
        << c.gpsCode;
  }
}

TEST_F(CSVExport, WithoutAReadableArchiveTheAttributeRowsHoldLabelsOnly) {
  auto assessment = storeHandMadeAssessment();
  const std::string labelsOnly =
      "Operator|Anna Feld\n\nAssessment code|||\nAssessment group|||\nCrop|||\nTarget|||\nAssessment "
      "Type|||\n"
      "Assessment Unit|||\nPart Rated|||\nSubSamples|||Comment\nPlot|Trt.|Subsample|EC ABUTH|PE N-A|Extra|\n";
  for (auto archive :
       {std::optional<Data>(), std::optional<Data>(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 7})}) {
    assessment->setTargetArrayData(archive);
    const std::string csv = text(CSVGenerator().createCSVData(*assessment));
    EXPECT_EQ(section(csv, "Operator|", "X|2 |1"), labelsOnly) << csv;
  }
}

// An earlier change of targets stored the definition of the row it hid after the shown ones: the export
// reads only numberOfTarget definitions, so its definition blocks and attribute rows match the target columns.
TEST_F(CSVExport, TheDefinitionOfAHiddenRowIsNotExported) {
  auto assessment = storeHandMadeAssessment();
  const std::string shown = text(CSVGenerator().createCSVData(*assessment));
  auto definitions = unarchiveTargetDefinitions(*assessment->targetArrayData()).value();
  auto hidden = definitions.front();
  hidden.target = "CHEAL Chenopodium album Dicot";
  hidden.subSample = "5";
  definitions.push_back(hidden);
  assessment->setTargetArrayData(archiveTargetDefinitions(definitions));
  EXPECT_EQ(text(CSVGenerator().createCSVData(*assessment)), shown);
}

TEST_F(CSVExport, MissingAttributesAreEmptyCells) {
  auto& context = delegate.managedObjectContext();
  auto bare = context.insert<Assessment>(Assessment::kEntityName);
  auto plot = context.insert<Treatment>(Treatment::kEntityName);
  plot->setTreatmentToAss(bare);
  auto sample = context.insert<Sample>(Sample::kEntityName);
  sample->setSampleToTreatment(plot);
  auto name = context.insert<TargetName>(TargetName::kEntityName);
  name->setTargetToAss(bare);

  EXPECT_EQ(text(CSVGenerator().createCSVData(*bare)),
            "sep=|\nTITLE| _ASS_DAA\nDATE| \nDays After Application|\nNo. of Treatment| \nReplications|\n"
            "No. of Target|\nGPS code:||\nOperator|\n\nAssessment code|||\nAssessment group|||\nCrop|||\n"
            "Target|||\nAssessment Type|||\nAssessment Unit|||\nPart Rated|||\nSubSamples|||Comment\n"
            "Plot|Trt.|Subsample||\n"
            "| |1| | \n");
}

// numTarget breaks a plot's values into rows; a count that is no positive number must neither divide by
// zero nor lose values, and a short last row keeps the memo in its column.
TEST_F(CSVExport, RowsFallBackWhenTheTargetCountIsUnusable) {
  struct Case {
    const char* numberOfTarget;
    int extraNames;  // target names besides the two of the definitions
    int samples;     // kept of the plot's four
    const char* firstPlotRows;
  };
  const Case cases[] = {
      {"2", 0, 4, "X|2 |1| | | \nX|2 |2| | | \n"},
      {"x", 1, 4, "X|2 |1| | | | \nX|2 |2| | | | \n"},  // three names: rows of three, the last padded
      {"-3", 0, 3, "X|2 |1| | | \nX|2 |2| | | \n"},     // two names; three samples, the last row padded
      {"3", 0, 4, "X|2 |1| | | | \nX|2 |2| | | | \n"},
      {"0", -2, 4, "X|2 |1| | | | | \n"},  // no names: the plot's values in one row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numberOfTarget);
    auto assessment = storeHandMadeAssessment();
    assessment->setNumberOfTarget(std::string(c.numberOfTarget));
    auto names = testing::targetNamesInOrder(*assessment);
    if (c.extraNames <= 0) delegate.managedObjectContext().deleteObject(names[2]);
    if (c.extraNames < 0) {
      delegate.managedObjectContext().deleteObject(names[0]);
      delegate.managedObjectContext().deleteObject(names[1]);
    }
    auto samples = testing::samplesInOrder(*plot(*assessment, "X"));
    for (std::size_t i = static_cast<std::size_t>(c.samples); i < samples.size(); ++i) {
      delegate.managedObjectContext().deleteObject(samples[i]);
    }
    const std::string csv = text(CSVGenerator().createCSVData(*assessment));
    EXPECT_EQ(section(csv, "X|2 |1", "101|"), c.firstPlotRows) << csv;
  }
}

TEST_F(CSVExport, EachRowStartAndValueGoesToTheConsoleInOneWrite) {
  auto assessment = storeHandMadeAssessment();
  platform::console::beginCapture();
  CSVGenerator().createCSVData(*assessment);
  const auto lines = platform::console::endCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("X|2 |1\n\n\nX|2 |2\n")) << lines[0];
}

}  // namespace
}  // namespace ftq
