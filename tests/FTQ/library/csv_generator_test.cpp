#include <csv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

using Records = std::vector<std::vector<std::string>>;

// How a reader takes the text, with "|" between cells, every line a record (empty lines too).
enum class Reader {
  // RFC 4180 to the letter: every cell as it stands, blanks kept; a quote is allowed only in a quoted cell
  // (whole, its inner quotes doubled), and anything else fails the reading.
  rfc4180,
  // As spreadsheets' imports and Python's csv with skipinitialspace read: blanks before a cell's first
  // quote are skipped, so the cell counts as quoted; this one also trims the blanks around unquoted cells.
  skippingBlanksBeforeQuotes,
};

Records readAsCsv(const std::string& csv, Reader reader = Reader::rfc4180) {
  struct Reading {
    Records records;
    std::vector<std::string> cells;
  } reading;
  csv_parser parser;
  const bool strict = reader == Reader::rfc4180;
  if (csv_init(&parser, CSV_REPALL_NL | (strict ? CSV_STRICT | CSV_STRICT_FINI : 0)) != 0) {
    throw std::runtime_error("no CSV reader");
  }
  csv_set_delim(&parser, '|');
  if (strict) csv_set_space_func(&parser, [](unsigned char) { return 0; });
  auto cell = [](void* bytes, std::size_t size, void* into) {
    static_cast<Reading*>(into)->cells.emplace_back(static_cast<const char*>(bytes), size);
  };
  auto recordEnd = [](int, void* into) {
    auto& reading = *static_cast<Reading*>(into);
    reading.records.push_back(std::move(reading.cells));
    reading.cells.clear();
  };
  const bool read = csv_parse(&parser, csv.data(), csv.size(), cell, recordEnd, &reading) == csv.size() &&
                    csv_fini(&parser, cell, recordEnd, &reading) == 0;
  const int error = csv_error(&parser);
  csv_free(&parser);
  if (!read) {
    ADD_FAILURE() << "not a CSV text: " << csv_strerror(error) << "\n" << csv;
    return {};
  }
  return reading.records;
}

