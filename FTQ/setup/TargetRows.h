#pragma once

// The rules of the target definition screen that do not depend on its views: which field a control's tag
// offset edits, what may be typed into each field, how a value reaches the row's definition, which
// definition belongs to which row, the subsample check, the drop-down entries' search and italics, and the
// favourites per list kind.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FTQ/setup/AssetItemsCustom.h"
#include "platform/ui/geometry.h"

namespace ftq {

// A row control's tag is its row number plus one of these offsets.
namespace TargetTag {
inline constexpr int kGroup = 10;
inline constexpr int kCrop = 20;
inline constexpr int kTarget = 30;
inline constexpr int kType = 40;
inline constexpr int kUnit = 50;
inline constexpr int kPartRated = 60;
inline constexpr int kSubSample = 70;
inline constexpr int kMaj1 = 80;
inline constexpr int kMin1 = 90;
inline constexpr int kMax1 = 100;
inline constexpr int kMaj2 = 110;
inline constexpr int kMin2 = 120;
inline constexpr int kMax2 = 130;
inline constexpr int kGrowthStageLabel = 140;
}  // namespace TargetTag

// The field of a definition that the offset edits; nullptr for an offset that edits none.
OptionalText* definitionField(AssetItemsCustom& definition, int offset);

// What a text field of the screen accepts.
enum class TypingRule {
  assessmentCode,  // at most 6 characters, upper-cased
  customText,      // at most 15 characters, upper-cased
  upperCase,       // anything, upper-cased
  subsample,       // ASCII digits, a whole number up to 999
  growthStage1,    // upper-cased, no blanks or punctuation, no emoji keyboard
  growthStage2,    // at most 3 ASCII digits
};

enum class TypingVerdict { refuse, allow, applyUpperCased };

// The rule of a row field by its tag offset (with the growth-stage panel closed every row field is a
// subsample field).
TypingRule typingRuleForOffset(int offset, bool growthStagePanelShown, int tag);

// Judges one edit: `current` is the field's text, the edit replaces `range` (UTF-16) with `replacement`.
// `primaryLanguage` is the keyboard's language ("emoji" for the emoji keyboard; nothing when unknown).
TypingVerdict judgeTyping(TypingRule rule, const std::string& current, platform::ui::TextRange range,
                          const std::string& replacement, const std::optional<std::string>& primaryLanguage);

// Stores `text` into the field chosen by `offset` of the definition of `row`: the row's record is replaced
// by a copy with that field changed (the first record with the row's index gives the other fields), kept
// at position `row` when the list is long enough, else appended. Returns the stored record.
AssetItemsCustom storeRowValue(std::vector<AssetItemsCustom>& definitions, int row, int offset,
                               const std::string& text);

// The first record whose index is `row`, if any.
const AssetItemsCustom* definitionOfRow(const std::vector<AssetItemsCustom>& definitions, int row);

// Exactly the rows 0 … rowCount − 1 in row order, each its first record (a row without one gets an empty
// definition with its index). Records of rows beyond the count and later duplicates are left out.
std::vector<AssetItemsCustom> rowDefinitions(const std::vector<AssetItemsCustom>& definitions, int rowCount);

// Every row 0 … rowCount − 1 has a subsample count of at least 1.
bool allRowsHaveSubsamples(const std::vector<AssetItemsCustom>& definitions, int rowCount);

// The words of a list entry shown in italics: all but its first and last blank-separated words ("Zea
// mays" of "ZEAMX Zea mays Corn"); empty for one or two words.
std::string italicMiddlePart(const std::string& entry);

// The entries that contain `text`, upper and lower case alike, in list order.
std::vector<std::string> entriesContaining(const std::vector<std::string>& entries, const std::string& text);

// The favourites of the five list kinds that have them, kept in the standard user defaults.
class TargetFavourites {
 public:
  static constexpr std::size_t kLimit = 10;
  enum class Toggle { added, removed, limitReached };

  // The list of the open list kind (tag offset; the crop button's offset opens crops only while the crop
  // catalogue is shown), nullptr for the group list.
  std::vector<std::string>* listFor(int offset, bool cropCatalogueShown);
  const std::vector<std::string>* listFor(int offset, bool cropCatalogueShown) const;

  // Adds the entry when it is no favourite yet and the list has room; removes every copy otherwise.
  Toggle toggle(int offset, bool cropCatalogueShown, const std::string& entry);

  // Reads the lists present in the user defaults; a missing key leaves its list as it is.
  void load();
  // Writes every list to the user defaults; false when the device could not store them.
  [[nodiscard]] bool save() const;

  std::vector<std::string> crops, targets, types, units, partsRated;
};

}  // namespace ftq
