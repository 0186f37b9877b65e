/*
 * Implements the view-independent rules of the target definition screen: mapping tag offsets to
 * definition fields and typing rules, judging each edit, keeping row records in the definitions
 * list, splitting entries for search and italics, and the favourites lists. The free functions
 * work on plain values, so the screen calls them from its callbacks and applies the verdicts
 * itself. TargetFavourites reads and writes five user-defaults keys through one shared table,
 * which keeps load and save in step.
 */
#include "FTQ/setup/TargetRows.h"

#include <algorithm>

#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/text_editing.h"

namespace ftq {
namespace {

// Length limits are counted through platform::ui::characters, not in bytes.
constexpr std::size_t kAssessmentCodeLimit = 6;
constexpr std::size_t kCustomTextLimit = 15;
constexpr std::size_t kGrowthStage2Limit = 3;
constexpr std::int64_t kLargestSubsample = 999;

// Blanks, punctuation and currency signs a growth-stage code never holds.
constexpr std::string_view kForbiddenGrowthStageCharacters[] = {
    " ", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "_", "+",  "{", "}", "[", "]", "|", "\"",
    "<", ">", ",", ".", "~", "`", "/", ":", ";", "?", "-", "=", "\\", "¥", "'", "£", "•", "¢"};

// True for empty text, since all_of over nothing holds.
bool isAsciiDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t characterCount(const std::string& text) {
  return platform::ui::characters(text).size();
}

// Splits at every single blank, so runs of blanks give empty pieces: "EC  Efficacy Count" gives
// {"EC", "", "Efficacy", "Count"}. The result always has at least one piece, even for "".
std::vector<std::string> words(const std::string& entry) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto blank = entry.find(' ', start);
    // On the last piece blank is npos, so blank - start wraps to a huge count and substr takes the
    // rest of the entry.
    pieces.push_back(entry.substr(start, blank - start));
    if (blank == std::string::npos) return pieces;
    start = blank + 1;
  }
}

// Rejoins pieces with single blanks; an empty range gives "".
std::string joined(std::vector<std::string>::const_iterator first,
                   std::vector<std::string>::const_iterator last) {
  std::string text;
  for (auto piece = first; piece != last; ++piece) {
    if (piece != first) text += ' ';
    text += *piece;
  }
  return text;
}

// Pairs a member pointer with its defaults key, so load and save walk the same five lists in the
// same way.
struct FavouritesKey {
  std::vector<std::string> TargetFavourites::*list;
  const char* key;
};
constexpr FavouritesKey kFavouritesKeys[] = {
    {&TargetFavourites::crops, "SavedCropFavArray"},
    {&TargetFavourites::targets, "SavedTargetFavArray"},
    {&TargetFavourites::types, "SavedAssessTypeFavArray"},
    {&TargetFavourites::units, "SavedAssessUnitFavArray"},
    {&TargetFavourites::partsRated, "SavedPartRatedFavArray"},
};

}  // namespace

// Expects the bare offset, not the whole tag. kGrowthStageLabel and any unknown offset edit no
// field.
OptionalText* definitionField(AssetItemsCustom& definition, int offset) {
  switch (offset) {
    case TargetTag::kGroup:
      return &definition.assessmentGroup;
    case TargetTag::kCrop:
      return &definition.category;
    case TargetTag::kTarget:
      return &definition.target;
    case TargetTag::kType:
      return &definition.assessmentType;
    case TargetTag::kUnit:
      return &definition.assessmentUnit;
    case TargetTag::kPartRated:
      return &definition.partRated;
    case TargetTag::kSubSample:
      return &definition.subSample;
    case TargetTag::kMaj1:
      return &definition.maj1;
    case TargetTag::kMin1:
      return &definition.min1;
    case TargetTag::kMax1:
      return &definition.max1;
    case TargetTag::kMaj2:
      return &definition.maj2;
    case TargetTag::kMin2:
      return &definition.min2;
    case TargetTag::kMax2:
      return &definition.max2;
    default:
      return nullptr;
  }
}

