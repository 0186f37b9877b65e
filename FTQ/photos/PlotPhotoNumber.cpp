#include "FTQ/photos/PlotPhotoNumber.h"

#include "platform/foundation/date_formatter.h"

namespace ftq {

std::int64_t currentPhotoNumber(const Treatment& plot) {
  return plot.photoNumber().value_or(1);
}

void countPhoto(Treatment& plot) {
  // Stored as a 32-bit number by the application; the count never comes near its end.
  plot.setPhotoNumber(static_cast<std::int32_t>(currentPhotoNumber(plot)) + 1);
}

std::string captionDate(const std::optional<platform::Date>& date) {
  if (!date) return "";
  return platform::DateFormatter("dd/MM/yyyy").string(*date);
}

}  // namespace ftq
