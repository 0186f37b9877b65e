#pragma once

#include <cstdint>
#include <span>

#include "platform/media/image.h"

namespace platform::media {

// The orientation tag (0x0112) of a JPEG's EXIF block (APP1 "Exif"); up when it carries none or the block
// is damaged. Reads only the header segments, never past the data.
ExifOrientation jpegOrientation(std::span<const std::uint8_t> jpeg);

}  // namespace platform::media