std::vector<std::size_t> cellsPerRecord(const Records& records) {
  std::vector<std::size_t> counts;
  for (const auto& record : records) counts.push_back(record.size());
  return counts;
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

// A fresh context reads the assessment from the store file, and all its plots' samples at once: in one pass
// over the samples when its plots are most of the store's, through the index beside a larger assessment.
TEST_F(CSVExport, AnAssessmentReadFromTheStoreFileGivesTheSameText) {
  storeHandMadeAssessment();
  for (const bool besideALargerAssessment : {false, true}) {
    SCOPED_TRACE(besideALargerAssessment ? "beside a larger assessment" : "alone in the store");
    if (besideALargerAssessment) {
      testing::StoredAssessmentPlan plan;
      plan.treatments = 3;
      plan.targets = {testing::targetDefinition("EC  Efficacy Count", "ABUTH", 2)};
      plan.values = {{{"101", 0}, "1"}};
      testing::storeAssessment(delegate, plan);
    }
    AppDelegate reopened;
    const auto stored = reopened.managedObjectContext().fetch<Assessment>(platform::store::FetchRequest{
        Assessment::kEntityName, platform::store::Predicate::equals("trialNumber", std::string("T7"))});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(text(CSVGenerator().createCSVData(*stored[0])), golden("hand_made_assessment.csv"));
  }
}

// A "|" or a line break inside a stored text would end its cell or its row: it is written as "/", a line
// break (LF, CR or CR LF) as one blank, so the file has the same rows and columns as with plain texts. The
// typed values are cleaned the same way.
TEST_F(CSVExport, SeparatorsAndLineBreaksInsideStoredTextsKeepTheColumns) {
  struct Case {
    const char* stored;
    const char* written;
  };
  const Case cases[] = {
      {"wet | soil\nlodged", "wet / soil lodged"},
      {"a\r\nb\rc\n", "a b c "},
      {"||", "//"},
  };
  // Two targets and two plots of one subsample: from the column header on, every row has six cells.
  auto exportWith = [&](const std::string& stored) {
    testing::StoredAssessmentPlan plan;
    plan.trialNumber = "T" + stored;
    plan.treatments = 2;
    plan.replications = 1;
    plan.operatorName = "Anna " + stored;
    plan.operatorCode = "AC " + stored;
    plan.targets = {testing::targetDefinition("EC  Efficacy Count", "ABUTH " + stored, 1, 0),
                    testing::targetDefinition("PE  Phytotoxicity Estimation", "N-A = Not Applicable", 1, 1)};
    plan.values = {{{"101", 0}, "12.5"}, {{"102", 1}, "3 " + stored}};
    auto assessment = testing::storeAssessment(delegate, plan);
    plot(*assessment, "101")->setMemo(stored);
    testing::targetNamesInOrder(*assessment)[1]->setTargetName("PE " + stored);
    const Records records = readAsCsv(text(CSVGenerator().createCSVData(*assessment)));
    EXPECT_EQ(plot(*assessment, "101")->memo(), stored) << "the store keeps the text as typed";
    return records;
  };
  auto row = [](const Records& records, const std::string& firstCell) {
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& record) { return !record.empty() && record[0] == firstCell; });
    return found == records.end() ? std::vector<std::string>{} : *found;
  };

  const Records plain = exportWith("plain");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const Records records = exportWith(c.stored);
    EXPECT_EQ(cellsPerRecord(records), cellsPerRecord(plain));
    const auto columnHeader = std::find_if(records.begin(), records.end(), [](const auto& record) {
      return !record.empty() && record[0] == "Plot";
    });
    ASSERT_EQ(records.end() - columnHeader, 3) << "the column header and one row per plot";
    for (auto record = columnHeader; record != records.end(); ++record) EXPECT_EQ(record->size(), 6u);
    const std::string written = c.written;
    EXPECT_EQ(row(records, "101"), (std::vector<std::string>{"101", "1 ", "1", " 12.5", " ", " " + written}));
    EXPECT_EQ(row(records, "102"), (std::vector<std::string>{"102", "2 ", "1", " ", " 3 " + written, " "}));
    EXPECT_EQ(row(records, "TITLE"), (std::vector<std::string>{"TITLE", " T" + written + "_ASS1_14DAA"}));
    EXPECT_EQ(row(records, "Operator"), (std::vector<std::string>{"Operator", "Anna " + written}));
    EXPECT_EQ(row(records, "Assessment code")[3], "AC " + written);
    EXPECT_EQ(row(records, "Target")[3], "ABUTH " + written);
    EXPECT_EQ((*columnHeader)[4], "PE " + written);
  }
}

