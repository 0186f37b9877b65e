#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FTQ/app/entities.h"
#include "platform/foundation/date.h"

namespace ftq {

// The number the plot's next photo gets. Plots of a plain duplicate have none stored; they count as new
// plots, which start at 1.
std::int64_t currentPhotoNumber(const Treatment& plot);
// Counts one more photo on the plot (stored as a number; the caller saves).
void countPhoto(Treatment& plot);
// Counts a photo the album holds now on its plot and stores the count; run on the main queue once the album
// has kept the photo, so that the count never runs ahead of the album. When the device cannot store the
// count, it is taken back and the person is told over the screen on top.
void countKeptPhoto(Treatment& plot);
// A date as photo captions show it ("dd/MM/yyyy" in the device's locale and time zone); "" without one.
std::string captionDate(const std::optional<platform::Date>& date);

}  // namespace ftq
