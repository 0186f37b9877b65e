#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftq {

// The decimal digits of a text, in their order, as a number: "12 ab 3" → 123. Every other character,
// a sign included, is dropped. None when no digit remains, when the number does not fit, or when the
// digits are of another script than ASCII.
std::optional<std::int64_t> digitsOnlyInt(std::string_view text);

// Small helpers shared by several screens.
class UtilitySupport {
 public:
  // "v" followed by the bundle's short version, or the empty text without one.
  std::string appVersionString() const;
};

}  // namespace ftq
