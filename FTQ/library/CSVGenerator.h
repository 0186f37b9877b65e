#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/setup/AssetItemsCustom.h"

namespace ftq {

// One plot as the CSV body needs it.
struct CSVTreatment {
  std::string treatmentNum;  // the plot code, replication × 100 + treatment
  std::string plotNo;        // the treatment number of the plot
  OptionalText gas;          // the plot's GPS text; kept, not written
  OptionalText memo;
  std::vector<std::shared_ptr<Sample>> samples;  // in sample order
};

// Writes one stored assessment as the "|"-separated text that travels as the mail attachment: the
// assessment header, a growth-stage block per target definition, eight attribute rows, a column header
// and a row per plot and subsample. Importers read this text exactly, so a stored text is written with "|"
// as "/" and each line break as a blank, so that it cannot end its cell or its row, and is otherwise left
// as it is; only a cell that holds a quote is written quoted, as RFC 4180 has it (the whole cell, with the
// blank that begins a title, value or memo cell, its quotes doubled). Every line ends with a line feed. The
// fields hold the texts cleaned, not yet quoted.
//
// A generator serves one assessment (the reads append), so each export makes a fresh one. It only reads
// the store, on the thread that owns the context.
class CSVGenerator {
 public:
  CSVGenerator() = default;
  virtual ~CSVGenerator() = default;

  // Reads the assessment, its targets and its plots, and returns header and body as UTF-8 (also kept in
  // csvfilmNSData).
  virtual Data createCSVData(const Assessment& assessment);
  virtual void readAssessment(const Assessment& assessment);
  // The targets' names in target order (targetIndex as a whole number).
  virtual void readTargetNames(const Assessment& assessment);
  // The plots by plot code, each with its samples by sampleIndex (both as whole numbers; a key that is
  // no whole number sorts first).
  virtual void readPlots(const Assessment& assessment);
  virtual std::string headerText();
  virtual std::string bodyText();

  std::string title;
  std::string date;
  std::string numTreatmetn;
  std::string numRepetition;
  std::string numTarget;
  std::string numSubSample;
  std::string daa;
  std::string gpsCode;
  std::string operatorName;
  std::string operatorCode;
  std::optional<Data> targetData;
  // The target definitions read from targetData, numberOfTarget of them at most.
  std::vector<AssetItemsCustom> definitions;
  std::vector<std::string> targetNames;
  std::vector<CSVTreatment> csvTreatments;
  std::optional<Data> csvfilmNSData;

 private:
  // How many values one body row holds: numTarget when it is a positive count (a larger number is a damaged
  // one), else the number of target names, else all of the plot's samples.
  std::size_t valuesPerRow(std::size_t plotSamples) const;
};

}  // namespace ftq
