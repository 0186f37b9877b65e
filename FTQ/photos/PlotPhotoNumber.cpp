#include "FTQ/photos/PlotPhotoNumber.h"

#include "FTQ/app/AppDelegate.h"
#include "FTQ/kit/Notice.h"
#include "platform/foundation/date_formatter.h"
#include "platform/ui/application.h"

namespace ftq {

std::int64_t currentPhotoNumber(const Treatment& plot) {
  return plot.photoNumber().value_or(1);
}

void countPhoto(Treatment& plot) {
  // Stored as a 32-bit number by the application; the count never comes near its end.
  plot.setPhotoNumber(static_cast<std::int32_t>(currentPhotoNumber(plot)) + 1);
}

void countKeptPhoto(Treatment& plot) {
  if (plot.isDeleted()) return;
  countPhoto(plot);
  if (AppDelegate::shared().saveContext()) return;
  if (auto* screen = platform::ui::Application::shared().visibleViewController())
    showNotice(*screen, "PhotoCountNotKept");
}

std::string captionDate(const std::optional<platform::Date>& date) {
  if (!date) return "";
  return platform::DateFormatter("dd/MM/yyyy").string(*date);
}

}  // namespace ftq
