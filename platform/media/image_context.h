#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/media/image.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace platform::media {

// How a text is drawn: its font, its colour and, when set, the colour of the band behind it (exactly as
// wide as the drawn text and as tall as its lines).
struct TextAttributes {
  ui::Font font;
  ui::Color foreground = ui::Color::black();
  std::optional<ui::Color> background;
};

// The size a text takes when drawn with these attributes on one line (no wrapping); the empty text has
// none. Texts are always plain: no character has a meaning of its own.
ui::Size measureText(std::string_view text, const TextAttributes& attributes);

// A bitmap to draw images and texts into, in points with the origin at the top-left corner; `scale`
// pixels per point. Cleared to transparent (or black when opaque) at the start.
class ImageContext {
 public:
  ImageContext(ui::Size size, double scale = 1, bool opaque = false);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  ui::Size size() const { return size_; }
  void fillRect(ui::Rect rect, ui::Color color);
  // Scales the image to fill the rectangle.
  void drawImage(const Image& image, ui::Rect rect);
  // Lays the text out from the rectangle's top-left corner, wrapping at its width; what falls outside the
  // bitmap is cut off.
  void drawText(std::string_view text, ui::Rect rect, const TextAttributes& attributes);
  // What has been drawn so far, as an image of the context's size and scale.
  Image makeImage() const;
  // What has been drawn, as makeImage gives it, for a context that draws no more: the image takes the
  // context's pixels instead of a copy of them (a photo's pixels run to hundreds of megabytes).
  Image takeImage() &&;

 private:
  struct Impl;
  ui::Size size_;
  double scale_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::media
