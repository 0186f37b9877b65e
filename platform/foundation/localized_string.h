#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The main bundle's text for `key` in the device language (see Bundle::localizedString).
std::string localizedString(const std::string& key);

using StringsTable = std::map<std::string, std::string>;

// Reads the platform's strings format:
//   /* comment */  // comment
//   "key" = "value";
// with the escapes \" \\ \n \t \r \UXXXX (UTF-16 units; a surrogate pair takes two), unquoted keys and
// values of letters, digits and "_.-:/", and a lone "key"; meaning "key" = "key". UTF-8, or UTF-16 with
// a byte-order mark. On a syntax error, nothing, and the line and reason in `error` when given.
std::optional<StringsTable> parseStrings(std::string_view text, std::string* error = nullptr);

}  // namespace platform
