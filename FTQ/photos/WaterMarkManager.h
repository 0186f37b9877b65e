#pragma once

#include <optional>
#include <string>

#include "platform/media/image.h"
#include "platform/ui/geometry.h"

namespace ftq {

// Where the parts of a caption line go on a photo of a given size: the font size found for the text, the
// text's and the credit's widths, and the origins of text, logo square and credit (points from the
// photo's top-left corner).
struct CaptionLine {
  double fontSize = 0;
  double textWidth = 0;
  double creditWidth = 0;
  platform::ui::Point textOrigin;
  platform::ui::Rect logo;
  platform::ui::Point creditOrigin;
};

// Burns a one-line caption into a copy of a photo: the caption in white on a black band, the maker's
// logo, and the credit "Photo by FTQ", the whole line centred across the photo. The font shrinks until the
// caption is narrower than 60 % of the photo's width.
class WaterMarkManager {
 public:
  static constexpr const char* kFontName = "Helvetica-Bold";
  static constexpr const char* kLogoName = "TarvikLogosmall.png";
  static constexpr const char* kCredit = "Photo by FTQ";

  // The one stamp, made on first use from whichever thread comes first.
  static WaterMarkManager& shared();

  // The stamped copy, at scale 1.0 and the photo's size in points; `atY` is the top of the caption line.
  // A photo without width or height comes back as it is. Safe on any thread.
  platform::media::Image addWatermark(const std::string& text, const platform::media::Image& photo,
                                      double atY) const;

  // The same with the logo given (or none), and the line's geometry for a photo of this size.
  platform::media::Image addWatermark(const std::string& text, const platform::media::Image& photo,
                                      double atY, const std::optional<platform::media::Image>& logo) const;
  CaptionLine layOut(const std::string& text, platform::ui::Size photo, double atY) const;
};

}  // namespace ftq
