#include "FTQ/library/CSVGenerator.h"

#include <algorithm>
#include <string_view>

#include "FTQ/app/StoredNumbers.h"
#include "FTQ/app/StoredOrder.h"
#include "FTQ/app/TextConventions.h"
#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/foundation/console.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/text.h"
#include "platform/ui/resources.h"

namespace ftq {
namespace {

std::string withDecimalCommas(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Importers read a cell as it stands (only one holding a quote is quoted, see appendQuoted), so a stored text
// keeps to its own cell and row only without the separator and line breaks: "|" is written as "/", and each
// line break (LF, CR or CR LF) as one blank.
void appendCellText(std::string& written, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|') {
      written += '/';
    } else if (c == '\r' || c == '\n') {
      written += ' ';
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      written += c;
    }
  }
}

std::string cellText(std::string_view text) {
  std::string written;
  written.reserve(text.size());
  appendCellText(written, text);
  return written;
}

std::string cell(const OptionalText& text) {
  return text ? cellText(*text) : std::string();
}

// A quote inside an unquoted cell is no CSV, and readers that skip the blank in front of a memo take its
// first quote for the start of a quoted cell and run on into the rows after it. So a cell that holds a quote
// is written quoted as RFC 4180 has it: the whole cell, any blank it begins with included, its quotes
// doubled. Every other cell is written as it is, for the importers.
void appendQuoted(std::string& written, std::string_view cell) {
  written += '"';
  for (const char c : cell) {
    if (c == '"') written += '"';
    written += c;
  }
  written += '"';
}

void appendCell(std::string& written, std::string_view cell) {
  if (cell.find('"') == std::string_view::npos) {
    written += cell;
  } else {
    appendQuoted(written, cell);
  }
}

// The cell written from `cellStart` to the end, quoted when it holds a quote.
void quoteCellFrom(std::string& written, std::size_t cellStart) {
  if (written.find('"', cellStart) == std::string::npos) return;
  const std::string cell = written.substr(cellStart);
  written.resize(cellStart);
  appendQuoted(written, cell);
}

std::string written(std::string_view cell) {
  std::string text;
  appendCell(text, cell);
  return text;
}

}  // namespace

Data CSVGenerator::createCSVData(const Assessment& assessment) {
  readAssessment(assessment);
  readTargetNames(assessment);
  readPlots(assessment);
  std::string text = headerText();
  text += bodyText();
  csvfilmNSData = Data(text.begin(), text.end());
  return *csvfilmNSData;
}

void CSVGenerator::readAssessment(const Assessment& assessment) {
  title = cellText(assessmentKeyTitle(assessment));
  const auto stored = assessment.date();
  date = stored ? platform::DateFormatter("dd/MM/yyyy").string(*stored) : "";
  numTreatmetn = cell(assessment.numberOfTreatment());
  numRepetition = cell(assessment.numberOfRepetition());
  numTarget = cell(assessment.numberOfTarget());
  numSubSample = cell(assessment.numberOfSubSample());
  daa = cell(assessment.daaNumber());
  gpsCode = cell(assessment.gpsCode());
  operatorName = cell(assessment.operatorname());
  operatorCode = cell(assessment.operatorCode());
  targetData = assessment.targetArrayData();
  // A damaged archive exports like an absent one.
  auto readable = targetDefinitionsOf(assessment);
  definitions = readable ? std::move(*readable) : std::vector<AssetItemsCustom>{};
}

void CSVGenerator::readTargetNames(const Assessment& assessment) {
  for (const auto& target : inStoredOrder(assessment.assToTargetName(), &TargetName::targetIndex)) {
    targetNames.push_back(cell(target->targetName()));
  }
}

void CSVGenerator::readPlots(const Assessment& assessment) {
  const auto plots = inStoredOrder(assessment.assToTreatment(), &Treatment::treatmentNumber);
  prefetchSamplesOfPlots(assessment);
  csvTreatments.reserve(csvTreatments.size() + plots.size());
  for (const auto& plot : plots) {
    const auto memo = plot->memo();
    csvTreatments.push_back(CSVTreatment{cell(plot->treatmentNumber()), cell(plot->plotNo()), plot->gps(),
                                         memo ? OptionalText(cellText(*memo)) : std::nullopt,
                                         samplesInIndexOrder(*plot)});
  }
}

