/*
 * Draws into an offscreen ARGB32 pixel buffer with cairo, lays out and measures text with pango,
 * and turns the buffer into an Image. ImageContext owns the buffer, the cairo surface and the
 * cairo context over it through Impl; callers draw in points, which the constructor's scale turns
 * into pixels. makeImage copies the pixels and leaves the context drawable, while takeImage first
 * tears down cairo and then moves the pixels out, which ends the context's use. measureText and
 * drawText build their layouts the same way, with the same unrounded metrics, so measured and
 * drawn sizes agree.
 */
#include "platform/media/image_context.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/bitmap_source.h"

namespace platform::media {
namespace {

// Maps 0...1 onto pango's 16-bit colour channels with rounding: 0.5 gives 32768.
constexpr guint16 channel16(double value) {
  return static_cast<guint16>(value * 65535.0 + 0.5);
}

// Measured and drawn widths agree, and grow in step with the size, only when neither rounds glyph
// metrics or glyph positions to whole pixels.
void withUnroundedMetrics(PangoContext* context) {
  pango_context_set_round_glyph_positions(context, FALSE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

// A plain-text layout: the text goes in with pango_layout_set_text, so "<", "&" and the like stay
// characters; the band is a background attribute over the whole text.
PangoLayout* makeLayout(PangoContext* context, std::string_view text, const TextAttributes& attributes,
                        double wrapWidth) {
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, ui::installedFamilyFor(attributes.font));
  pango_font_description_set_absolute_size(description, attributes.font.size * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    attributes.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  // A width of 0, a negative width or an infinite one leaves the layout unwrapped; otherwise lines
  // break at words, or inside a word too long for the width.
  if (wrapWidth > 0 && std::isfinite(wrapWidth)) {
    pango_layout_set_width(layout, static_cast<int>(wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  // An absent or fully transparent band adds no attribute list.
  if (attributes.background && attributes.background->a > 0) {
    PangoAttrList* list = pango_attr_list_new();
    const ui::Color& band = *attributes.background;
    pango_attr_list_insert(
        list, pango_attr_background_new(channel16(band.r), channel16(band.g), channel16(band.b)));
    pango_attr_list_insert(list, pango_attr_background_alpha_new(channel16(band.a)));
    pango_layout_set_attributes(layout, list);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(list);
  }
  return layout;
}

}  // namespace

ui::Size measureText(std::string_view text, const TextAttributes& attributes) {
  // Empty text is 0 × 0 without touching pango.
  if (text.empty()) return {0, 0};
  // A context of its own, tied to no surface, but given the same unrounded settings as drawText.
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  withUnroundedMetrics(context);
  PangoLayout* layout = makeLayout(context, text, attributes, 0);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  g_object_unref(context);
  // Logical extents include line spacing; they come in pango units and are divided back to points.
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

struct ImageContext::Impl {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  // The context is destroyed before the surface it draws on; after takeImage both are already
  // null.
  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

ImageContext::ImageContext(ui::Size size, double scale, bool opaque)
    : size_(size), scale_(scale > 0 ? scale : 1), impl_(std::make_unique<Impl>()) {
  // Pixel sizes round up so that the whole point size is covered: 10.3 points at scale 2 become 21
  // pixels.
  impl_->width = std::max(0, static_cast<int>(std::ceil(size.width * scale_)));
  impl_->height = std::max(0, static_cast<int>(std::ceil(size.height * scale_)));
  impl_->stride = argbStride(impl_->width);
  // Zeroed pixels are transparent black in premultiplied ARGB32.
  impl_->pixels.assign(static_cast<std::size_t>(impl_->stride) * impl_->height, 0);
  impl_->surface = cairo_image_surface_create_for_data(impl_->pixels.data(), CAIRO_FORMAT_ARGB32,
                                                       impl_->width, impl_->height, impl_->stride);
  impl_->cr = cairo_create(impl_->surface);
  // From here on, all drawing is in points.
  cairo_scale(impl_->cr, scale_, scale_);
  if (opaque) {
    // An opaque context starts out black rather than transparent.
    cairo_set_source_rgb(impl_->cr, 0, 0, 0);
    cairo_paint(impl_->cr);
  }
}

ImageContext::~ImageContext() = default;

void ImageContext::fillRect(ui::Rect rect, ui::Color color) {
  cairo_t* cr = impl_->cr;
  // cairo takes the colour unpremultiplied and blends it over what is already there.
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_fill(cr);
}

void ImageContext::drawImage(const Image& image, ui::Rect rect) {
  if (image.isEmpty() || rect.isEmpty()) return;
  const Bitmap& bitmap = *image.bitmap();
  const BitmapSource source(bitmap);
  cairo_t* cr = impl_->cr;
  // save and restore keep this call's transform and source from carrying over into later drawing.
  cairo_save(cr);
  cairo_translate(cr, rect.x(), rect.y());
  // Each axis is stretched on its own, so the image fills rect without keeping its aspect ratio.
  cairo_scale(cr, rect.width() / bitmap.width(), rect.height() / bitmap.height());
  cairo_set_source_surface(cr, source.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, bitmap.width(), bitmap.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void ImageContext::drawText(std::string_view text, ui::Rect rect, const TextAttributes& attributes) {
  if (text.empty()) return;
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  PangoContext* context = pango_cairo_create_context(cr);
  withUnroundedMetrics(context);
  // The rect's width sets the wrap width; its height is not read.
  PangoLayout* layout = makeLayout(context, text, attributes, rect.width());
  // The layout's top-left corner goes at the rect's origin.
  cairo_move_to(cr, rect.x(), rect.y());
  const ui::Color& color = attributes.foreground;
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  g_object_unref(context);
  cairo_restore(cr);
}

Image ImageContext::makeImage() const {
  // Flushing makes cairo finish pending drawing into the buffer before it is read. The pixels are
  // passed as an lvalue to a by-value parameter, so the bitmap gets a copy and the context can
  // keep drawing.
  cairo_surface_flush(impl_->surface);
  return Image(Bitmap::make(impl_->width, impl_->height, impl_->stride, impl_->pixels, scale_));
}

Image ImageContext::takeImage() && {
  // Cairo lets go of the pixels before the image takes them: nothing can draw into them afterwards.
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_finish(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  impl_->surface = nullptr;
  // The pixels are moved out, leaving this context with no buffer.
  return Image(Bitmap::make(impl_->width, impl_->height, impl_->stride, std::move(impl_->pixels), scale_));
}

}  // namespace platform::media
