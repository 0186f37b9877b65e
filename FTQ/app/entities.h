#pragma once

// The four stored entities of the application. Each class only gives typed names to the attributes and
// relationships of its entity in the object model "Zedi"; the store does the rest. Counts, numbers and
// indexes are stored as decimal text; values typed on the keypad use "." as decimal separator.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/store/context.h"

namespace ftq {

class Assessment;
class TargetName;
class Treatment;
class Sample;

using OptionalText = std::optional<std::string>;
using Data = std::vector<std::uint8_t>;

#define FTQ_TEXT_ATTRIBUTE(getter, setter)                                  \
  OptionalText getter() const { return text(#getter); }                     \
  void setter(OptionalText value) { setText(#getter, std::move(value)); }

class Assessment : public platform::store::ManagedObject {
 public:
  static constexpr const char* kEntityName = "Assessment";
  using ManagedObject::ManagedObject;

  FTQ_TEXT_ATTRIBUTE(assessmentID, setAssessmentID)
  FTQ_TEXT_ATTRIBUTE(createTime, setCreateTime)
  FTQ_TEXT_ATTRIBUTE(numberOfRepetition, setNumberOfRepetition)
  FTQ_TEXT_ATTRIBUTE(numberOfSubSample, setNumberOfSubSample)
  FTQ_TEXT_ATTRIBUTE(numberOfTarget, setNumberOfTarget)
  FTQ_TEXT_ATTRIBUTE(numberOfTreatment, setNumberOfTreatment)
  FTQ_TEXT_ATTRIBUTE(trialNumber, setTrialNumber)
  FTQ_TEXT_ATTRIBUTE(daaNumber, setDaaNumber)
  FTQ_TEXT_ATTRIBUTE(comment, setComment)
  FTQ_TEXT_ATTRIBUTE(gpsCode, setGpsCode)
  FTQ_TEXT_ATTRIBUTE(assessmentOrder, setAssessmentOrder)
  FTQ_TEXT_ATTRIBUTE(operatorname, setOperatorname)
  FTQ_TEXT_ATTRIBUTE(operatorCode, setOperatorCode)

  std::optional<platform::Date> date() const { return ManagedObject::date("date"); }
  void setDate(std::optional<platform::Date> value) { ManagedObject::setDate("date", value); }
  std::optional<Data> targetArrayData() const { return data("targetArrayData"); }
  void setTargetArrayData(std::optional<Data> value) { setData("targetArrayData", std::move(value)); }
  bool assessmentLocked() const { return boolean("assessmentLocked").value_or(false); }
  void setAssessmentLocked(bool value) { setBoolean("assessmentLocked", value); }

  std::vector<std::shared_ptr<TargetName>> assToTargetName() const;
  std::vector<std::shared_ptr<Treatment>> assToTreatment() const;
};

class TargetName : public platform::store::ManagedObject {
 public:
  static constexpr const char* kEntityName = "TargetName";
  using ManagedObject::ManagedObject;

  FTQ_TEXT_ATTRIBUTE(targetIndex, setTargetIndex)
  FTQ_TEXT_ATTRIBUTE(targetName, setTargetName)
  FTQ_TEXT_ATTRIBUTE(operatorCode, setOperatorCode)
  FTQ_TEXT_ATTRIBUTE(operatorname, setOperatorname)

  std::optional<Data> targetArrayData() const { return data("targetArrayData"); }
  void setTargetArrayData(std::optional<Data> value) { setData("targetArrayData", std::move(value)); }

  std::shared_ptr<Assessment> targetToAss() const;
  void setTargetToAss(const std::shared_ptr<Assessment>& assessment);
};

class Treatment : public platform::store::ManagedObject {
 public:
  static constexpr const char* kEntityName = "Treatment";
  using ManagedObject::ManagedObject;

  FTQ_TEXT_ATTRIBUTE(memo, setMemo)
  FTQ_TEXT_ATTRIBUTE(gps, setGps)
  FTQ_TEXT_ATTRIBUTE(treatmentIndex, setTreatmentIndex)
  FTQ_TEXT_ATTRIBUTE(treatmentNumber, setTreatmentNumber)
  FTQ_TEXT_ATTRIBUTE(plotNo, setPlotNo)

  // Stored as number objects: absent unless written.
  std::optional<bool> hadEdited() const { return boolean("hadEdited"); }
  void setHadEdited(std::optional<bool> value) { setBoolean("hadEdited", value); }
  std::optional<std::int64_t> photoNumber() const { return integer("photoNumber"); }
  void setPhotoNumber(std::optional<std::int64_t> value) { setInteger("photoNumber", value); }

  std::shared_ptr<Assessment> treatmentToAss() const;
  void setTreatmentToAss(const std::shared_ptr<Assessment>& assessment);
  std::vector<std::shared_ptr<Sample>> treatmentToSample() const;
};

class Sample : public platform::store::ManagedObject {
 public:
  static constexpr const char* kEntityName = "Sample";
  using ManagedObject::ManagedObject;

  FTQ_TEXT_ATTRIBUTE(sampleIndex, setSampleIndex)
  FTQ_TEXT_ATTRIBUTE(sampleValue, setSampleValue)

  std::shared_ptr<Treatment> sampleToTreatment() const;
  void setSampleToTreatment(const std::shared_ptr<Treatment>& treatment);
};

#undef FTQ_TEXT_ATTRIBUTE

// Reads the samples of all the assessment's plots in one query, for an export of the whole assessment.
void prefetchSamplesOfPlots(const Assessment& assessment);

// Makes the context hand out these classes for their entities.
void registerEntityClasses(platform::store::ManagedObjectContext& context);

}  // namespace ftq
