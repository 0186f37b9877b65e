/*
 * Stamps a caption line into a copy of a photo. layOut chooses a font size by shrinking from 100
 * points until the caption fits. It then places the caption, a logo square and the credit in one
 * row centred on the photo. addWatermark draws the photo and then those three parts into a fresh
 * image context of the photo's size. The logo is either passed in or loaded by name, and both text
 * styles use the same font at the size layOut found.
 */
#include "FTQ/photos/WaterMarkManager.h"

#include <algorithm>
#include <utility>

#include "platform/media/image_context.h"

namespace ftq {
namespace {

using platform::media::TextAttributes;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Rect;

constexpr double kStartSize = 100;
constexpr double kShrinkFactor = 0.95;
constexpr double kWidthLimit = 0.6;
constexpr double kGap = 0.03;
// Below this the text is invisible anyway; the search stops there even if a measurement never shrinks.
constexpr double kSmallestSize = 0.01;

Font captionFont(double size) {
  return Font{WaterMarkManager::kFontName, size, true};
}

TextAttributes bandAttributes(double size) {
  return {captionFont(size), Color::white(), Color::black()};
}

TextAttributes creditAttributes(double size) {
  return {captionFont(size), Color::white(), std::nullopt};
}

// The logo keeps its own proportions: as large as the space allows, centred in it.
Rect fittedInto(const Rect& space, platform::ui::Size logo) {
  // A logo with no width or height cannot be scaled, so it is stretched over the whole square
  // instead.
  if (logo.width <= 0 || logo.height <= 0) return space;
  // The smaller ratio makes the logo fit both ways: a 200×100 logo in a 50×50 square gets scale
  // 0.25, so it is drawn 50×25 and moved down 12.5 to centre it.
  const double scale = std::min(space.width() / logo.width, space.height() / logo.height);
  const double width = logo.width * scale;
  const double height = logo.height * scale;
  return Rect(space.x() + (space.width() - width) / 2, space.y() + (space.height() - height) / 2, width, height);
}

}  // namespace

WaterMarkManager& WaterMarkManager::shared() {
  static WaterMarkManager instance;
  return instance;
}

CaptionLine WaterMarkManager::layOut(const std::string& text, platform::ui::Size photo, double atY) const {
  const double width = photo.width;
  double size = kStartSize;
  double textWidth = platform::media::measureText(text, bandAttributes(size)).width;
  // Each pass is 5 % smaller. For a 1000-point photo the caption must measure under 600, so a text
  // measuring 800 at size 100 needs about six passes if its width follows the size.
  while (textWidth >= kWidthLimit * width && size > kSmallestSize) {
    size *= kShrinkFactor;
    textWidth = platform::media::measureText(text, bandAttributes(size)).width;
  }
  CaptionLine line;
  line.fontSize = size;
  line.textWidth = textWidth;
  line.creditWidth = platform::media::measureText(kCredit, creditAttributes(size)).width;
  const double gap = kGap * width;
  // x0 is where the row starts so that its whole width is centred on the photo: the text, the gap,
  // the 2×size logo square and the credit.
  const double x0 = width / 2 - (textWidth + line.creditWidth + 2 * size + gap) / 2;
  line.textOrigin = {x0, atY};
  line.logo = Rect(x0 + textWidth + gap - size / 2 - 2, atY - size / 2 + 5, 2 * size, 2 * size);
  line.creditOrigin = {x0 + textWidth + gap + 1.5 * size + 9, atY};
  return line;
}

platform::media::Image WaterMarkManager::addWatermark(const std::string& text,
                                                      const platform::media::Image& photo, double atY) const {
  return addWatermark(text, photo, atY, platform::media::Image::named(kLogoName));
}

platform::media::Image WaterMarkManager::addWatermark(
    const std::string& text, const platform::media::Image& photo, double atY,
    const std::optional<platform::media::Image>& logo) const {
  const platform::ui::Size size = photo.size();
  // The size search only ends for a positive width; an empty photo has nothing to stamp.
  if (size.width <= 0 || size.height <= 0) return photo;
  const CaptionLine line = layOut(text, size, atY);
  // Scale 1.0 keeps the result's pixels equal to the photo's points.
  platform::media::ImageContext context(size, 1.0, false);
  context.drawImage(photo, Rect(0, 0, size.width, size.height));
  context.drawText(text, Rect(line.textOrigin, size), bandAttributes(line.fontSize));
  if (logo) context.drawImage(*logo, fittedInto(line.logo, logo->size()));
  context.drawText(kCredit, Rect(line.creditOrigin, size), creditAttributes(line.fontSize));
  return std::move(context).takeImage();
}

}  // namespace ftq
