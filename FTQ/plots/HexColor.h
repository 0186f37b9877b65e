#pragma once

#include <string_view>

#include "platform/ui/color.h"

namespace ftq {

// A colour from a hex text such as "#87CEEB": whatever is not a letter or digit is trimmed from both ends,
// the rest read as a hexadecimal number (0 when it does not read). Eight digits are alpha, red, green and
// blue; six red, green and blue; three one digit per component (times 17); any other length gives opaque
// black.
platform::ui::Color colorFromHexString(std::string_view hexString);

}  // namespace ftq
