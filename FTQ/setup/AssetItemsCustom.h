#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "platform/foundation/expected.h"
#include "platform/foundation/keyed_archive.h"

namespace ftq {

// One target definition: one row of the target screen and, once the assessment is built, one column of its
// value grid. Every field is optional; texts are kept exactly as chosen or typed.
//
// A list of them is stored in Assessment.targetArrayData as a keyed archive whose root is an array of
// objects of class "FTQ.AssetItemsCustom" (superclass NSObject) with fourteen keys; archives written on the
// phone read here and ours read there.
struct AssetItemsCustom {
  static constexpr const char* kArchivedClassName = "FTQ.AssetItemsCustom";

  std::optional<std::int64_t> index;  // row on the target screen, from 0
  OptionalText assessmentGroup;       // "EC  Efficacy Count"
  OptionalText category;              // the crop
  OptionalText target;                // pest, weed, disease, ...
  OptionalText maj1, min1, max1;      // growth stage 1 (upper-case text)
  OptionalText maj2, min2, max2;      // growth stage 2 (percent, up to 3 digits)
  OptionalText assessmentType;
  OptionalText partRated;
  OptionalText assessmentUnit;
  OptionalText subSample;  // number of subsamples, decimal digits

  // Writes the fourteen keys; absent values as null.
  platform::ArchivedObject encode() const;
  // Reads the fourteen keys; a missing key, a null or a value of another kind leaves the field absent
  // ("index" must be an integer, the others strings). Never fails.
  static AssetItemsCustom decode(const platform::ArchivedObject::Instance& instance);

  friend bool operator==(const AssetItemsCustom&, const AssetItemsCustom&) = default;
};

// The archive of a definition list, as stored in Assessment.targetArrayData.
Data archiveTargetDefinitions(const std::vector<AssetItemsCustom>& definitions);
// The definition list of an archive. An error when the data is no keyed archive, or its root is no array
// of target definitions.
platform::Expected<std::vector<AssetItemsCustom>> unarchiveTargetDefinitions(
    std::span<const std::uint8_t> data);
// The definitions of the assessment's targets: of its stored list only the first numberOfTarget count (an
// earlier change of targets stored the definitions of the rows it hid after them); all of them when the
// count is no whole number. Empty without a stored list; the unarchiver's error when it cannot be read
// (the callers say so and change nothing: an unreadable list never ends the application).
platform::Expected<std::vector<AssetItemsCustom>> targetDefinitionsOf(const Assessment& assessment);
// The console line of a set-up screen that cannot read a stored definition list (the screen also tells the
// person): "Unarchive Error - Can't encode data: " and the unarchiver's error.
void logUnreadableTargetDefinitions(const platform::Error& error);

// The number of subsamples of a definition (0 when its text does not read as a whole number), the largest
// and the sum over a list.
int subsampleCount(const AssetItemsCustom& definition);
int largestSubsampleCount(const std::vector<AssetItemsCustom>& definitions);
int subsampleTotal(const std::vector<AssetItemsCustom>& definitions);

}  // namespace ftq