std::string trimmed(const std::string& cell) {
  const auto first = cell.find_first_not_of(" \t");
  return first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// A cell that holds a quote is written quoted as RFC 4180 has it: the whole cell, the blank that begins the
// title's, the values' and the memos' cells included, its quotes doubled. So a reader gets the text back
// exactly, also one that skips blanks before a quote: without the quoting a quote would vanish, and an
// unbalanced one would swallow the rows after it. Every other cell is written as it is.
TEST_F(CSVExport, CellsHoldingAQuoteReadBackExactly) {
  struct Case {
    const char* stored;
    const char* read;  // as a reader gets the cell back: the text cleaned of separators only
  };
  const Case cases[] = {
      {"\"Lager nach Sturm", "\"Lager nach Sturm"},
      {"\"Anfang\" und \"Ende\"", "\"Anfang\" und \"Ende\""},
      {"\"Anna\" Feld", "\"Anna\" Feld"},
      {"\"", "\""},
      {"\"\"", "\"\""},
      {"\"x|y\"", "\"x/y\""},
      {"Anna \"Feld\"", "Anna \"Feld\""},
      {"Feld \"", "Feld \""},
  };
  auto row = [](const Records& records, const std::string& firstCell) {
    auto found = std::find_if(records.begin(), records.end(), [&](const auto& record) {
      return !record.empty() && trimmed(record[0]) == firstCell;
    });
    return found == records.end() ? std::vector<std::string>{} : *found;
  };
  for (const auto& c : cases) {
    const std::string stored = c.stored;
    testing::StoredAssessmentPlan plan;
    plan.trialNumber = "T" + stored;
    plan.treatments = 2;
    plan.replications = 2;
    plan.operatorName = stored;
    plan.operatorCode = stored;
    plan.gpsCode = stored + "," + stored;
    auto weeds = testing::targetDefinition("EC  Efficacy Count", stored, 1, 0);
    weeds.maj1 = stored;
    weeds.max2 = stored;
    plan.targets = {weeds, testing::targetDefinition("PE  Phytotoxicity Estimation", "N-A", 1, 1)};
    plan.values = {{{"101", 0}, stored}};
    auto assessment = testing::storeAssessment(delegate, plan);
    testing::targetNamesInOrder(*assessment)[0]->setTargetName(stored);
    const auto named = plot(*assessment, "102");
    named->setTreatmentNumber(stored);
    named->setPlotNo(stored);
    plot(*assessment, "101")->setMemo(stored);
    plot(*assessment, "202")->setMemo("after " + stored);
    const std::string csv = text(CSVGenerator().createCSVData(*assessment));

    for (const Reader reader : {Reader::rfc4180, Reader::skippingBlanksBeforeQuotes}) {
      SCOPED_TRACE(std::string(c.stored) +
                   (reader == Reader::rfc4180 ? " (RFC 4180)" : " (skipping blanks)"));
      const Records records = readAsCsv(csv, reader);
      // The blank-skipping reader trims unquoted cells; the quoted ones it keeps as written.
      auto seen = [&](std::vector<std::string> cells) {
        if (reader == Reader::skippingBlanksBeforeQuotes) {
          for (auto& cell : cells) cell = trimmed(cell);
        }
        return cells;
      };
      const std::string read = c.read;

      EXPECT_EQ(records.size(), 31u) << csv;
      if (records.size() != 31u) continue;
      EXPECT_EQ(seen(row(records, "TITLE")), seen({"TITLE", " T" + read + "_ASS1_14DAA"}));
      EXPECT_EQ(seen(row(records, "Operator")), seen({"Operator", read}));
      EXPECT_EQ(seen(row(records, "GPS code:")), seen({"GPS code:", read, read}));
      EXPECT_EQ(seen(records[11]), seen({read, read, "", ""})) << "the first definition";
      EXPECT_EQ(seen(records[12]), seen({"%", "", "", read}));
      EXPECT_EQ(seen(row(records, "Assessment code")), seen({"Assessment code", "", "", read, read, ""}));
      EXPECT_EQ(seen(row(records, "Target")), seen({"Target", "", "", read, "N-A", ""}));
      EXPECT_EQ(seen(row(records, "Plot")), seen({"Plot", "Trt.", "Subsample", read, "PE N-A", ""}));
      EXPECT_EQ(seen(row(records, "101")), seen({"101", "1 ", "1", " " + read, " ", " " + read}));
      EXPECT_EQ(seen(records[27]), seen({read, read + " ", "1", " ", " ", " "}))
          << "the plot whose code is no number comes first";
      EXPECT_EQ(seen(row(records, "201")), seen({"201", "1 ", "1", " ", " ", " "}));
      EXPECT_EQ(seen(row(records, "202")), seen({"202", "2 ", "1", " ", " ", " after " + read}));
    }
  }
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
// reads only numberOfTarget definitions, so its definition blocks and attribute rows match the target
// columns.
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
      {"0", -2, 4, "X|2 |1| | | | | \n"},                    // no names: the plot's values in one row
      {"2000000000", 0, 4, "X|2 |1| | | \nX|2 |2| | | \n"},  // beyond any count: as no number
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
