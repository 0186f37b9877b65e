/*
 * Implements the entities' relationship accessors by name, through the store's generic to-one and
 * to-many lookups, casting results to the entity classes; it also adds a prefetch for exports and
 * the registration of the classes with a context.
 */
#include "entities.h"

namespace ftq {

std::vector<std::shared_ptr<TargetName>> Assessment::assToTargetName() const {
  return toManyAs<TargetName>("assToTargetName");
}

std::vector<std::shared_ptr<Treatment>> Assessment::assToTreatment() const {
  return toManyAs<Treatment>("assToTreatment");
}

std::shared_ptr<Assessment> TargetName::targetToAss() const {
  // A missing relationship, or an object of another class, comes back as null.
  return std::dynamic_pointer_cast<Assessment>(toOne("targetToAss"));
}

void TargetName::setTargetToAss(const std::shared_ptr<Assessment>& assessment) { setToOne("targetToAss", assessment); }

std::shared_ptr<Assessment> Treatment::treatmentToAss() const {
  return std::dynamic_pointer_cast<Assessment>(toOne("treatmentToAss"));
}

void Treatment::setTreatmentToAss(const std::shared_ptr<Assessment>& assessment) {
  setToOne("treatmentToAss", assessment);
}

std::vector<std::shared_ptr<Sample>> Treatment::treatmentToSample() const {
  return toManyAs<Sample>("treatmentToSample");
}

std::shared_ptr<Treatment> Sample::sampleToTreatment() const {
  return std::dynamic_pointer_cast<Treatment>(toOne("sampleToTreatment"));
}

void Sample::setSampleToTreatment(const std::shared_ptr<Treatment>& treatment) {
  setToOne("sampleToTreatment", treatment);
}

void prefetchSamplesOfPlots(const Assessment& assessment) {
  // An object outside any context has nothing to prefetch from, so the call does nothing.
  if (auto* context = assessment.managedObjectContext())
    context->prefetchMembersOfMembers(assessment, "assToTreatment", "treatmentToSample");
}

// Registration comes before the context hands out objects; AppDelegate calls this right after
// making its context.
void registerEntityClasses(platform::store::ManagedObjectContext& context) {
  context.registerClass<Assessment>(Assessment::kEntityName);
  context.registerClass<TargetName>(TargetName::kEntityName);
  context.registerClass<Treatment>(Treatment::kEntityName);
  context.registerClass<Sample>(Sample::kEntityName);
}

}  // namespace ftq
