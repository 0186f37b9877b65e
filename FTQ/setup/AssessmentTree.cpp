/*
 * Builds the stored tree of an assessment and names its plot-layout settings. insertAssessment
 * copies the wizard's data into a new Assessment, and the other insert functions hang target
 * names, plots and samples beneath it in the managed object context; none of them saves. A key
 * title made of trial, order and DAA names the plot-layout entries in user defaults.
 * plotLayoutKeyTitle moves entries still kept under the title without blanks over to the full
 * title, and clearLeftoverPlotLayout removes entries whose title no stored assessment carries.
 */
#include "FTQ/setup/AssessmentTree.h"

#include "FTQ/app/StoredOrder.h"
#include "FTQ/app/TextConventions.h"
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/foundation/text.h"

namespace ftq {
namespace {

// Only the space character goes, so "T 1_ASS1_7DAA" becomes "T1_ASS1_7DAA"; tabs and other blanks
// stay.
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Whether an assessment of the store other than `except` has `keyTitle` as its own key title.
bool storedAssessmentIsTitled(platform::store::ManagedObjectContext& context, const std::string& keyTitle,
                              const Assessment* except) {
  // Every stored assessment is fetched and its key title rebuilt. `except` is skipped by identity,
  // so a null `except` compares all of them.
  const auto stored = context.fetch<Assessment>(platform::store::FetchRequest{Assessment::kEntityName});
  return std::any_of(stored.begin(), stored.end(), [&](const auto& other) {
    return other.get() != except && assessmentKeyTitle(*other) == keyTitle;
  });
}

// Whether another assessment of the store has `keyTitle` as its own key title. Without a store to ask, the
// answer is yes: a layout whose owner cannot be ruled out is never taken.
bool anotherAssessmentIsTitled(const Assessment& assessment, const std::string& keyTitle) {
  auto* context = assessment.managedObjectContext();
  return context == nullptr || storedAssessmentIsTitled(*context, keyTitle, &assessment);
}

}  // namespace

// Trial "T1", order "2" and DAA "14" give "T1_ASS2_14DAA". Empty parts still leave the fixed
// pieces, as in "_ASS_DAA".
std::string assessmentKeyTitle(std::string_view trialNumber, std::string_view order, std::string_view daa) {
  std::string title;
  title.append(trialNumber).append("_ASS").append(order).append("_").append(daa).append("DAA");
  return title;
}

std::string assessmentKeyTitle(const Assessment& assessment) {
  // A missing trial, order or DAA counts as empty text, so two assessments that lack the same
  // fields share a title.
  return assessmentKeyTitle(assessment.trialNumber().value_or(""), assessment.assessmentOrder().value_or(""),
                            assessment.daaNumber().value_or(""));
}

std::string assessmentKeyTitle(const AssessmentCreatingData& data) {
  return assessmentKeyTitle(data.trialNumber.value_or(""), data.assessmentOrder.value_or(""),
                            data.daaNumber.value_or(""));
}

std::vector<std::string> plotLayoutKeys(const std::string& keyTitle) {
  std::vector<std::string> keys;
  for (const char* prefix : kPlotLayoutKeyPrefixes) keys.push_back(prefix + keyTitle);
  return keys;
}

bool clearLeftoverPlotLayout(AppDelegate& appDelegate, const std::string& keyTitle,
                             platform::UserDefaults& defaults) {
  auto& context = appDelegate.managedObjectContext();
  std::vector<std::string> leftovers;
  // Both the full title and its blank-less form are checked, and a title that some stored
  // assessment still carries keeps its entries. When the title has no blanks, both passes list the
  // same keys.
  for (const auto& title : {keyTitle, withoutBlanks(keyTitle)}) {
    if (storedAssessmentIsTitled(context, title, nullptr)) continue;
    for (auto& key : plotLayoutKeys(title)) leftovers.push_back(std::move(key));
  }
  return defaults.setAndRemoveValues({}, leftovers);
}

std::string plotLayoutKeyTitle(const Assessment& assessment, platform::UserDefaults& defaults) {
  const std::string keyTitle = assessmentKeyTitle(assessment);
  const std::string earlierKeyTitle = withoutBlanks(keyTitle);
  if (earlierKeyTitle == keyTitle) return keyTitle;
  const auto storedUnder = [&](const std::string& title) {
    return std::any_of(std::begin(kPlotLayoutKeyPrefixes), std::end(kPlotLayoutKeyPrefixes),
                       [&](const char* prefix) { return defaults.contains(prefix + title); });
  };
  // Entries already under the full title win. With nothing under the shorter title, there is
  // nothing to move.
  if (storedUnder(keyTitle) || !storedUnder(earlierKeyTitle)) return keyTitle;
  // Trial "T1" stores its layout under the same title: it is that assessment's, not an older one of this.
  if (anotherAssessmentIsTitled(assessment, earlierKeyTitle)) return keyTitle;
  // All values are written under the new title before any old key is removed, so no value is
  // dropped before its copy is set.
  platform::PropertyList::Dictionary moved;
  for (const char* prefix : kPlotLayoutKeyPrefixes) {
    if (auto value = defaults.object(prefix + earlierKeyTitle)) moved.emplace(prefix + keyTitle, *value);
  }
  defaults.setValues(moved);
  for (const char* prefix : kPlotLayoutKeyPrefixes) defaults.remove(prefix + earlierKeyTitle);
  return keyTitle;
}

std::string createTimeText(platform::Date moment) {
  // Plain decimal notation, as the stored texts have it: 1700000000.0, never 1.7e+09.
  char buffer[64];
  // Fixed notation without a precision writes the shortest text that reads back to the same value.
  // If it fails, the text is "0", which the next step turns into "0.0".
  auto [end, failure] =
      std::to_chars(std::begin(buffer), std::end(buffer), moment.secondsSince1970, std::chars_format::fixed);
  std::string text = failure == std::errc() ? std::string(buffer, end) : std::string("0");
  // A whole number of seconds gets ".0", so 1700000000 is written as "1700000000.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string targetDisplayName(const AssetItemsCustom& definition) {
  std::string name;
  // firstWord of the group comes first, followed by a space. With a group but no target the name
  // ends in that space, and with neither it is empty.
  if (definition.assessmentGroup) name = firstWord(*definition.assessmentGroup) + " ";
  if (definition.target) name += firstWord(*definition.target);
  return name;
}

void insertTargetNames(AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment,
                       const std::vector<std::string>& names) {
  auto& context = appDelegate.managedObjectContext();
  // Target indices are the names' positions as decimal text, counted from "0".
  for (std::size_t index = 0; index < names.size(); ++index) {
    auto targetName = context.insert<TargetName>(TargetName::kEntityName);
    targetName->setTargetIndex(std::to_string(index));
    targetName->setTargetName(names[index]);
    targetName->setTargetToAss(assessment);
  }
}

std::vector<std::shared_ptr<TargetName>> targetsInIndexOrder(const Assessment& assessment) {
  return inStoredOrder(assessment.assToTargetName(), &TargetName::targetIndex);
}

// The counts and naming are copied as stored texts. gpsCode is set to empty text and comment stays
// unset.
AssessmentCreatingData targetChangeRecordOf(const Assessment& assessment, std::string title) {
  AssessmentCreatingData record;
  record.title = std::move(title);
  record.date = assessment.date();
  record.totalNumberOfTreatment = assessment.numberOfTreatment();
  record.Repetition = assessment.numberOfRepetition();
  record.noOfAssTarget = assessment.numberOfTarget();
  record.noOfSubSamples = assessment.numberOfSubSample();
  record.trialNumber = assessment.trialNumber();
  record.daaNumber = assessment.daaNumber();
  record.assessmentOrder = assessment.assessmentOrder();
  record.gpsCode = "";
  return record;
}

std::shared_ptr<Assessment> insertAssessment(AppDelegate& appDelegate, const AssessmentCreatingData& data) {
  auto assessment = appDelegate.managedObjectContext().insert<Assessment>(Assessment::kEntityName);
  assessment->setAssessmentID(data.title);
  assessment->setAssessmentOrder(data.assessmentOrder);
  assessment->setTrialNumber(data.trialNumber);
  assessment->setDaaNumber(data.daaNumber);
  assessment->setDate(data.date);
  // The creation time is the moment of insertion and is never taken from `data`.
  assessment->setCreateTime(createTimeText(platform::Date::now()));
  assessment->setNumberOfTreatment(data.totalNumberOfTreatment);
  assessment->setNumberOfRepetition(data.Repetition);
  assessment->setNumberOfTarget(data.noOfAssTarget);
  assessment->setGpsCode(data.gpsCode);
  return assessment;
}

std::shared_ptr<Treatment> insertPlot(AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment,
                                      int creationIndex, int treatment, int replication,
                                      const std::string& plotNo) {
  auto plot = appDelegate.managedObjectContext().insert<Treatment>(Treatment::kEntityName);
  plot->setTreatmentIndex(std::to_string(creationIndex));
  // The plot code is replication × 100 + treatment, so treatment 7 in replication 3 gets "307".
  plot->setTreatmentNumber(std::to_string(replication * 100 + treatment));
  plot->setPlotNo(plotNo);
  // A new plot starts unedited, with empty gps and memo and photo number 1. The rebuild overwrites
  // these with the old plot's data afterwards.
  plot->setHadEdited(false);
  plot->setGps("");
  plot->setMemo("");
  plot->setPhotoNumber(1);
  plot->setTreatmentToAss(assessment);
  return plot;
}

void insertSamples(AppDelegate& appDelegate, const std::shared_ptr<Treatment>& plot,
                   const std::vector<std::string>& values) {
  auto& context = appDelegate.managedObjectContext();
  for (std::size_t sampleIndex = 0; sampleIndex < values.size(); ++sampleIndex) {
    auto sample = context.insert<Sample>(Sample::kEntityName);
    sample->setSampleIndex(std::to_string(sampleIndex));
    sample->setSampleValue(values[sampleIndex]);
    sample->setSampleToTreatment(plot);
  }
}

std::vector<std::shared_ptr<Treatment>> insertPlotsWithEmptySamples(
    AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment, int treatments, int replications,
    int samplesPerPlot, const PlotNumberLabel& label) {
  std::vector<std::shared_ptr<Treatment>> plots;
  plots.reserve(static_cast<std::size_t>(std::max(0, treatments)) * std::max(0, replications));
  // Every plot gets samplesPerPlot empty texts; a negative count gives none.
  const std::vector<std::string> emptyValues(static_cast<std::size_t>(std::max(0, samplesPerPlot)));
  int creationIndex = 0;
  for (int treatment = 1; treatment <= treatments; ++treatment) {
    for (int replication = 1; replication <= replications; ++replication) {
      // Treatments form the outer loop, so two treatments of three replications get creation
      // indices 0 to 5 for codes 101, 201, 301, 102, 202, 302.
      const std::string treatmentNumber = std::to_string(replication * 100 + treatment);
      auto plot = insertPlot(appDelegate, assessment, creationIndex++, treatment, replication,
                             label ? label(treatment, treatmentNumber) : std::to_string(treatment));
      insertSamples(appDelegate, plot, emptyValues);
      plots.push_back(std::move(plot));
    }
  }
  return plots;
}

}  // namespace ftq