std::string CSVGenerator::headerText() {
  const bool decimalComma = decimalCommaShown();
  std::string latitude;
  std::string longitude;
  std::vector<std::string> gpsParts;
  std::size_t start = 0;
  while (true) {
    const auto comma = gpsCode.find(',', start);
    gpsParts.push_back(gpsCode.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (gpsParts.size() > 1) {
    latitude = decimalComma ? withDecimalCommas(gpsParts[0]) : gpsParts[0];
    longitude = decimalComma ? withDecimalCommas(gpsParts[1]) : gpsParts[1];
  }

  std::string text = "sep=|\n";
  text += "TITLE|" + written(" " + title) + "\n";
  text += "DATE| " + date + "\n";
  text += "Days After Application|" + written(daa) + "\n";
  text += "No. of Treatment|" + written(" " + numTreatmetn) + "\n";
  text += "Replications|" + written(numRepetition) + "\n";
  text += "No. of Target|" + written(numTarget) + "\n";
  text += "GPS code:|" + written(latitude) + "|" + written(longitude) + "\n";
  text += "Operator|" + written(operatorName) + "\n";
  text += "\n";

  for (const auto& definition : definitions) {
    text += "|Maj.|Min.|Max.\n";
    text += written(cell(definition.target)) + "|" + written(cell(definition.maj1)) + "|" +
            written(cell(definition.min1)) + "|" + written(cell(definition.max1)) + "\n";
    text += "%|" + written(cell(definition.maj2)) + "|" + written(cell(definition.min2)) + "|" +
            written(cell(definition.max2)) + "\n";
    text += "\n";
  }

  auto attributeRow = [&](const char* label, auto value) {
    text += std::string(label) + "|||";
    for (const auto& definition : definitions) text += written(value(definition)) + "|";
  };
  attributeRow("Assessment code", [&](const AssetItemsCustom&) { return operatorCode; });
  text += "\n";
  const std::pair<const char*, OptionalText AssetItemsCustom::*> fieldRows[] = {
      {"Assessment group", &AssetItemsCustom::assessmentGroup},
      {"Crop", &AssetItemsCustom::category},
      {"Target", &AssetItemsCustom::target},
      {"Assessment Type", &AssetItemsCustom::assessmentType},
      {"Assessment Unit", &AssetItemsCustom::assessmentUnit},
      {"Part Rated", &AssetItemsCustom::partRated},
      {"SubSamples", &AssetItemsCustom::subSample}};
  for (const auto& [label, field] : fieldRows) {
    attributeRow(label,
                 [field = field](const AssetItemsCustom& definition) { return cell(definition.*field); });
    text += field == &AssetItemsCustom::subSample ? "Comment\n" : "\n";
  }

  text += "Plot|Trt.|Subsample|";
  for (const auto& name : targetNames) text += written(name) + "|";
  text += "\n";
  return text;
}

std::size_t CSVGenerator::valuesPerRow(std::size_t plotSamples) const {
  if (const auto stated = storedPositiveCount(numTarget)) return static_cast<std::size_t>(*stated);
  if (!targetNames.empty()) return targetNames.size();
  return std::max<std::size_t>(plotSamples, 1);
}

std::string CSVGenerator::bodyText() {
  std::string text;
  // Each row start and value also goes to the console, gathered into one write.
  std::string diagnostics;
  std::size_t samples = 0;
  for (const auto& plot : csvTreatments) samples += plot.samples.size();
  // Room for short values: the text grows, if need be, a few times at most.
  text.reserve(samples * 8);
  diagnostics.reserve(samples * 6);
  for (const auto& plot : csvTreatments) {
    const std::size_t perRow = valuesPerRow(plot.samples.size());
    const std::size_t rows = (plot.samples.size() + perRow - 1) / perRow;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::size_t rowStart = text.size();
      appendCell(text, plot.treatmentNum);
      text += '|';
      // The blank after the treatment number is part of its cell.
      const std::size_t plotNoStart = text.size();
      text += plot.plotNo;
      text += ' ';
      quoteCellFrom(text, plotNoStart);
      text += '|';
      text += std::to_string(row + 1);
      diagnostics.append(text, rowStart);
      diagnostics += '\n';
      for (std::size_t i = row * perRow; i < (row + 1) * perRow; ++i) {
        text += '|';
        // Values and the memo begin with a blank, which is part of their cells.
        const std::size_t cellStart = text.size();
        text += ' ';
        // A short last row is filled with empty cells, so the memo stays in its column.
        if (i < plot.samples.size()) {
          const std::size_t valueStart = text.size();
          if (const auto value = plot.samples[i]->sampleValue()) appendCellText(text, *value);
          diagnostics.append(text, valueStart);
          quoteCellFrom(text, cellStart);
        }
        diagnostics += '\n';
      }
      text += '|';
      const std::size_t memoStart = text.size();
      text += ' ';
      if (row == 0 && plot.memo) {
        text += *plot.memo;
        quoteCellFrom(text, memoStart);
      }
      text += '\n';
    }
  }
  if (!diagnostics.empty()) {
    diagnostics.pop_back();
    platform::console::writeLine(diagnostics);
  }
  return decimalCommaShown() ? withDecimalCommas(std::move(text)) : text;
}

}  // namespace ftq
