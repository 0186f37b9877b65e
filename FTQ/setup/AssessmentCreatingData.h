#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/date.h"

namespace ftq {

// An assessment under construction: what the wizard's screens have asked so far, handed from screen to
// screen (each holder keeps its own copy) until a builder stores it. Counts are decimal texts, as the
// stored assessment keeps them. `title` becomes the stored assessmentID; `noOfSubSamples` and `comment`
// are carried but never stored.
struct AssessmentCreatingData {
  std::optional<std::string> title;
  std::optional<platform::Date> date;
  std::optional<std::string> totalNumberOfTreatment;
  std::optional<std::string> Repetition;
  std::optional<std::string> noOfAssTarget;
  std::optional<std::string> noOfSubSamples;
  std::optional<std::string> trialNumber;
  std::optional<std::string> daaNumber;
  std::optional<std::string> comment;
  std::optional<std::string> gpsCode;
  std::optional<std::string> assessmentOrder;

  friend bool operator==(const AssessmentCreatingData&, const AssessmentCreatingData&) = default;
};

// What the naming screen is opened for. The numbers count: the library sets 1 for a duplicate with
// changes and 2 for a plain duplicate, although the names read the other way.
enum class NamingOfAssState : std::uint8_t {
  createNewAssessment = 0,           // a new assessment, on through the counts screen
  duplicateAssessment = 1,           // a duplicate with changes, on through the counts screen
  duplicateAndChangeAssessment = 2,  // a plain duplicate, copied at once
};

}  // namespace ftq
