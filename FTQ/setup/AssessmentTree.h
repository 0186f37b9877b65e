#pragma once

// The parts of a stored assessment tree that every builder makes the same way (new assessment, rebuild
// after a target change, duplicate), and the key title under which the plot table keeps an assessment's
// layout. The plot table, the CSV export and the test helper use the same functions.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/StoredNumbers.h"
#include "FTQ/app/entities.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/foundation/date.h"
#include "platform/foundation/user_defaults.h"

namespace ftq {

// Trial number, "_ASS", order, "_", DAA and "DAA", the stored texts exactly as they are (no blank added or
// removed): trial "T1", order "2", DAA "14" gives "T1_ASS2_14DAA". Absent attributes count as empty texts.
// It names the plot layout's keys, the CSV title and the title value entry hands to a change of targets.
std::string assessmentKeyTitle(const Assessment& assessment);
std::string assessmentKeyTitle(std::string_view trialNumber, std::string_view order, std::string_view daa);

// The four user-defaults keys of an assessment's plot layout are one of these prefixes followed by its
// key title. Count and repetition hold numbers; the two arrays are parallel, cell by cell.
inline constexpr const char* kSavedTreatmentArrayPrefix = "SavedTreatmentArray-";
inline constexpr const char* kSavedTreatmentCountPrefix = "SavedTreatmentCount-";
inline constexpr const char* kSavedTreatmentRepetitionPrefix = "SavedTreatmentRepetition-";
inline constexpr const char* kSavedPlotNoArrayPrefix = "SavedPlotNoArray-";
// In the order a copy writes them.
inline constexpr const char* kPlotLayoutKeyPrefixes[] = {
    kSavedTreatmentArrayPrefix, kSavedTreatmentCountPrefix, kSavedTreatmentRepetitionPrefix,
    kSavedPlotNoArrayPrefix};

// The four user-defaults keys of the plot layout stored under `keyTitle`.
std::vector<std::string> plotLayoutKeys(const std::string& keyTitle);

// Removes, in one write, a plot layout that a new assessment titled `keyTitle` would otherwise take as its
// own: the one under its key title and the one under the blank-free title plotLayoutKeyTitle would move to
// it, each only when no assessment of the store has that key title (such a layout is nobody's: its
// assessment was deleted while the defaults could not be written). Called before the new assessment is
// inserted. False when the defaults could not be written.
bool clearLeftoverPlotLayout(AppDelegate& appDelegate, const std::string& keyTitle,
                             platform::UserDefaults& defaults = platform::UserDefaults::standard());

// The key title under which a new assessment from `data` keeps its plot layout.
std::string assessmentKeyTitle(const AssessmentCreatingData& data);

// The key title of the assessment's plot layout. Earlier versions removed every blank from the key title;
// a layout stored under that blank-free title while none is stored under the exact one is moved to the
// exact one first, so it is still found, unless another assessment of the store has the blank-free title
// as its own key title (trial "T1" beside "T 1"): that layout is the other's and stays where it is.
std::string plotLayoutKeyTitle(const Assessment& assessment,
                               platform::UserDefaults& defaults = platform::UserDefaults::standard());

// The creation time as stored: seconds since 1970 as the shortest text of a double, with its decimal point.
std::string createTimeText(platform::Date moment);

// The column caption of a target: the group's code, a blank and the target's code ("EC ABUTH"); only the
// target's code without a group; the group's code and a blank without a target.
std::string targetDisplayName(const AssetItemsCustom& definition);

// Inserts one TargetName per name, with targetIndex "0" upward, for the assessment.
void insertTargetNames(AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment,
                       const std::vector<std::string>& names);

// The assessment's targets in the order of their targetIndex; an index that is no whole number comes first,
// and targets of one index keep their stored order.
std::vector<std::shared_ptr<TargetName>> targetsInIndexOrder(const Assessment& assessment);

// What the counts screen gets for a change of targets of `assessment`: its date, counts, trial number, DAA
// and order, no GPS code, and `title` as the title.
AssessmentCreatingData targetChangeRecordOf(const Assessment& assessment, std::string title);

// A new assessment with what the wizard handed in: assessmentID (the title; absent stays absent), order,
// trial number, DAA, date, createTime now, the treatment, replication and target counts and gpsCode. Not
// yet saved; the builder writes the rest.
std::shared_ptr<Assessment> insertAssessment(AppDelegate& appDelegate, const AssessmentCreatingData& data);

// A new plot with the builder's defaults, not yet saved: treatmentIndex `creationIndex`, treatmentNumber
// r × 100 + t, plotNo `plotNo`, hadEdited false, empty gps and memo, photoNumber 1.
std::shared_ptr<Treatment> insertPlot(AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment,
                                      int creationIndex, int treatment, int replication,
                                      const std::string& plotNo);

// One sample per value for the plot, sampleIndex "0" upward, not yet saved.
void insertSamples(AppDelegate& appDelegate, const std::shared_ptr<Treatment>& plot,
                   const std::vector<std::string>& values);

// The shown treatment number of a new plot, given its treatment t and its plot code (r × 100 + t).
using PlotNumberLabel = std::function<std::string(int treatment, const std::string& treatmentNumber)>;

// Inserts the assessment's plots, treatment t = 1 … treatments in the outer loop and replication r = 1 …
// replications in the inner one: treatmentIndex from "0", treatmentNumber r × 100 + t, plotNo t (or what
// `label` gives), hadEdited false, empty gps and memo, photoNumber 1, and `samplesPerPlot` empty samples,
// sampleIndex "0" upward. Not saved: the builder saves the whole tree at once, so that a crash leaves either
// no new assessment or a whole one. Returns the plots in creation order.
std::vector<std::shared_ptr<Treatment>> insertPlotsWithEmptySamples(
    AppDelegate& appDelegate, const std::shared_ptr<Assessment>& assessment, int treatments, int replications,
    int samplesPerPlot, const PlotNumberLabel& label = {});

}  // namespace ftq
