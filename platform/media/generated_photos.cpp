/*
 * Draws numbered placeholder photos and adds a run of them to a photo library. generatedPhoto
 * fills twelve horizontal bands of one hue, brightening downward, then adds a translucent caption
 * strip and the number large in the middle. addGeneratedPhotos makes photos 1 to count, dated a
 * minute apart and ending at newest. It passes them to the library in one call, whose result it
 * returns.
 */
#include "platform/media/generated_photos.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/media/image_context.h"

namespace platform::media {
namespace {

// A colour on the wheel, 0 to 1, at a fixed saturation and brightness.
ui::Color hue(double turn, double brightness) {
  // Only the fractional part of turn counts. h is the sector 0..6, and x is the rising or falling
  // channel within it; for example, turn 0.5 gives h 3 and x 1.
  const double h = (turn - std::floor(turn)) * 6;
  const double x = 1 - std::abs(std::fmod(h, 2) - 1);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = 1, g = x;
      break;
    case 1:
      r = x, g = 1;
      break;
    case 2:
      g = 1, b = x;
      break;
    case 3:
      g = x, b = 1;
      break;
    case 4:
      r = x, b = 1;
      break;
    // This covers h from 5 up to 6.
    default:
      r = 1, b = x;
      break;
  }
  const double low = 0.25;
  // Each channel is lifted to at least 0.25 before brightness scales it, so no colour drops to
  // black: channel(0) is 0.25·brightness.
  auto channel = [&](double v) { return (low + (1 - low) * v) * brightness; };
  return ui::Color::rgba(channel(r), channel(g), channel(b));
}

}  // namespace

Image generatedPhoto(int number, int pixelWidth, int pixelHeight) {
  const double width = pixelWidth;
  const double height = pixelHeight;
  ImageContext context({width, height}, 1, true);
  // The golden angle spreads neighbouring numbers far apart on the wheel.
  const double turn = number * 0.381966;
  constexpr int kBands = 12;
  for (int band = 0; band < kBands; ++band) {
    // Band 0 is drawn at 0.55 and band 11 at 0.95.
    const double brightness = 0.55 + 0.4 * band / (kBands - 1);
    // One extra point of height overlaps the next band, so fractional edges leave no gaps.
    context.fillRect({0, height * band / kBands, width, height / kBands + 1}, hue(turn, brightness));
  }
  context.fillRect({0, 0, width, height * 0.12}, ui::Color::white(0.15));
  TextAttributes caption{ui::Font::boldSystem(height * 0.06), ui::Color::white(), std::nullopt};
  context.drawText("Photo " + std::to_string(number), {width * 0.04, height * 0.02, width, height * 0.1},
                   caption);

  TextAttributes big{ui::Font::boldSystem(height * 0.4), ui::Color::white(), std::nullopt};
  const std::string text = std::to_string(number);
  const ui::Size size = measureText(text, big);
  context.drawText(
      text, {(width - size.width) / 2, (height - size.height) / 2, size.width + 1, size.height + 1}, big);
  return std::move(context).takeImage();
}

bool addGeneratedPhotos(PhotoLibrary& library, const std::string& albumTitle, int count, Date newest) {
  std::vector<std::pair<Image, Date>> photos;
  for (int number = 1; number <= count; ++number) {
    // The photo with the last number is dated newest. For a count of 3, the photos sit 120, 60 and
    // 0 seconds before it.
    photos.emplace_back(generatedPhoto(number), Date{newest.secondsSince1970 - 60.0 * (count - number)});
  }
  return library.addPhotosAsSystem(albumTitle, photos);
}

}  // namespace platform::media