// With the panel closed, any tag of 41 or more becomes a subsample field, e.g. tag 43 (row 3,
// offset 40). This function never returns assessmentCode or customText.
TypingRule typingRuleForOffset(int offset, bool growthStagePanelShown, int tag) {
  if (!growthStagePanelShown && tag >= 41) offset = TargetTag::kSubSample;
  switch (offset) {
    case TargetTag::kSubSample:
      return TypingRule::subsample;
    case TargetTag::kMaj1:
    case TargetTag::kMin1:
    case TargetTag::kMax1:
      return TypingRule::growthStage1;
    case TargetTag::kMaj2:
    case TargetTag::kMin2:
    case TargetTag::kMax2:
      return TypingRule::growthStage2;
    default:
      return TypingRule::upperCase;
  }
}

TypingVerdict judgeTyping(TypingRule rule, const std::string& current, platform::ui::TextRange range,
                          const std::string& replacement, const std::optional<std::string>& primaryLanguage) {
  // An empty replacement is a deletion and passes every rule, so a field can always be shortened.
  if (replacement.empty()) return TypingVerdict::allow;
  switch (rule) {
    case TypingRule::assessmentCode:
      // Only the length before the edit is checked: with 5 characters present, pasting "ABCD" is
      // still applied.
      return characterCount(current) >= kAssessmentCodeLimit ? TypingVerdict::refuse
                                                             : TypingVerdict::applyUpperCased;
    case TypingRule::customText:
      return characterCount(current) >= kCustomTextLimit ? TypingVerdict::refuse
                                                         : TypingVerdict::applyUpperCased;
    case TypingRule::upperCase:
      return TypingVerdict::applyUpperCased;
    case TypingRule::growthStage1: {
      // Without a known keyboard language, or on the emoji keyboard, every insertion is refused.
      if (!primaryLanguage || primaryLanguage->empty() || *primaryLanguage == "emoji") {
        return TypingVerdict::refuse;
      }
      const bool forbidden =
          std::any_of(std::begin(kForbiddenGrowthStageCharacters), std::end(kForbiddenGrowthStageCharacters),
                      [&](std::string_view c) { return replacement.find(c) != std::string::npos; });
      return forbidden ? TypingVerdict::refuse : TypingVerdict::applyUpperCased;
    }
    case TypingRule::growthStage2:
      // Like the code limits, this counts the text before the edit; the inserted part must be
      // ASCII digits only.
      if (characterCount(current) >= kGrowthStage2Limit) return TypingVerdict::refuse;
      return isAsciiDigits(replacement) ? TypingVerdict::allow : TypingVerdict::refuse;
    case TypingRule::subsample: {
      // The text as it will read after the edit decides, wherever the edit takes place.
      if (!isAsciiDigits(replacement)) return TypingVerdict::refuse;
      // Fails when the UTF-16 range does not fit the current text, and the edit is then refused.
      const auto edited = platform::ui::replacingUtf16Range(current, range, replacement);
      if (!edited || !isAsciiDigits(*edited)) return TypingVerdict::refuse;
      // "99" plus "9" gives 999, which is allowed; "1000" is refused, and so is a number too long
      // to parse.
      const auto value = platform::parseStrictInteger(*edited);
      return value && *value <= kLargestSubsample ? TypingVerdict::allow : TypingVerdict::refuse;
    }
  }
  // Reached only for a rule value outside the listed enumerators.
  return TypingVerdict::refuse;
}

// Linear search; with duplicate indexes the earliest record wins.
const AssetItemsCustom* definitionOfRow(const std::vector<AssetItemsCustom>& definitions, int row) {
  auto found = std::find_if(definitions.begin(), definitions.end(),
                            [&](const AssetItemsCustom& definition) { return definition.index == row; });
  return found == definitions.end() ? nullptr : &*found;
}

AssetItemsCustom storeRowValue(std::vector<AssetItemsCustom>& definitions, int row, int offset,
                               const std::string& text) {
  AssetItemsCustom record;
  const bool hadRecord = definitionOfRow(definitions, row) != nullptr;
  // The first record of the row supplies every other field of the copy.
  if (hadRecord) record = *definitionOfRow(definitions, row);
  record.index = row;
  // An offset with no field still records the row, with its index set.
  if (auto* field = definitionField(record, offset)) *field = text;
  if (!hadRecord) {
    definitions.push_back(record);
    return record;
  }
  // Removes every record of the row, duplicates included, before the single copy goes back in.
  std::erase_if(definitions, [&](const AssetItemsCustom& definition) { return definition.index == row; });
  // With indexes [0, 2, 1], storing row 1 leaves [0, 2] after the erase, then inserts at position
  // 1, giving [0, 1, 2].
  if (row >= 0 && static_cast<std::size_t>(row) < definitions.size()) {
    definitions.insert(definitions.begin() + row, record);
  } else {
    definitions.push_back(record);
  }
  return record;
}

