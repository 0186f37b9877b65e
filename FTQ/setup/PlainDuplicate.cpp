#include "FTQ/setup/PlainDuplicate.h"

#include <algorithm>

#include "FTQ/setup/AssessmentTree.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

namespace ftq {
namespace {

using platform::PropertyList;

// A layout cell's value as text: a text unchanged, a number in decimal.
std::optional<std::string> cellText(const PropertyList& cell) {
  if (const auto* text = cell.string()) return *text;
  if (auto integer = cell.integer()) return std::to_string(*integer);
  if (auto real = cell.real()) return platform::shortestDoubleText(*real);
  return std::nullopt;
}

// The source's layout lists, kept to label the copy's plots.
struct SourceLayout {
  PropertyList::Array treatmentArray;
  PropertyList::Array plotNoArray;

  std::optional<std::string> shownNumber(const std::string& treatmentNumber) const {
    for (std::size_t cell = 0; cell < treatmentArray.size(); ++cell) {
      if (cellText(treatmentArray[cell]) != treatmentNumber) continue;
      if (cell < plotNoArray.size()) return cellText(plotNoArray[cell]);
      return std::nullopt;  // the first equal entry counts
    }
    return std::nullopt;
  }
};

// The source's four layout values under the copy's key title, in one write; a value the source lacks is
// removed under the copy's title too, so the copy's layout is the source's and nothing else.
bool copyLayout(const std::string& sourceTitle, const std::string& copyTitle) {
  auto& defaults = platform::UserDefaults::standard();
  PropertyList::Dictionary copied;
  std::vector<std::string> absent;
  for (const char* prefix : kPlotLayoutKeyPrefixes) {
    if (auto value = defaults.object(prefix + sourceTitle)) {
      copied.emplace(prefix + copyTitle, std::move(*value));
    } else {
      absent.push_back(prefix + copyTitle);
    }
  }
  return defaults.setAndRemoveValues(std::move(copied), absent);
}

SourceLayout sourceLayout(const std::string& sourceTitle) {
  auto& defaults = platform::UserDefaults::standard();
  return SourceLayout{
      defaults.array(kSavedTreatmentArrayPrefix + sourceTitle).value_or(PropertyList::Array{}),
      defaults.array(kSavedPlotNoArrayPrefix + sourceTitle).value_or(PropertyList::Array{})};
}

// The source's target names ordered by targetIndex; an index that is no whole number sorts first.
std::vector<std::string> orderedTargetNames(const Assessment& source) {
  std::vector<std::string> texts;
  for (const auto& name : targetsInIndexOrder(source)) texts.push_back(name->targetName().value_or(""));
  return texts;
}

}  // namespace

Duplicate duplicateWithoutChange(AppDelegate& appDelegate, const Assessment& source,
                                 const DuplicateName& name) {
  const auto treatments = storedCount(source.numberOfTreatment());
  const auto replications = storedCount(source.numberOfRepetition());
  const auto targets = storedCount(source.numberOfTarget());
  auto names = orderedTargetNames(source);
  auto readable = targetDefinitionsOf(source);
  if (!readable) return {nullptr, DuplicateRefusal::incompleteSource};
  auto definitions = std::move(*readable);
  const int largestSubsamples = largestSubsampleCount(definitions);
  if (!treatments || *treatments < 1 || !replications || *replications < 1 || !targets ||
      !source.numberOfSubSample() || names.size() < static_cast<std::size_t>(*targets) ||
      largestSubsamples < 1) {
    return {nullptr, DuplicateRefusal::incompleteSource};
  }

  // The layout first: a copy stored without it would lose the source's plot map unnoticed.
  const std::string copyTitle = assessmentKeyTitle(name.trialNumber, name.order, name.daa);
  const bool copiesLayout = name.rememberedSourceID == source.assessmentID();
  SourceLayout layout;
  if (copiesLayout) {
    const std::string sourceTitle = plotLayoutKeyTitle(source);
    if (!copyLayout(sourceTitle, copyTitle)) return {nullptr, DuplicateRefusal::layoutNotSaved};
    layout = sourceLayout(sourceTitle);
  } else if (!clearLeftoverPlotLayout(appDelegate, copyTitle)) {
    return {nullptr, DuplicateRefusal::layoutNotSaved};
  }

  auto& context = appDelegate.managedObjectContext();
  auto copy = context.insert<Assessment>(Assessment::kEntityName);
  copy->setAssessmentID(name.trialNumber + name.order);
  copy->setAssessmentOrder(name.order);
  copy->setTrialNumber(name.trialNumber);
  copy->setDate(name.date);
  copy->setCreateTime(createTimeText(platform::Date::now()));
  copy->setNumberOfTreatment(source.numberOfTreatment());
  copy->setNumberOfRepetition(source.numberOfRepetition());
  copy->setNumberOfTarget(source.numberOfTarget());
  copy->setNumberOfSubSample(source.numberOfSubSample());
  copy->setDaaNumber(name.daa);
  copy->setGpsCode("");
  copy->setOperatorname(source.operatorname());

  for (auto& definition : definitions) {
    definition.maj1 = definition.min1 = definition.max1 = std::nullopt;
    definition.maj2 = definition.min2 = definition.max2 = std::nullopt;
  }
  copy->setTargetArrayData(archiveTargetDefinitions(definitions));

  names.resize(static_cast<std::size_t>(*targets));
  insertTargetNames(appDelegate, copy, names);

  insertPlotsWithEmptySamples(
      appDelegate, copy, *treatments, *replications, *targets * largestSubsamples,
      [&layout](int treatment, const std::string& treatmentNumber) {
        return layout.shownNumber(treatmentNumber).value_or(std::to_string(treatment));
      });
  // The whole copy in one transaction: after a crash the store holds no copy or a whole one.
  if (!appDelegate.saveContext()) {
    // The copy's layout is nobody's now. Should the settings file be full too, it stays behind harmless:
    // the next assessment of this key title clears it before it starts.
    if (!platform::UserDefaults::standard().setAndRemoveValues({}, plotLayoutKeys(copyTitle)))
      platform::console::writeLine(
          "The plot layout of a copy not made stays until its key title is used again");
    return {nullptr, DuplicateRefusal::notStored};
  }
  return {copy, DuplicateRefusal::none};
}

}  // namespace ftq
