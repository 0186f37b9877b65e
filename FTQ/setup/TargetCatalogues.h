#pragma once

// The lists a target definition is picked from: the assessment groups, the crop and the target catalogues
// (built in), and the assessment types, units and parts rated (read from the resource "SampleTestJson").
// Every entry is stored unchanged in the definition; the text before its first blank is its code.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ftq {

// Twelve entries: group code, two blanks, name ("EC  Efficacy Count").
const std::vector<std::string>& assessmentGroupCatalogue();
// 51 entries: "N-A = Not Applicable", then code, scientific name and crop group in order of the codes.
const std::vector<std::string>& cropCatalogue();
// 151 entries: "N-A = Not Applicable", then code, name and group (Dicot, Monocot, Insect, Fungi, Nematode,
// Bacteria) in order of the codes.
const std::vector<std::string>& targetCatalogue();

// The code of an entry: the text before its first blank ("EC", "N-A", "ABUTH").
std::string_view entryCode(std::string_view entry);

// Keys of the lookup lists in the resource.
inline constexpr const char* kAssessmentTypeKey = "AssessmentType";
inline constexpr const char* kAssessmentUnitKey = "AssessmentUnit";
inline constexpr const char* kPartRatedKey = "PartRated";

// One lookup list from the resource "SampleTestJson" ({"results": {"AssessmentType": [...], ...}}), in
// the file's order, null elements dropped. Nothing when the list cannot be had: an unreadable file
// (silently), malformed JSON ("Found an error - ..." on the console), a top level that is no object
// ("Not a Dictionary"), or "results" or the key missing or of another kind; the caller then keeps its
// list as it was.
std::optional<std::vector<std::string>> loadLookupList(const std::string& key);

}  // namespace ftq