std::vector<AssetItemsCustom> rowDefinitions(const std::vector<AssetItemsCustom>& definitions, int rowCount) {
  std::vector<AssetItemsCustom> rows;
  for (int row = 0; row < rowCount; ++row) {
    if (const auto* definition = definitionOfRow(definitions, row)) {
      rows.push_back(*definition);
    } else {
      AssetItemsCustom empty;
      empty.index = row;
      rows.push_back(std::move(empty));
    }
  }
  return rows;
}

// A missing record or a count below 1 fails the check; a rowCount of 0 or less passes.
bool allRowsHaveSubsamples(const std::vector<AssetItemsCustom>& definitions, int rowCount) {
  for (int row = 0; row < rowCount; ++row) {
    const auto* definition = definitionOfRow(definitions, row);
    if (!definition || subsampleCount(*definition) < 1) return false;
  }
  return true;
}

// "ZEAMX Zea mays Corn" loses "Corn", then "ZEAMX", leaving "Zea mays"; "N-A = Not Applicable"
// gives "= Not".
std::string italicMiddlePart(const std::string& entry) {
  const auto pieces = words(entry);
  // words never returns an empty list, so end() - 1 is always valid.
  const std::string withoutLast = joined(pieces.begin(), pieces.end() - 1);
  const auto front = words(withoutLast);
  return joined(front.begin() + 1, front.end());
}

std::vector<std::string> entriesContaining(const std::vector<std::string>& entries, const std::string& text) {
  std::vector<std::string> found;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(found),
               [&](const std::string& entry) { return platform::containsCaseInsensitive(entry, text); });
  return found;
}

// Delegates to the const overload; casting away const is sound here because *this is non-const.
std::vector<std::string>* TargetFavourites::listFor(int offset, bool cropCatalogueShown) {
  return const_cast<std::vector<std::string>*>(std::as_const(*this).listFor(offset, cropCatalogueShown));
}

const std::vector<std::string>* TargetFavourites::listFor(int offset, bool cropCatalogueShown) const {
  switch (offset) {
    case TargetTag::kType:
      return &types;
    case TargetTag::kUnit:
      return &units;
    case TargetTag::kPartRated:
      return &partsRated;
    case TargetTag::kCrop:
    case TargetTag::kTarget:
      // The crop and target offsets both follow the flag, so the target button's offset opens
      // crops while the crop catalogue is shown.
      return cropCatalogueShown ? &crops : &targets;
    default:
      return nullptr;
  }
}

TargetFavourites::Toggle TargetFavourites::toggle(int offset, bool cropCatalogueShown,
                                                  const std::string& entry) {
  auto* list = listFor(offset, cropCatalogueShown);
  // Offsets without a list report limitReached, the same result as a full list.
  if (!list) return Toggle::limitReached;
  if (std::find(list->begin(), list->end(), entry) != list->end()) {
    std::erase(*list, entry);
    return Toggle::removed;
  }
  // With 10 favourites a new entry is refused, though removing one still works.
  if (list->size() >= kLimit) return Toggle::limitReached;
  list->push_back(entry);
  return Toggle::added;
}

void TargetFavourites::load() {
  auto& defaults = platform::UserDefaults::standard();
  for (const auto& [list, key] : kFavouritesKeys) {
    if (auto stored = defaults.stringArray(key)) this->*list = std::move(*stored);
  }
}

bool TargetFavourites::save() const {
  auto& defaults = platform::UserDefaults::standard();
  bool stored = true;
  for (const auto& [list, key] : kFavouritesKeys) {
    const auto& entries = this->*list;
    // Writing before the && keeps later keys stored after an earlier failure; in the other order,
    // short-circuiting would skip them.
    stored = defaults.set(key, platform::PropertyList::Array(entries.begin(), entries.end())) && stored;
  }
  return stored;
}

}  // namespace ftq
