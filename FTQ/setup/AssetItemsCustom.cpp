/*
 * Converts target definitions to and from keyed-archive objects and reads them back from an
 * assessment's stored data. Encoding and decoding both walk the same key table plus the index key,
 * so the keys and their order are set in one place for both directions. The list functions wrap
 * the definitions in an array root, and the unarchiver checks the root and every element before
 * decoding any of them. targetDefinitionsOf trims the decoded list to the stored target count. The
 * subsample helpers take the largest or the sum of the per-definition counts.
 */
#include "FTQ/setup/AssetItemsCustom.h"

#include "FTQ/app/StoredNumbers.h"
#include <algorithm>
#include <numeric>

#include "platform/foundation/console.h"
#include "platform/foundation/text.h"

namespace ftq {
namespace {

using platform::ArchivedObject;

// The text fields with their archive keys, in the order they are encoded. Three keys differ in case from
// the field names, and the unit is written before the part rated: archives on devices have it so.
struct TextKey {
  const char* key;
  // A pointer to member, so one loop can write through this->*field and read into
  // definition.*field for every text field.
  OptionalText AssetItemsCustom::*field;
};
constexpr TextKey kTextKeys[] = {
    {"assessmentGroup", &AssetItemsCustom::assessmentGroup},
    {"category", &AssetItemsCustom::category},
    {"target", &AssetItemsCustom::target},
    {"maj1", &AssetItemsCustom::maj1},
    {"min1", &AssetItemsCustom::min1},
    {"max1", &AssetItemsCustom::max1},
    {"maj2", &AssetItemsCustom::maj2},
    {"min2", &AssetItemsCustom::min2},
    {"max2", &AssetItemsCustom::max2},
    {"assessmenttype", &AssetItemsCustom::assessmentType},
    {"assessmentUnit", &AssetItemsCustom::assessmentUnit},
    {"partrated", &AssetItemsCustom::partRated},
    {"subsample", &AssetItemsCustom::subSample},
};
constexpr const char* kIndexKey = "index";

// Every shape problem is reported as the unarchiver's read-corrupt error, so callers see one kind
// of error for bad data and for a bad root or element.
platform::Error notADefinitionList(const std::string& reason) {
  return platform::KeyedUnarchiver::readCorruptError(reason);
}

}  // namespace

ArchivedObject AssetItemsCustom::encode() const {
  ArchivedObject::Instance instance{kArchivedClassName, {kArchivedClassName, "NSObject"}, {}};
  instance.encode(kIndexKey, index);
  for (const auto& [key, field] : kTextKeys) instance.encode(key, this->*field);
  return ArchivedObject(std::move(instance));
}

AssetItemsCustom AssetItemsCustom::decode(const ArchivedObject::Instance& instance) {
  AssetItemsCustom definition;
  if (const auto* value = instance.decode(kIndexKey)) definition.index = value->integer();
  for (const auto& [key, field] : kTextKeys) {
    const auto* value = instance.decode(key);
    // Only string values are copied, so a missing key, a null or a value of another kind leaves
    // the field absent.
    if (value && value->string()) definition.*field = *value->string();
  }
  return definition;
}

Data archiveTargetDefinitions(const std::vector<AssetItemsCustom>& definitions) {
  ArchivedObject::Array array;
  array.reserve(definitions.size());
  for (const auto& definition : definitions) array.push_back(definition.encode());
  return platform::KeyedArchiver::archivedData(ArchivedObject(std::move(array)));
}

platform::Expected<std::vector<AssetItemsCustom>> unarchiveTargetDefinitions(
    std::span<const std::uint8_t> data) {
  auto root =
      platform::KeyedUnarchiver::unarchiveTopLevelObject(data, {AssetItemsCustom::kArchivedClassName});
  if (!root) return root.error();
  const auto* array = root->array();
  if (!array) return notADefinitionList("the root object is not an array");
  std::vector<AssetItemsCustom> definitions;
  definitions.reserve(array->size());
  // A single element that is not an instance fails the whole list; no partial list is returned.
  for (const auto& element : *array) {
    const auto* instance = element.instance();
    if (!instance) return notADefinitionList("an element is not a target definition");
    definitions.push_back(AssetItemsCustom::decode(*instance));
  }
  return definitions;
}

platform::Expected<std::vector<AssetItemsCustom>> targetDefinitionsOf(const Assessment& assessment) {
  const auto& data = assessment.targetArrayData();
  // No stored data is not an error: the assessment simply has no definitions.
  if (!data) return std::vector<AssetItemsCustom>{};
  auto definitions = unarchiveTargetDefinitions(*data);
  if (!definitions) return definitions;
  const auto targets = storedCount(assessment.numberOfTarget());
  // The list is only ever shortened. A count of 3 with 5 stored keeps the first 3; a count of 7
  // with 5 stored keeps all 5; a negative or unreadable count keeps all of them.
  if (targets && *targets >= 0 && static_cast<std::uint64_t>(*targets) < definitions->size()) {
    definitions->resize(static_cast<std::size_t>(*targets));
  }
  return definitions;
}

void logUnreadableTargetDefinitions(const platform::Error& error) {
  platform::console::writeLine("Unarchive Error - Can't encode data: " + error.description());
}

int subsampleCount(const AssetItemsCustom& definition) {
  return storedPositiveCount(definition.subSample).value_or(0);
}

int largestSubsampleCount(const std::vector<AssetItemsCustom>& definitions) {
  int largest = 0;
  // An empty list gives 0.
  for (const auto& definition : definitions) largest = std::max(largest, subsampleCount(definition));
  return largest;
}

int subsampleTotal(const std::vector<AssetItemsCustom>& definitions) {
  // For example, subsample texts "3", "x" and "2" give 3 + 0 + 2 = 5.
  return std::accumulate(definitions.begin(), definitions.end(), 0,
                         [](int sum, const auto& definition) { return sum + subsampleCount(definition); });
}

}  // namespace ftq
