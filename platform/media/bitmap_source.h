#pragma once

#include <cairo.h>

#include "platform/media/image.h"

namespace platform::media {

// A cairo surface over a bitmap's own pixels, for cairo to read from (a source to paint, or a surface to
// write out as PNG) and never to draw into. A photo's pixels run to hundreds of megabytes: reading them in
// place spares a copy as large. Cairo writes only into the surface it draws on, so the shared pixels,
// which never change once made, stay as they are.
class BitmapSource {
 public:
  explicit BitmapSource(const Bitmap& bitmap)
      : surface_(cairo_image_surface_create_for_data(const_cast<unsigned char*>(bitmap.data()),
                                                     CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(),
                                                     bitmap.stride())) {}
  ~BitmapSource() {
    // Finished first, so that nothing of cairo's still points at the pixels once the source is gone.
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  BitmapSource(const BitmapSource&) = delete;
  BitmapSource& operator=(const BitmapSource&) = delete;

  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

}  // namespace platform::media
