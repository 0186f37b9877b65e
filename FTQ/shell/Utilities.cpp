#include "Utilities.h"

#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/foundation/bundle.h"

namespace ftq {

std::optional<std::int64_t> digitsOnlyInt(std::string_view text) {
  std::string digits;
  for (std::int32_t offset = 0, length = static_cast<std::int32_t>(text.size()); offset < length;) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    U8_NEXT(text.data(), offset, length, character);
    if (character >= 0 && u_isdigit(character)) digits.append(text.substr(start, offset - start));
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string UtilitySupport::appVersionString() const {
  const auto version = platform::Bundle::main().infoString("CFBundleShortVersionString");
  return version ? "v" + *version : "";
}

}  // namespace ftq
